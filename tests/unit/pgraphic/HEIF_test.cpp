// The HEIF, HEIC and AVIF reader against files made by heif-enc and avifenc and the decodes of
// heif-convert and avifdec (tests/fixtures/heif/make-fixtures.sh).

#include "ReaderTestSupport.h"
#include "readers/HEIF.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace readertest;

namespace {

// The whole file as bytes. A file that cannot be opened gives an empty buffer and no failure here.
TBytes HeifBytes(const std::string& Name) {
    std::ifstream F(Fixture("heif/" + Name), std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), {});
}

// Goes over every pixel and keeps the largest gap found in red, green or blue. Pictures of
// different size are reported and give 255, the largest gap there can be, so a caller's tolerance
// fails too and the loop never indexes past the smaller picture.
int LargestDifference(const TPixelGraphic& G, const TRGBPicture& Ref) {
    EXPECT_EQ(G.Width(), Ref.width);
    EXPECT_EQ(G.Height(), Ref.height);
    if (G.Width() != Ref.width || G.Height() != Ref.height) return 255;
    int Largest = 0;
    for (int Y = 0; Y < Ref.height; ++Y)
        for (int X = 0; X < Ref.width; ++X) {
            // The reference is packed three bytes to a pixel in the order red, green, blue, with
            // no padding between rows.
            const uint8_t* P = &Ref.rgb[(size_t(Y) * Ref.width + X) * 3];
            const TColor C = G.GetPixelColor(X, Y);
            Largest = std::max({Largest, std::abs(GetRValue(C) - P[0]),
                                std::abs(GetGValue(C) - P[1]), std::abs(GetBValue(C) - P[2])});
        }
    return Largest;
}

} // namespace

TEST(HEIFReader, FilesOfTheIndependentToolsAreFoundByBrandAndDecodedAsTheirDecoders) {
    const struct {
        const char* file;
        const char* reference;
        const char* description;
    } Files[] = {
        {"photo.heic", "photo-heic.png", "HEIF Image (HEVC)"},
        {"photo.avif", "photo-avif.png", "AV1 Image File Format"},
        // The container's quarter turn is applied by libheif, once.
        {"turned.avif", "turned.png", "AV1 Image File Format"},
    };
    for (const auto& F : Files) {
        SCOPED_TRACE(F.file);
        TPixelGraphic Plain, Shown;
        // Found by content: a wrong extension does not matter.
        TMemoryStream S(HeifBytes(F.file));
        ReadFromStream(Plain, S, "bin");
        EXPECT_EQ(
            LargestDifference(Plain, LoadReference(Fixture(std::string("heif/") + F.reference))),
            0);
        TPGLoadOptions AsShown;
        AsShown.show.asShown = true;
        ReadFromFile(Shown, Fixture(std::string("heif/") + F.file), 0, AsShown);
        // A second quarter turn on the as-shown path would swap the sides, which the width tells
        // unless the picture is square.
        EXPECT_EQ(Shown.Width(), Plain.Width());
        TPGPictureInfo Info;
        ASSERT_TRUE(GetFileInfo(Fixture(std::string("heif/") + F.file), 0, Info));
        EXPECT_EQ(Info.description, F.description);
        // The described width has to be the one after the container's turn, as decoded, not the
        // one of the stored image.
        EXPECT_EQ(Info.width, Plain.Width());
    }
}

TEST(HEIFReader, AnAdobeRGBProfileIsConvertedWhenShown) {
    TPGLoadOptions AsShown;
    AsShown.show.asShown = true;
    TPixelGraphic G;
    ReadFromFile(G, Fixture("heif/adobergb.avif"), 0, AsShown);
    // Lossless AV1 of 8-bit RGB: within a step of Little CMS's own conversion.
    EXPECT_LE(LargestDifference(G, LoadReference(Fixture("photos/adobergb.ppm"))), 2);
}

TEST(HEIFReader, CutAndCraftedFilesFailWithTheReadersError) {
    const TBytes Whole = HeifBytes("photo.heic");
    TBytes Cut(Whole.begin(), Whole.begin() + long(Whole.size() / 2));
    TBytes Garbage = Whole;
    // The first 40 bytes stay, the rest become a fixed pattern: byte 40 is 1480 modulo 256, that
    // is 200. The data is the same on each run.
    for (size_t I = 40; I < Garbage.size(); ++I) Garbage[I] = uint8_t(I * 37);
    TBytes Header(Whole.begin(), Whole.begin() + 24);
    for (const TBytes* Data : {&Cut, &Garbage, &Header}) {
        TPixelGraphic G;
        TMemoryStream S(*Data);
        const std::string Message =
            MessageOf<EPGHEIFFileFormatReader>([&] { ReadFromStream(G, S, "heic"); });
        // Searching backwards from position 0 can match only at the very start, so this is a test
        // for the prefix.
        EXPECT_EQ(Message.rfind("HEIF: ", 0), 0u) << Message;
    }
}
