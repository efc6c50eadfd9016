// The WebP reader against files made by libwebp's own tools and dwebp's decodes of them
// (tests/fixtures/webp/make-fixtures.sh).

#include "ReaderTestSupport.h"
#include "readers/WEBP.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace readertest;

namespace {

// A file that cannot be opened gives an empty array here, so a missing fixture shows up later,
// when the reader is handed no data.
TBytes WebPBytes(const std::string& Name) {
    std::ifstream F(Fixture("webp/" + Name), std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), {});
}

void Load(TPixelGraphic& G, const TBytes& Data, const TPGLoadOptions& Options = {}) {
    TMemoryStream S(Data);
    ReadFromStream(G, S, "webp", 0, Options);
}

} // namespace

TEST(WEBPReader, FilesOfLibwebpsOwnTools) {
    // The animation shares its reference with the lossless file, so its first frame must hold the
    // same picture. The turned file is compared as stored, since turning needs asShown, which the
    // test further down sets.
    const TToolFile Files[] = {
        {"lossless.webp", "lossless.ppm", pgbc24},
        {"lossy.webp", "lossy.ppm", pgbc24},
        // An animation: its first frame.
        {"animated.webp", "lossless.ppm", pgbc24},
        // The library's own load does not turn.
        {"orient-6.webp", "orient-6.ppm", pgbc24},
    };
    ExpectSameAsReferences("webp", Files);
}

TEST(WEBPReader, TransparencyIsCompositedOntoTheBackground) {
    TPixelGraphic G;
    Load(G, WebPBytes("alpha.webp"));
    const TRGBPicture Colors = LoadReference(Fixture("webp/alpha.ppm"));
    ASSERT_EQ(G.Width(), 37);
    for (int Y = 0; Y < G.Height(); ++Y)
        for (int X = 0; X < G.Width(); ++X) {
            // The alpha is a ramp over the 37 columns: 0 at X = 0, 127 at X = 18 (4590 / 36, cut)
            // and 255 at X = 36.
            const unsigned A = unsigned(X) * 255 / 36;
            const uint8_t* P = &Colors.rgb[(size_t(Y) * 37 + X) * 3];
            // The background adds nothing to the sum, so it is black here. Adding 127 rounds to
            // nearest: C = 200 with A = 127 gives 25527 / 255 = 100.
            const auto Over = [A](unsigned C) { return (C * A + 127) / 255; };
            ASSERT_EQ(G.GetPixelColor(X, Y), RGB(Over(P[0]), Over(P[1]), Over(P[2])))
                << X << ", " << Y;
        }
}

TEST(WEBPReader, ShownTurnedConvertedAndDecodedSmaller) {
    TPGLoadOptions Shown;
    Shown.show.asShown = true;
    TPixelGraphic G;
    Load(G, WebPBytes("orient-6.webp"), Shown);
    // The quarter turn swaps the sides of the stored 37 x 23.
    EXPECT_EQ(G.Width(), 23);
    EXPECT_EQ(G.Height(), 37);
    Load(G, WebPBytes("adobergb.webp"), Shown);
    const TRGBPicture Converted = LoadReference(Fixture("photos/adobergb.ppm"));
    ASSERT_EQ(G.Width(), Converted.width);
    int Largest = 0;
    for (int Y = 0; Y < G.Height(); ++Y)
        for (int X = 0; X < G.Width(); ++X) {
            const uint8_t* P = &Converted.rgb[(size_t(Y) * G.Width() + X) * 3];
            const TColor C = G.GetPixelColor(X, Y);
            Largest = std::max({Largest, std::abs(GetRValue(C) - P[0]),
                                std::abs(GetGValue(C) - P[1]), std::abs(GetBValue(C) - P[2])});
        }
    EXPECT_LE(Largest, 1);
    // Into a 10 x 10 frame: the fit rule's 10 x 6 (from 37 x 23).
    Shown.show.frameWidth = Shown.show.frameHeight = 10;
    Load(G, WebPBytes("lossy.webp"), Shown);
    // The wider side takes the whole frame; the other follows as 23 * 10 / 37 = 6.2, so 6.
    EXPECT_EQ(G.Width(), 10);
    EXPECT_EQ(G.Height(), 6);
}

TEST(WEBPReader, CutAndCraftedFilesFailWithTheReadersError) {
    const TBytes Whole = WebPBytes("lossy.webp");
    TBytes Cut(Whole.begin(), Whole.begin() + long(Whole.size() / 2));
    TBytes Garbage = Whole;
    // In a simple lossy file the first 30 bytes reach to the end of the dimensions, so the headers
    // still parse and the failure has to come from the picture data. The filler is the same on
    // each run.
    for (size_t I = 30; I < Garbage.size(); ++I) Garbage[I] = uint8_t(I * 37);
    // Ends after the 12 bytes of the RIFF header and the first chunk's four-letter name, before
    // that chunk's size.
    TBytes HeaderOnly(Whole.begin(), Whole.begin() + 16);
    for (const TBytes* Data : {&Cut, &Garbage, &HeaderOnly}) {
        TPixelGraphic G;
        const std::string Message = MessageOf<EPGWEBPFileFormatReader>([&] { Load(G, *Data); });
        // Searching backwards from position 0 can match at the start alone, so this is a test for
        // the prefix.
        EXPECT_EQ(Message.rfind("WEBP: ", 0), 0u) << Message;
    }
}

TEST(WEBPReader, Info) {
    TWEBPFileFormatReader Reader;
    EXPECT_EQ(InfoWith(Reader, WebPBytes("lossy.webp")),
              (TInfo{"Lossy", "", "16.7M", 37, 23, 24, 1}));
    EXPECT_EQ(InfoWith(Reader, WebPBytes("alpha.webp")),
              (TInfo{"Lossless, Alpha", "", "16.7M", 37, 23, 32, 1}));
    EXPECT_EQ(InfoWith(Reader, WebPBytes("animated.webp")),
              (TInfo{"Lossless, Animated", "", "16.7M", 37, 23, 24, 1}));
}
