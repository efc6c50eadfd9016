// Loads for showing: the EXIF orientation, colour profiles and fitted decoding, against files and
// references made by Pillow and its Little CMS binding (tests/fixtures/photos/make-fixtures.py).

#include "PGColorProfile.h"
#include "PGCopy.h"
#include "PGOrientation.h"
#include "PGReaders.h"
#include "PGShow.h"
#include "ReaderTestSupport.h"
#include "readers/JPG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <cstdio> // jpeglib.h needs size_t and FILE declared first
#include <jpeglib.h>

using namespace readertest;

namespace {

TBytes FileBytes(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(F), {});
}

TPGLoadOptions AsShown(int32_t FrameWidth = 0, int32_t FrameHeight = 0) {
    TPGLoadOptions Options;
    Options.decode.warningAction = pgwaRaise;
    Options.show = {true, FrameWidth, FrameHeight};
    return Options;
}

// The largest difference of one channel between G and the reference, and their PSNR.
struct TDifference {
    int largest = 0;
    double psnr = 0;
};
TDifference Compare(const TPixelGraphic& G, const TRGBPicture& Ref) {
    EXPECT_EQ(G.Width(), Ref.width);
    EXPECT_EQ(G.Height(), Ref.height);
    if (G.Width() != Ref.width || G.Height() != Ref.height) return {255, 0};
    TDifference D;
    double Squares = 0;
    for (int Y = 0; Y < Ref.height; ++Y)
        for (int X = 0; X < Ref.width; ++X) {
            const uint8_t* P = &Ref.rgb[(size_t(Y) * Ref.width + X) * 3];
            const TColor C = G.GetPixelColor(X, Y);
            for (const int E :
                 {int(GetRValue(C)) - P[0], int(GetGValue(C)) - P[1], int(GetBValue(C)) - P[2]}) {
                D.largest = std::max(D.largest, std::abs(E));
                Squares += double(E) * E;
            }
        }
    const double Mean = Squares / (3.0 * Ref.width * Ref.height);
    D.psnr = Mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / Mean);
    return D;
}

// A TIFF structure with IFD0 at 8 holding Entries (tag, type, count, value) and then the next
// IFD offset Next, in byte order Little; Extra bytes follow.
TBytes TiffBlock(bool Little, std::initializer_list<std::array<uint32_t, 4>> Entries,
                 uint32_t Next = 0, size_t Extra = 0) {
    TBytes B;
    auto U16 = [&](uint32_t V) {
        if (Little)
            B.insert(B.end(), {uint8_t(V), uint8_t(V >> 8)});
        else
            B.insert(B.end(), {uint8_t(V >> 8), uint8_t(V)});
    };
    auto U32 = [&](uint32_t V) {
        if (Little) {
            U16(V & 0xFFFF);
            U16(V >> 16);
        } else {
            U16(V >> 16);
            U16(V & 0xFFFF);
        }
    };
    B.push_back(Little ? 'I' : 'M');
    B.push_back(Little ? 'I' : 'M');
    U16(42);
    U32(8);
    U16(uint32_t(Entries.size()));
    for (const auto& E : Entries) {
        U16(E[0]);
        U16(E[1]);
        U32(E[2]);
        if (E[1] == 3 && E[2] == 1) {
            U16(E[3]);
            U16(0);
        } else {
            U32(E[3]);
        }
    }
    U32(Next);
    B.resize(B.size() + Extra);
    return B;
}

} // namespace

TEST(ExifOrientation, ReadsOnlyAWellFormedTagOfIFD0) {
    for (const bool Little : {true, false})
        for (uint32_t V = 1; V <= 8; ++V) {
            SCOPED_TRACE(V);
            EXPECT_EQ(ExifOrientation(TiffBlock(Little, {{256, 3, 1, 24}, {274, 3, 1, V}})),
                      int32_t(V));
        }

    // IFD1 (the thumbnail's) at 26 holds the tag; IFD0 does not.
    TBytes Ifd1Only = TiffBlock(true, {{256, 3, 1, 24}}, 26);
    const TBytes Ifd1 = TiffBlock(true, {{274, 3, 1, 6}});
    Ifd1Only.insert(Ifd1Only.end(), Ifd1.begin() + 8, Ifd1.end());
    TBytes Cut = TiffBlock(true, {{256, 3, 1, 24}, {274, 3, 1, 6}});
    Cut.resize(Cut.size() - 8);
    TBytes TooMany = TiffBlock(true, {{274, 3, 1, 6}});
    TooMany[8] = 200;
    TBytes OffsetOutside = TiffBlock(true, {{274, 3, 1, 6}});
    OffsetOutside[4] = 0xF0;
    TBytes NotTiff = TiffBlock(true, {{274, 3, 1, 6}});
    NotTiff[2] = 43;

    const struct {
        const char* name;
        TBytes block;
    } Refused[] = {
        {"value 9", TiffBlock(true, {{274, 3, 1, 9}})},
        {"value 0", TiffBlock(true, {{274, 3, 1, 0}})},
        {"a LONG", TiffBlock(true, {{274, 4, 1, 6}})},
        {"count 2", TiffBlock(true, {{274, 3, 2, 6}})},
        {"IFD1 only", Ifd1Only},
        {"IFD0 linked to itself", TiffBlock(true, {{256, 3, 1, 24}}, 8)},
        {"a cut block", Cut},
        {"more entries than the block holds", TooMany},
        {"IFD0 outside the block", OffsetOutside},
        {"no TIFF magic", NotTiff},
        {"empty", {}},
        {"the header alone", TBytes{'I', 'I', 42, 0}},
    };
    for (const auto& C : Refused) {
        SCOPED_TRACE(C.name);
        EXPECT_EQ(ExifOrientation(C.block), 0);
    }
}

TEST(AsShown, EachOrientationOfEachContainerIsTurnedAsPillowTurnsIt) {
    const struct {
        const char* extension;
        int tolerance; // JPEG: two lossy decoders
    } Containers[] = {{"png", 0}, {"tif", 0}, {"jpg", 12}, {"jxl", 0}};
    for (const auto& C : Containers)
        for (int N = 1; N <= 8; ++N) {
            const std::string Name = "photos/orient-" + std::to_string(N) + "." + C.extension;
            SCOPED_TRACE(Name);
            TPixelGraphic Shown, Plain;
            ReadFromFile(Shown, Fixture(Name), 0, AsShown());
            const std::string Reference = "photos/orient-" + std::to_string(N) + ".ppm";
            EXPECT_LE(Compare(Shown, LoadReference(Fixture(Reference))).largest, C.tolerance);
            // The library's own load does not turn (JPEG XL's codestream orientation included).
            ReadFromFile(Plain, Fixture(Name), 0, WarningAction(pgwaRaise));
            EXPECT_EQ(Plain.Width(), 24);
            EXPECT_EQ(Plain.Height(), 16);
        }
}

namespace {

// JPEG bytes with the APP1 segment of From inserted right after the start-of-image marker.
TBytes WithApp1Of(TBytes Jpeg, const TBytes& From) {
    size_t At = 2;
    while (At + 4 < From.size() && !(From[At] == 0xFF && From[At + 1] == 0xE1))
        At += 2 + (size_t(From[At + 2]) << 8 | From[At + 3]);
    const size_t Length = 2 + (size_t(From[At + 2]) << 8 | From[At + 3]);
    Jpeg.insert(Jpeg.begin() + 2, From.begin() + long(At), From.begin() + long(At + Length));
    return Jpeg;
}

void LoadShown(TPixelGraphic& G, const TBytes& Data, const TPGLoadOptions& Options = AsShown()) {
    TMemoryStream S(Data);
    ReadFromStream(G, S, "jpg", 0, Options);
}

int32_t ShownWidth(const TBytes& Data) {
    TPixelGraphic G;
    LoadShown(G, Data);
    return G.Width();
}

} // namespace

TEST(AsShown, TheFirstExifBlockOfAJPEGCounts) {
    const TBytes Upright = FileBytes(Fixture("photos/orient-1.jpg"));
    const TBytes Turned = FileBytes(Fixture("photos/orient-6.jpg"));
    // An upright block before the turned one: upright; a turned one first: turned.
    EXPECT_EQ(ShownWidth(WithApp1Of(Turned, Upright)), 24);
    EXPECT_EQ(ShownWidth(WithApp1Of(Upright, Turned)), 16);
}

TEST(AsShown, TheFitRuleWorksOnTheTurnedSize) {
    // 24 x 16 turned to 16 x 24, into 8 x 8: 5 x 8 (8 * 16 / 24, truncated).
    TPixelGraphic G;
    TPGShownSize Shown;
    ReadFromFile(G, Fixture("photos/orient-6.png"), 0, AsShown(8, 8), &Shown);
    EXPECT_EQ(G.Width(), 5);
    EXPECT_EQ(G.Height(), 8);
    // What the fit rule places it by: the full size, turned.
    EXPECT_EQ(Shown.width, 16);
    EXPECT_EQ(Shown.height, 24);
    ReadFromFile(G, Fixture("photos/orient-1.png"), 0, AsShown(8, 8));
    EXPECT_EQ(G.Width(), 8);
    EXPECT_EQ(G.Height(), 5);
    // A picture that fits its frame is not touched.
    ReadFromFile(G, Fixture("photos/orient-6.png"), 0, AsShown(100, 100));
    EXPECT_EQ(Compare(G, LoadReference(Fixture("photos/orient-6.ppm"))).largest, 0);
}

TEST(AsShown, AnAdobeRGBPictureIsConvertedAsLittleCMSConvertsIt) {
    const TRGBPicture Converted = LoadReference(Fixture("photos/adobergb.ppm"));
    const TRGBPicture Original = LoadReference(Fixture("photos/ramp.ppm"));
    const struct {
        const char* file;
        int tolerance;
    } Files[] = {
        {"photos/adobergb.png", 1}, {"photos/adobergb.tif", 1}, {"photos/adobergb.jpg", 4}};
    for (const auto& F : Files) {
        SCOPED_TRACE(F.file);
        TPixelGraphic Shown, Plain;
        ReadFromFile(Shown, Fixture(F.file), 0, AsShown());
        EXPECT_LE(Compare(Shown, Converted).largest, F.tolerance);
        ReadFromFile(Plain, Fixture(F.file), 0, WarningAction(pgwaRaise));
        EXPECT_LE(Compare(Plain, Original).largest, F.tolerance);
        // The conversion is not nothing: some pixels move by much more than the tolerance.
        EXPECT_GT(Compare(Shown, Original).largest, 20);
    }
}

TEST(AsShown, SRGBAndBrokenProfilesLeaveThePixels) {
    const TRGBPicture Original = LoadReference(Fixture("photos/ramp.ppm"));
    TPixelGraphic G;
    ReadFromFile(G, Fixture("photos/srgb.png"), 0, AsShown());
    EXPECT_EQ(Compare(G, Original).largest, 0);

    // A JPEG whose one-chunk profile is not a profile: shown unconverted, no error.
    TBytes Jpeg = FileBytes(Fixture("photos/orient-1.jpg"));
    TBytes App2 = {0xFF, 0xE2, 0, 0};
    const std::string Head = "ICC_PROFILE";
    App2.insert(App2.end(), Head.begin(), Head.end());
    App2.insert(App2.end(), {0, 1, 1});
    App2.resize(App2.size() + 200, 0x5A);
    App2[2] = uint8_t((App2.size() - 2) >> 8);
    App2[3] = uint8_t(App2.size() - 2);
    Jpeg.insert(Jpeg.begin() + 2, App2.begin(), App2.end());
    TPixelGraphic Shown, Plain;
    EXPECT_NO_THROW(LoadShown(Shown, Jpeg));
    LoadShown(Plain, Jpeg, WarningAction(pgwaRaise));
    TRGBPicture PlainPixels{Plain.Width(), Plain.Height(), {}};
    for (int Y = 0; Y < Plain.Height(); ++Y)
        for (int X = 0; X < Plain.Width(); ++X) {
            const TColor C = Plain.GetPixelColor(X, Y);
            PlainPixels.rgb.insert(PlainPixels.rgb.end(),
                                   {GetRValue(C), GetGValue(C), GetBValue(C)});
        }
    EXPECT_EQ(Compare(Shown, PlainPixels).largest, 0);
}

TEST(AsShown, FittedLoadsAreAreaAveragedToTheFitRulesSize) {
    const struct {
        const char* file;
        int frameWidth, frameHeight;
        const char* reference;
        double leastPsnr;
    } Cases[] = {
        {"photos/large.png", 100, 100, "photos/large-100x75.ppm", 45},
        // Decoded at half size by libjpeg, then averaged: lossy on both sides.
        {"photos/large.jpg", 160, 200, "photos/large-160x120.ppm", 28},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.file);
        TPixelGraphic G;
        ReadFromFile(G, Fixture(C.file), 0, AsShown(C.frameWidth, C.frameHeight));
        EXPECT_GE(Compare(G, LoadReference(Fixture(C.reference))).psnr, C.leastPsnr);
    }
}

namespace {

// The file decoded into G by libjpeg itself at 1/Denom of its size, in blue, green, red.
void DecodeByLibjpeg(const TBytes& Data, unsigned Denom, TPixelGraphic& G) {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Data.data(), static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Info, TRUE);
    Info.scale_num = 1;
    Info.scale_denom = Denom;
    Info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&Info);
    G.SetSize(int32_t(Info.output_width), int32_t(Info.output_height), pgbc24);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = G.ScanLine(int32_t(Info.output_scanline));
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
}

bool SamePixels(const TPixelGraphic& A, const TPixelGraphic& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int32_t Y = 0; Y < A.Height(); ++Y)
        for (int32_t X = 0; X < A.Width(); ++X)
            if (A.GetPixelColor(X, Y) != B.GetPixelColor(X, Y)) return false;
    return true;
}

} // namespace

TEST(AsShown, AJPEGIsDecodedAtTheSmallestScaleTwiceTheShownSizeAndReducedAsItComes) {
    // 800 x 600 shown at 160 x 120 (frame 160 x 200): 1/2 (400 x 300) is the smallest scale of
    // at least 320 x 240; shown at 100 x 75: 1/4 (200 x 150). The reader hands out the shown
    // size, reduced row by row from that scale exactly as the whole decoded picture would be.
    const struct {
        int frameWidth, frameHeight;
        unsigned denom;
        int scaledWidth, scaledHeight, width, height;
    } Cases[] = {{160, 200, 2, 400, 300, 160, 120},
                 {100, 100, 4, 200, 150, 100, 75},
                 {50, 50, 8, 100, 75, 50, 37},
                 {0, 0, 1, 800, 600, 800, 600}};
    TJPGFileFormatReader Reader;
    const TBytes Data = FileBytes(Fixture("photos/large.jpg"));
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.frameWidth);
        TMemoryStream S(Data);
        TPGDecodeContext Context(S);
        TPGPictureMetadata Metadata;
        Context.metadata = &Metadata;
        Context.frameWidth = C.frameWidth;
        Context.frameHeight = C.frameHeight;
        TPixelGraphic G;
        Reader.Read(Context, G);
        EXPECT_EQ(G.Width(), C.width);
        EXPECT_EQ(G.Height(), C.height);
        EXPECT_EQ(Metadata.fullWidth, 800);
        EXPECT_EQ(Metadata.fullHeight, 600);
        TPixelGraphic Scaled;
        DecodeByLibjpeg(Data, C.denom, Scaled);
        EXPECT_EQ(Scaled.Width(), C.scaledWidth);
        EXPECT_EQ(Scaled.Height(), C.scaledHeight);
        ReducePicture(Scaled, C.width, C.height);
        EXPECT_TRUE(SamePixels(G, Scaled));
    }
}

TEST(ReducePicture, GivesWhatThePreciseStretchGivesToTheBit) {
    const struct {
        int width, height, toWidth, toHeight;
        TPGBitCount bits;
    } Cases[] = {
        {800, 600, 100, 75, pgbc24},   // whole multiples
        {1001, 777, 333, 259, pgbc24}, // areas that straddle pixels on both axes
        {640, 480, 640, 200, pgbc24},  // one side kept
        {97, 53, 1, 1, pgbc24},        // everything into one pixel
        {500, 1, 7, 1, pgbc24},        // a single row
        {3, 400, 2, 9, pgbc24},        // a narrow column
        {333, 251, 100, 61, pgbc8},    // palette pixels, through their colours
        {301, 203, 37, 29, pgbc4},     // and of the smaller depths, two and eight a byte
        {301, 203, 37, 29, pgbc1},
    };
    std::mt19937 Random(7);
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.width) + "x" + std::to_string(C.height) + " to " +
                     std::to_string(C.toWidth) + "x" + std::to_string(C.toHeight));
        TPixelGraphic Source;
        Source.SetSize(C.width, C.height, C.bits);
        const int Depth = BitCountNum(C.bits);
        if (C.bits != pgbc24) {
            Source.SetPaletteCount(1 << Depth);
            for (int I = 0; I < (1 << Depth); ++I)
                Source.SetPaletteEntry(
                    I, RGB(uint8_t(Random()), uint8_t(Random()), uint8_t(Random())));
        }
        const int RowBytes = (C.width * Depth + 7) / 8;
        for (int Y = 0; Y < C.height; ++Y) {
            uint8_t* Row = Source.ScanLine(Y);
            for (int X = 0; X < RowBytes; ++X) Row[X] = uint8_t(Random());
        }
        TPixelGraphic Stretched;
        Stretched.SetSize(C.toWidth, C.toHeight, pgbc24);
        TPGReductionOptions Precise;
        Precise.stretchMode = smPrecise;
        Precise.dither = false;
        CopyPicture(Stretched, Source, Precise);
        ReducePicture(Source, C.toWidth, C.toHeight);
        EXPECT_EQ(Source.BitCount(), pgbc24);
        EXPECT_TRUE(SamePixels(Source, Stretched));
    }
}
