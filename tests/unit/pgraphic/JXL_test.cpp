// The JPEG XL reader against files made by cjxl and djxl's decodes of them
// (tests/fixtures/jxl/make-fixtures.sh).

#include "ReaderTestSupport.h"
#include "readers/JXL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace readertest;

namespace {

// Reads a whole fixture into memory so that a test can cut or alter its bytes before they reach
// the reader.
TBytes JxlBytes(const std::string& Name) {
    std::ifstream F(Fixture("jxl/" + Name), std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), {});
}

} // namespace

TEST(JXLReader, FilesOfCjxlAsDjxlDecodesThem) {
    const TToolFile Files[] = {
        {"lossless.jxl", "lossless.png", pgbc24},
        {"lossy.jxl", "lossy.png", pgbc24},
        {"grey.jxl", "grey.png", pgbc8},
    };
    ExpectSameAsReferences("jxl", Files);
}

TEST(JXLReader, TransparencyIsCompositedOntoTheBackground) {
    TPixelGraphic G;
    ReadFromFile(G, Fixture("jxl/alpha.jxl"));
    // djxl's decode keeps the colours (its PNG carries the transparency beside them).
    const TRGBPicture Colors = LoadReference(Fixture("jxl/alpha.png"));
    ASSERT_EQ(G.Width(), 37);
    for (int Y = 0; Y < G.Height(); ++Y)
        for (int X = 0; X < G.Width(); ++X) {
            // The expected alpha rises with the column, from 0 at the left edge to 255 at column
            // 36; column 18 gives 18 * 255 / 36 = 127.
            const unsigned A = unsigned(X) * 255 / 36;
            const uint8_t* P = &Colors.rgb[(size_t(Y) * 37 + X) * 3];
            // There is no background term, which is right only for a black background. Adding 127
            // rounds to nearest: colour 200 at alpha 127 gives (25400 + 127) / 255 = 100.
            const auto Over = [A](unsigned C) { return (C * A + 127) / 255; };
            ASSERT_EQ(G.GetPixelColor(X, Y), RGB(Over(P[0]), Over(P[1]), Over(P[2])))
                << X << ", " << Y;
        }
}

TEST(JXLReader, CutAndCraftedFilesFailWithTheReadersError) {
    const TBytes Whole = JxlBytes("lossy.jxl");
    TBytes Cut(Whole.begin(), Whole.begin() + long(Whole.size() / 2));
    TBytes Garbage = Whole;
    // The first eight bytes stay, so the data still begins like the real file and goes wrong only
    // behind them.
    for (size_t I = 8; I < Garbage.size(); ++I) Garbage[I] = uint8_t(I * 37);
    TBytes Signature(Whole.begin(), Whole.begin() + 2);
    for (const TBytes* Data : {&Cut, &Garbage, &Signature}) {
        TPixelGraphic G;
        TMemoryStream S(*Data);
        const std::string Message =
            MessageOf<EPGJXLFileFormatReader>([&] { ReadFromStream(G, S, "jxl"); });
        // rfind from position 0 accepts the prefix only at the very start. A load without an error
        // gives an empty message and fails here too.
        EXPECT_EQ(Message.rfind("JXL: ", 0), 0u) << Message;
    }
}

TEST(JXLReader, Info) {
    TJXLFileFormatReader Reader;
    EXPECT_EQ(InfoWith(Reader, JxlBytes("lossless.jxl")),
              (TInfo{"8 bits", "", "16.7M", 37, 23, 24, 1}));
    // Alpha adds its 8 bits to the depth, 24 to 32, while the colour count stays the same.
    EXPECT_EQ(InfoWith(Reader, JxlBytes("alpha.jxl")),
              (TInfo{"8 bits, Alpha", "", "16.7M", 37, 23, 32, 1}));
}
