/*
 * Checks the PNG reader by encoding small pictures in memory, reading them back and comparing
 * pixels, palettes, background, gamma, progress and messages with computed values. Sample makes
 * each channel value a function of its position, so PackedRows can write it to a file and a test
 * can work it out again for the pixel it reads. ReadWith drives the one shared Reader directly,
 * while ReadFromStream and ReadFromFile take the general load path, where gamma is also corrected.
 * Further tests cut the data, insert damaged chunks or load in a child process with little memory.
 */
#include "JPEGPNGEncode.h"
#include "ReaderTestSupport.h"

#include "PGReaders.h"
#include "PGraphic.h"
#include "readers/PNG.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace readertest;

namespace {

using testpic::EncodePNG;
using testpic::TTestPng;

TPNGFileFormatReader Reader;

// Gives the message of the reader's exception, or an empty string if the call went through.
const auto ErrorOf = &MessageOf<EPGPNGFileFormatReaderWriter>;

// The sample of channel C at (X, Y) at the file's depth: varied, deterministic.
unsigned Sample(int X, int Y, int C, int Depth) {
    // At (2, 1) in channel 0 this is 74 + 101 + 0 + 14 = 189. Depth 2 keeps 189 & 3 = 1; depth 16
    // gives 189 * 331 = 62559 = 0xF45F, so that the high byte, the one the reader keeps, varies as
    // well.
    const unsigned V = unsigned(X * 37 + Y * 101 + C * 53 + X * Y * 7);
    return Depth == 16 ? (V * 331) & 0xFFFF : V & ((1u << Depth) - 1);
}

// Rows packed as PNG stores them, from Sample.
std::vector<std::vector<uint8_t>> PackedRows(int Width, int Height, int Depth, int Channels) {
    std::vector<std::vector<uint8_t>> Rows;
    for (int Y = 0; Y < Height; ++Y) {
        // Each row starts on a new byte, so its length is rounded up: 13 pixels of 2 bits are 26
        // bits and take 4 bytes.
        std::vector<uint8_t> Row((size_t(Width) * Channels * Depth + 7) / 8, 0);
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Channels; ++C) {
                const unsigned V = Sample(X, Y, C, Depth);
                const size_t Bit = size_t(X * Channels + C) * Depth;
                if (Depth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    Row[Bit / 8] = uint8_t(V >> 8);
                    Row[Bit / 8 + 1] = uint8_t(V);
                } else {
                    // The leftmost pixel takes the highest bits. At depth 2, pixel 1 starts at bit
                    // 2 and is shifted by 8 - 2 - 2 = 4. At depth 8 the shift is 0.
                    Row[Bit / 8] |= uint8_t(V << (8 - Depth - Bit % 8));
                }
            }
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

std::vector<png_color> SomePalette(int Count) {
    std::vector<png_color> P;
    // Green differs for each index up to 255, so no two entries are equal and a mixed-up index
    // shows as a wrong colour.
    for (int I = 0; I < Count; ++I)
        P.push_back({uint8_t(I * 7 + 1), uint8_t(255 - I), uint8_t(I * 13 + 5)});
    return P;
}

TColor ColorOf(const png_color& C) {
    return RGB(C.red, C.green, C.blue);
}

struct TMappingCase {
    const char* name;
    int colorType, depth;
    TPGBitCount bitCount;
    TPaletteIdent ident; // for grey files
};

TEST(PNGReader, MapsEveryColorTypeAndDepth) {
    const TMappingCase Cases[] = {
        {"grey 1", PNG_COLOR_TYPE_GRAY, 1, pgbc1, pBlackWhite},
        {"grey 2", PNG_COLOR_TYPE_GRAY, 2, pgbc4, pGray4},
        {"grey 4", PNG_COLOR_TYPE_GRAY, 4, pgbc4, pGray16},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, pgbc8, pGray256},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, pgbc8, pGray256},
        {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, pgbc1, pUnknown},
        {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, pgbc4, pUnknown},
        {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, pgbc4, pUnknown},
        {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, pgbc8, pUnknown},
        {"rgb 8", PNG_COLOR_TYPE_RGB, 8, pgbc24, pTrueColor},
        {"rgb 16", PNG_COLOR_TYPE_RGB, 16, pgbc24, pTrueColor},
    };
    // At 13 pixels, rows of 1, 2 and 4 bits end inside a byte. Both sides are over 8, so that none
    // of the seven interlace passes is empty.
    const int W = 13, H = 9;
    for (const TMappingCase& C : Cases)
        for (bool Interlaced : {false, true}) {
            SCOPED_TRACE(std::string(C.name) + (Interlaced ? " interlaced" : ""));
            const int Channels = C.colorType == PNG_COLOR_TYPE_RGB ? 3 : 1;
            TTestPng S{.width = W,
                       .height = H,
                       .bitDepth = C.depth,
                       .colorType = C.colorType,
                       .interlaced = Interlaced,
                       .rows = PackedRows(W, H, C.depth, Channels)};
            // The palette is as large as the depth allows, so that any index Sample yields has an
            // entry.
            if (C.colorType == PNG_COLOR_TYPE_PALETTE) S.palette = SomePalette(1 << C.depth);
            TPixelGraphic P;
            ReadWith(Reader, EncodePNG(S), P);
            ASSERT_EQ(P.Width(), W);
            ASSERT_EQ(P.Height(), H);
            ASSERT_EQ(P.BitCount(), C.bitCount);
            EXPECT_EQ(P.PaletteIdent(), C.ident);
            if (C.colorType == PNG_COLOR_TYPE_PALETTE) {
                ASSERT_EQ(P.PaletteCount(), 1 << C.depth);
                for (int I = 0; I < P.PaletteCount(); ++I)
                    EXPECT_EQ(P.GetPaletteEntry(I), ColorOf(S.palette[I]));
            }
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X) {
                    uint32_t Expected;
                    if (Channels == 3) {
                        // The expected value for 16 bits is the plain high byte, without rounding:
                        // 0xF45F becomes 0xF4.
                        const int Shift = C.depth == 16 ? 8 : 0;
                        Expected = RGB(Sample(X, Y, 0, C.depth) >> Shift,
                                       Sample(X, Y, 1, C.depth) >> Shift,
                                       Sample(X, Y, 2, C.depth) >> Shift);
                    } else {
                        // Grey samples below 8 bits are expected as they are in the file, not
                        // stretched: a 2-bit 3 in a 4-bit picture stays 3, and the grey palette
                        // gives it its meaning.
                        Expected = Sample(X, Y, 0, C.depth) >> (C.depth == 16 ? 8 : 0);
                    }
                    ASSERT_EQ(P.GetPixel(X, Y), Expected) << X << "," << Y;
                }
            if (Channels == 3) {
                // In memory the first byte of a 24-bit pixel is blue, channel 2, although GetPixel
                // returns red in the low byte.
                EXPECT_EQ(P.ScanLine(0)[0], Sample(0, 0, 2, C.depth) >> (C.depth == 16 ? 8 : 0));
            }
        }
}

TEST(PNGReader, ReadsFromTheStreamsPositionAndStopsBehindTheFile) {
    const std::vector<uint8_t> File =
        EncodePNG({.width = 3, .height = 2, .rows = PackedRows(3, 2, 8, 3)});
    // Different filler before and behind the file makes reading from the wrong place fail. The
    // 5000 bytes behind it give a reader that fetches data in blocks room to run too far.
    std::vector<uint8_t> Data(10 + File.size() + 5000, 0x77);
    std::fill_n(Data.begin(), 10, 0x55);
    std::copy(File.begin(), File.end(), Data.begin() + 10);
    TMemoryStream S(Data);
    S.SetPosition(10);
    TPixelGraphic P;
    ReadPicture(Reader, S, P, 0);
    EXPECT_EQ(P.GetPixel(2, 1), RGB(Sample(2, 1, 0, 8), Sample(2, 1, 1, 8), Sample(2, 1, 2, 8)));
    // The position has to be exact, so that a caller can go on with whatever follows the picture
    // in the same stream.
    EXPECT_EQ(S.Position(), int64_t(10 + File.size()));
}

TEST(PNGReader, PaletteWithTransparencyKeepsColorsAndIndices) {
    TTestPng S{.width = 6,
               .height = 4,
               .bitDepth = 4,
               .colorType = PNG_COLOR_TYPE_PALETTE,
               .rows = PackedRows(6, 4, 4, 1)};
    S.palette = SomePalette(16);
    // Only five entries get an alpha; PNG treats the remaining eleven as opaque.
    S.paletteAlpha = {0, 128, 0, 255, 7};
    S.background = png_color_16{2, 0, 0, 0, 0};
    TPixelGraphic P;
    ReadWith(Reader, EncodePNG(S), P);
    ASSERT_EQ(P.PaletteCount(), 16);
    // Nothing is blended into the palette: entry 0 is fully transparent and still has its own
    // colour (1, 255, 5), not that of background entry 2.
    for (int I = 0; I < 16; ++I) EXPECT_EQ(P.GetPaletteEntry(I), ColorOf(S.palette[I]));
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 6; ++X) EXPECT_EQ(P.GetPixel(X, Y), Sample(X, Y, 0, 4));
}

// Two pixels per file: the first fully transparent, the second opaque.
struct TCompositeCase {
    const char* name;
    int colorType, depth;
    std::optional<png_color_16> background;
    bool useFile;
    // The first two are GetPixel values, so they are a grey level for grey files and a colour for
    // the others; backGroundAfter is a colour in either case.
    uint32_t transparent, opaque, backGroundAfter;
};

TTestPng TwoPixels(const TCompositeCase& C) {
    TTestPng S{.width = 2, .height = 1, .bitDepth = C.depth, .colorType = C.colorType};
    const bool Wide = C.depth == 16;
    // Appends one sample, in two bytes with the high one first if the file has 16 bits.
    auto Put = [&](std::vector<uint8_t>& Row, unsigned V) {
        if (Wide) Row.push_back(uint8_t(V >> 8));
        Row.push_back(uint8_t(V));
    };
    std::vector<uint8_t> Row;
    const unsigned Max = Wide ? 0xFFFF : 0xFF;
    switch (C.colorType) {
    case PNG_COLOR_TYPE_RGB_ALPHA:
        // The transparent pixel has a colour of its own, which must vanish entirely behind the
        // background.
        for (unsigned V : {0x1111u, 0x2222u, 0x3333u}) Put(Row, Wide ? V : V & 0xFF);
        Put(Row, 0);
        // The 8-bit file gets the high bytes of the 16-bit values, so both depths expect the same
        // opaque pixel: 0x8899 and 0x88 both end as 0x88.
        for (unsigned V : {0x8899u, 0x4455u, 0xCCDDu}) Put(Row, Wide ? V : V >> 8);
        Put(Row, Max);
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (unsigned V : {0x40u, 0u}) Put(Row, V);
        Put(Row, Wide ? 0x90AB : 0x90);
        Put(Row, Max);
        break;
    case PNG_COLOR_TYPE_RGB: // colour key
        for (unsigned V : {1u, 2u, 3u, 0x88u, 0x44u, 0xCCu}) Put(Row, V);
        // The key equals the first pixel (1, 2, 3) in all three channels. The fields are index,
        // red, green, blue and grey, so the leading 0 is not a colour.
        S.transColor = png_color_16{0, 1, 2, 3, 0};
        break;
    case PNG_COLOR_TYPE_GRAY:
        for (unsigned V : {9u, 0x90u}) Put(Row, V);
        S.transColor = png_color_16{0, 0, 0, 0, 9};
        break;
    }
    S.rows = {Row};
    S.background = C.background;
    return S;
}

TEST(PNGReader, TransparencyIsCompositedOntoTheRightBackground) {
    // The three parts differ so that the plain mean, (30 + 60 + 90) / 3 = 60, can be told from a
    // weighted grey; weights of 0.299, 0.587 and 0.114 would give 54.
    const TColor Ours = RGB(30, 60, 90); // grey mean 60
    // The 16-bit backgrounds are cut to their high byte as well: 0x4DFF has to give 0x4D, where
    // rounding would give 0x4E.
    const TCompositeCase Cases[] = {
        {"rgba, no bKGD", PNG_COLOR_TYPE_RGB_ALPHA, 8, {}, true, Ours, RGB(0x88, 0x44, 0xCC), Ours},
        {"rgba, bKGD", PNG_COLOR_TYPE_RGB_ALPHA, 8, png_color_16{0, 200, 100, 50, 0}, true,
         RGB(200, 100, 50), RGB(0x88, 0x44, 0xCC), RGB(200, 100, 50)},
        {"rgba, bKGD not used", PNG_COLOR_TYPE_RGB_ALPHA, 8, png_color_16{0, 200, 100, 50, 0},
         false, Ours, RGB(0x88, 0x44, 0xCC), Ours},
        {"rgba 16, bKGD", PNG_COLOR_TYPE_RGB_ALPHA, 16, png_color_16{0, 0xC8C8, 0x6434, 0x32FF, 0},
         true, RGB(0xC8, 0x64, 0x32), RGB(0x88, 0x44, 0xCC), RGB(0xC8, 0x64, 0x32)},
        {"grey+alpha 16, bKGD", PNG_COLOR_TYPE_GRAY_ALPHA, 16, png_color_16{0, 0, 0, 0, 0x4DFF},
         true, 0x4D, 0x90, RGB(0x4D, 0x4D, 0x4D)},
        {"rgba 16, no bKGD",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         {},
         true,
         Ours,
         RGB(0x88, 0x44, 0xCC),
         Ours},
        {"grey+alpha, no bKGD", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {}, true, 60, 0x90, Ours},
        {"grey+alpha, bKGD", PNG_COLOR_TYPE_GRAY_ALPHA, 8, png_color_16{0, 0, 0, 0, 77}, true, 77,
         0x90, RGB(77, 77, 77)},
        {"rgb colour key", PNG_COLOR_TYPE_RGB, 8, {}, true, Ours, RGB(0x88, 0x44, 0xCC), Ours},
        {"grey colour key, bKGD", PNG_COLOR_TYPE_GRAY, 8, png_color_16{0, 0, 0, 0, 200}, true, 200,
         0x90, RGB(200, 200, 200)},
    };
    for (const TCompositeCase& C : Cases) {
        SCOPED_TRACE(C.name);
        TPGLoadOptions Load;
        // With this off, the file's bKGD is ignored both for blending and for BackGroundColor, and
        // the colour set before the load remains.
        Load.settings.useFileBackground = C.useFile;
        TPixelGraphic P;
        // This has to come before the load, which blends with it when the file's own background is
        // missing or not wanted.
        P.SetBackGroundColor(Ours);
        ReadWith(Reader, EncodePNG(TwoPixels(C)), P, Load);
        EXPECT_EQ(P.GetPixel(0, 0), C.transparent);
        EXPECT_EQ(P.GetPixel(1, 0), C.opaque);
        EXPECT_EQ(P.BackGroundColor(), C.backGroundAfter);
    }
}

// Grey files below 8 bits: the background is scaled down to the file's depth for compositing,
// and a bKGD grey up to 8 bits for BackGroundColor.
TEST(PNGReader, LowDepthGreyColorKeyTakesScaledBackgrounds) {
    const struct {
        const char* name;
        int depth;
        // Both pixels share one byte. 0xB0 holds 2 and 3 at 2 bits, 0x7C holds 7 and 12 at 4 bits;
        // the first of each pair equals the key.
        uint8_t packed, key;
        std::optional<png_color_16> background;
        // Scaling rounds: 60 * 3 / 255 is 0.7 and becomes 1, where cutting off would give 0. In
        // the other direction a 4-bit 5 becomes 5 * 17 = 85.
        uint32_t transparent, opaque, backGroundAfter;
    } Cases[] = {
        {"grey 2, ours", 2, 0xB0, 2, {}, 1, 3, RGB(30, 60, 90)}, // grey mean 60 of 255 is 1 of 3
        {"grey 4, bKGD", 4, 0x7C, 7, png_color_16{0, 0, 0, 0, 5}, 5, 12, RGB(85, 85, 85)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        TTestPng S{.width = 2,
                   .height = 1,
                   .bitDepth = C.depth,
                   .colorType = PNG_COLOR_TYPE_GRAY,
                   .rows = {{C.packed}}};
        S.transColor = png_color_16{0, 0, 0, 0, C.key};
        S.background = C.background;
        TPixelGraphic P;
        P.SetBackGroundColor(RGB(30, 60, 90));
        ReadWith(Reader, EncodePNG(S), P);
        EXPECT_EQ(P.GetPixel(0, 0), C.transparent);
        EXPECT_EQ(P.GetPixel(1, 0), C.opaque);
        EXPECT_EQ(P.BackGroundColor(), C.backGroundAfter);
    }
}

TEST(PNGReader, ProgressCountsEveryRowOfEveryPass) {
    for (bool Interlaced : {false, true}) {
        SCOPED_TRACE(Interlaced);
        // An interlaced file counts all its rows in each of the seven passes, even those a pass
        // has no pixels for: 11 * 7 = 77 steps.
        const int H = 11, Passes = Interlaced ? 7 : 1;
        TTestPng S{.width = 5,
                   .height = H,
                   .colorType = PNG_COLOR_TYPE_GRAY,
                   .interlaced = Interlaced,
                   .rows = PackedRows(5, H, 8, 1)};
        TPixelGraphic P;
        TProgressTrace Log;
        ReadWith(Reader, EncodePNG(S), P, Log.Load());
        ASSERT_EQ(Log.steps.size(), size_t(H * Passes));
        for (int I = 0; I < H * Passes; ++I) {
            EXPECT_EQ(Log.steps[I], I);
            // The maximum stays the same across passes, so the progress runs through once instead
            // of starting again with each pass.
            EXPECT_EQ(Log.maxes[I], H * Passes);
        }
        EXPECT_EQ(Log.events, TProgressTrace::Bracketed(H * Passes));
        for (TNotifier* Notifier : Log.notifiers) EXPECT_EQ(Notifier, &Reader);
    }
}

TEST(PNGReader, AbortEndsQuietlyWithLaterRowsZero) {
    const struct {
        const char* name;
        int depth;
        bool interlaced;
        int abortAt;
    } Cases[] = {
        {"8-bit", 8, false, 2}, {"2-bit stays packed", 2, false, 2}, {"interlaced", 8, true, 12}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        const int W = 7, H = 10;
        TTestPng S{.width = W,
                   .height = H,
                   .bitDepth = C.depth,
                   .colorType = PNG_COLOR_TYPE_GRAY,
                   .interlaced = C.interlaced,
                   .rows = PackedRows(W, H, C.depth, 1)};
        // With all samples at their maximum, a 0 in the picture can only mean that the pixel was
        // not read.
        for (auto& Row : S.rows) std::fill(Row.begin(), Row.end(), 0xFF);
        TPixelGraphic P;
        TProgressTrace Log;
        Log.abortAt = C.abortAt;
        // An abort is not an error: no exception comes out, and the picture keeps its full size
        // with what was read so far.
        EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, EncodePNG(S), P, Log.Load()); }), "");
        EXPECT_EQ(Log.events, TProgressTrace::Bracketed(Log.steps.size()));
        ASSERT_EQ(P.Height(), H);
        // The step is reported once its row is in, so an abort at step 2 leaves the three rows 0
        // to 2.
        const int RowsRead = C.interlaced ? 0 : C.abortAt + 1;
        for (int Y = 0; Y < H; ++Y) {
            const uint8_t* Row = P.ScanLine(Y);
            if (Y >= RowsRead && !C.interlaced) {
                for (int B = 0; B < P.BytesPerRow(); ++B) ASSERT_EQ(Row[B], 0) << Y;
            } else if (!C.interlaced) {
                // a 2-bit row keeps its packed form: two full bytes of 3s, the rest untouched
                ASSERT_EQ(Row[0], 0xFF);
            }
        }
        if (C.interlaced) {
            // Passes 1 (rows 0, 8) and 2 (rows 0, 8) ran; pass 3 (row 4) was cut off at row 1
            // of 10.
            EXPECT_EQ(P.GetPixel(0, 0), 0xFFu);
            // Ten steps make a pass, so step 12 falls in the second pass. That pass has delivered
            // column 4 of row 0 by then, while row 4 belongs to a later one.
            EXPECT_EQ(P.GetPixel(4, 0), 0xFFu);
            EXPECT_EQ(P.GetPixel(0, 4), 0u);
            EXPECT_EQ(P.GetPixel(1, 1), 0u);
        }
        // Spreading 2-bit pixels over 4 bits has not happened when the load is aborted, so pixel 1
        // is the low half of the packed byte; after a complete load it would be 3.
        if (C.depth == 2) {
            EXPECT_EQ(P.GetPixel(1, 0), 0xFu); // the unwidened packed byte 0xFF
        }
    }
}

TEST(PNGReader, FileGammaSetsGammaAndThePipelineCorrects) {
    TTestPng S{.width = 1, .height = 1, .colorType = PNG_COLOR_TYPE_RGB, .rows = {{128, 128, 128}}};
    {
        TPixelGraphic P;
        ReadWith(Reader, EncodePNG(S), P);
        // Without a gamma in the file, the picture keeps the default.
        EXPECT_EQ(P.Gamma(), DefaultGamma);
    }
    S.gamma = 0.45455;
    TPixelGraphic P;
    ReadWith(Reader, EncodePNG(S), P);
    // The file holds the reciprocal, 1 / 0.45455 = 2.2. The reader only records it and leaves the
    // correction to the general load path.
    EXPECT_NEAR(double(P.Gamma()), 2.2, 1e-4);

    TMemoryStream Stream(EncodePNG(S));
    ReadFromStream(P, Stream);
    // Once the pixels are corrected, the gamma has to be back at the default, or a later step
    // would correct them again.
    EXPECT_EQ(P.Gamma(), DefaultGamma);
    EXPECT_EQ(P.GetPixel(0, 0), RGB(110, 110, 110)); // 255 * (128/255)^(2.2/1.8)
}

TEST(PNGReader, GetInfoDescribesTypeAndChunks) {
    const struct {
        const char* name;
        TTestPng picture;
        const char* variant;
        // Lists the optional chunks found, in parentheses; it is empty if there are none to name.
        const char* detail;
        const char* colors;
        // Bits per pixel in the file, not in the loaded picture: three channels of 16 bits count
        // as 48, although they load as 24.
        int bits;
    } Cases[] = {
        {"rgba, gama, phys",
         {.width = 3,
          .height = 2,
          .colorType = PNG_COLOR_TYPE_RGB_ALPHA,
          .rows = PackedRows(3, 2, 8, 4),
          .gamma = 0.5,
          .physical = true},
         "RGB, alpha",
         "(gama, phys)",
         "16.7M?",
         32},
        {"rgb 16",
         {.width = 3, .height = 2, .bitDepth = 16, .rows = PackedRows(3, 2, 16, 3)},
         "RGB",
         "",
         "?",
         48},
        {"offs only",
         {.width = 3, .height = 2, .rows = PackedRows(3, 2, 8, 3), .offset = true},
         "RGB",
         "(offs)",
         "16.7M",
         24},
        {"palette, interlaced, trns, bkgd, time",
         {.width = 3,
          .height = 2,
          .colorType = PNG_COLOR_TYPE_PALETTE,
          .interlaced = true,
          .rows = PackedRows(3, 2, 8, 1),
          .palette = SomePalette(256),
          .paletteAlpha = {0},
          .background = png_color_16{},
          .time = true},
         "palette, interlaced",
         "(plte, trns, bkgd, time)",
         "256",
         8},
        {"grey 2",
         {.width = 3,
          .height = 2,
          .bitDepth = 2,
          .colorType = PNG_COLOR_TYPE_GRAY,
          .rows = PackedRows(3, 2, 2, 1)},
         "GrayScale",
         "",
         "4",
         2},
        {"grey+alpha",
         {.width = 3,
          .height = 2,
          .colorType = PNG_COLOR_TYPE_GRAY_ALPHA,
          .rows = PackedRows(3, 2, 8, 2)},
         "GrayScale, alpha",
         "",
         "64K?",
         16},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        EXPECT_EQ(InfoWith(Reader, EncodePNG(C.picture)),
                  (TInfo{C.variant, C.detail, C.colors, 3, 2, C.bits, 1}));
    }
}

TEST(PNGReader, BadInputFailsWithLibpngsMessage) {
    TTestPng S{.width = 40, .height = 40, .rows = PackedRows(40, 40, 8, 3)};
    std::vector<uint8_t> File = EncodePNG(S);
    // Half the file still has the signature and the header, so the picture gets its size before
    // the data runs out.
    File.resize(File.size() / 2);
    TPixelGraphic P;
    EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, File, P); }), "PNG: Read Error");
    EXPECT_EQ(P.Width(), 40); // rows decoded so far stay in the sized picture

    EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, {}, P); }), "PNG: Read Error");
    std::vector<uint8_t> BadSignature = EncodePNG(S);
    // Only one of the signature bytes is wrong, and this gives a message of its own, unlike
    // missing data.
    BadSignature[1] = 'Q';
    EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, BadSignature, P); }), "PNG: Not a PNG file");

    ExpectIndexRefused<EPGPNGFileFormatReaderWriter>(Reader, EncodePNG(S), "PNG: Index invalid",
                                                     "PNG: Invalid value for Index");

    uint8_t Header[17] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    EXPECT_TRUE(Reader.CanRead(Header));
    // The last of the eight signature bytes counts too.
    Header[7] = 0;
    EXPECT_FALSE(Reader.CanRead(Header));
}

// A chunk inserted after IHDR, its checksum spoilt on request.
void InsertChunk(std::vector<uint8_t>& File, const char* Type, std::vector<uint8_t> Data,
                 bool BadCRC) {
    std::vector<uint8_t> C;
    const uint32_t N = uint32_t(Data.size());
    // The length comes first, high byte first, and covers the data alone.
    for (int I = 3; I >= 0; --I) C.push_back(uint8_t(N >> (8 * I)));
    C.insert(C.end(), Type, Type + 4);
    C.insert(C.end(), Data.begin(), Data.end());
    // The checksum covers type and data but not the length, so the first four bytes are left out.
    uint32_t CRC = uint32_t(crc32(0, C.data() + 4, uInt(C.size() - 4)));
    if (BadCRC) CRC ^= 1;
    for (int I = 3; I >= 0; --I) C.push_back(uint8_t(CRC >> (8 * I)));
    // IHDR takes 4 bytes of length, 4 of type, 13 of data and 4 of checksum. Each new chunk goes
    // directly behind it, so chunks end up in the reverse order of the calls.
    File.insert(File.begin() + 33, C.begin(), C.end()); // signature 8 + IHDR 25
}

TEST(PNGReader, WarningsUnderEachReaction) {
    TTestPng S{.width = 4, .height = 3, .rows = PackedRows(4, 3, 8, 3)};
    std::vector<uint8_t> File = EncodePNG(S);
    InsertChunk(File, "tEXt", {'a', 0, 'b'}, true);
    const std::vector<uint8_t> OneWarning = File;
    // A valid date, 0x07D1 = 2001, so that the repetition is the only thing wrong with the second
    // chunk.
    const std::vector<uint8_t> Time = {0x07, 0xD1, 1, 2, 3, 4, 5};
    InsertChunk(File, "tIME", Time, false);
    InsertChunk(File, "tIME", Time, false);
    const std::vector<uint8_t> TwoWarnings = File;

    // The tIME chunks were inserted last and so stand before tEXt, which makes the duplicate the
    // first warning and the checksum the second.
    const std::string Duplicate = "tIME: duplicate", CRC = "tEXt: CRC error";
    // Refusing at the first box ends the load before the second warning comes up. Raising also
    // stops at the first, with the warning as the error's text and no box.
    const TWarningCase Cases[] = {
        {pgwaIgnore, true, "", {}},
        {pgwaOKBox, true, "", {Duplicate, CRC}},
        {pgwaOKCancelBox, true, "", {Duplicate, CRC}},
        {pgwaOKCancelBox, false, "PNG: Operation aborted on user request", {Duplicate}},
        {pgwaRaise, true, "PNG: " + Duplicate, {}},
    };
    const auto Loaded = [](const TPixelGraphic& P) {
        // The last pixel is right only if the load went on to the end in spite of the warnings.
        EXPECT_EQ(P.GetPixel(3, 2),
                  RGB(Sample(3, 2, 0, 8), Sample(3, 2, 1, 8), Sample(3, 2, 2, 8)));
    };
    ExpectWarningReactions<EPGPNGFileFormatReaderWriter>(Reader, TwoWarnings, "PNG Warning", Cases,
                                                         Loaded);
    // When the file is only described, the warning comes out as the reader's error.
    EXPECT_EQ(ErrorOf([&] { InfoWith(Reader, OneWarning); }), "PNG: " + CRC);
}

TEST(PNGReader, StreamErrorsComeThroughUnchanged) {
    TFailingStream S(EncodePNG({.width = 64, .height = 64, .rows = PackedRows(64, 64, 8, 3)}), 60);
    TPixelGraphic P;
    // The stream's own exception has to arrive, rather than the reader's with its "Read Error"
    // text.
    EXPECT_THROW(ReadPicture(Reader, S, P, 0), EReadError);
}

TEST(PNGReader, RegisteredAfterTheJPEGReaders) {
    const auto& Readers = FileFormatReaders();
    auto It = std::find_if(Readers.begin(), Readers.end(),
                           [](TFileFormatReader* R) { return R->Extension() == "png"; });
    // This has to stop the test, since the lines below dereference the iterator.
    ASSERT_NE(It, Readers.end());
    EXPECT_NE(dynamic_cast<TPNGFileFormatReader*>(*It), nullptr);
    EXPECT_EQ((*It)->Description(), "Portable Network Graphics");
    EXPECT_TRUE((*It)->HasSignature());
    EXPECT_TRUE((*It)->Enabled());
}

// Files written by ImageMagick against the netpbm picture they were made from.
TEST(PNGReader, FilesFromImageMagickMatchTheirSource) {
    const std::string Dir = std::string(TUIKELO_FIXTURES_DIR) + "/png/";
    std::ifstream F(Dir + "source.ppm", std::ios::binary);
    std::string Magic;
    int W, H, Max;
    F >> Magic >> W >> H >> Max;
    // Exactly one whitespace byte separates the maximum from the pixels. Left unread, it would
    // shift all samples by one byte.
    F.get();
    std::vector<uint8_t> Source(size_t(W) * H * 3);
    F.read(reinterpret_cast<char*>(Source.data()), std::streamsize(Source.size()));
    for (const char* Name :
         {"convert-rgb16-adam7.png", "convert-rgb8.png", "convert-rgba-bkgd.png"}) {
        SCOPED_TRACE(Name);
        TPixelGraphic P;
        // With warnings raised as errors, a file that libpng merely complains about fails the test
        // too.
        ReadFromFile(P, Dir + Name, 0, WarningAction(pgwaRaise));
        ASSERT_EQ(P.Width(), W);
        ASSERT_EQ(P.Height(), H);
        ASSERT_EQ(P.BitCount(), pgbc24);
        for (int Y = 0; Y < H; ++Y)
            for (int X = 0; X < W; ++X) {
                const uint8_t* S = &Source[(size_t(Y) * W + X) * 3];
                // The same 8-bit source serves for the 16-bit file, whose high bytes have to match
                // it.
                ASSERT_EQ(P.GetPixel(X, Y), RGB(S[0], S[1], S[2])) << X << "," << Y;
            }
        if (std::string(Name) == "convert-rgba-bkgd.png") {
            EXPECT_EQ(P.BackGroundColor(), RGB(0x10, 0x20, 0x30));
        }
    }
    TPixelGraphic P;
    ReadFromFile(P, Dir + "convert-grey2.png");
    EXPECT_EQ(P.BitCount(), pgbc4);
    EXPECT_EQ(P.PaletteIdent(), pGray4);
    std::set<uint32_t> Values;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X) Values.insert(P.GetPixel(X, Y));
    // All four levels occur and none is stretched to the 0 to 15 of a 4-bit picture.
    EXPECT_EQ(Values, (std::set<uint32_t>{0, 1, 2, 3}));
}

// An ancillary chunk declaring nearly 8 MB in a file of a few dozen bytes: the load fails as
// the data runs out, with the message it always had, and without taking memory for the
// declared length. The load runs in a child process whose address space has 4 MB to spare, so
// that an allocation of the declared length would fail and change the message.
TEST(PNGReader, HugeAncillaryChunksTakeNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves its own memory";
#else
    for (const char* Kind : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "pCAL", "sCAL"}) {
        SCOPED_TRACE(Kind);
        const std::string Path = Fixture(std::string("png/huge-") + Kind + "-chunk.png");
        // The child has its own copy of the memory, so its result can only come back through a
        // pipe.
        int Pipe[2];
        ASSERT_EQ(pipe(Pipe), 0);
        // The limit is set in a child because it covers the whole process and would stay in force
        // for the tests that follow.
        const pid_t Child = fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            close(Pipe[0]);
            long Pages = 0;
            // The first number in statm is the size of the address space in pages, the quantity
            // that RLIMIT_AS limits.
            std::ifstream("/proc/self/statm") >> Pages;
            const rlim_t Limit = rlim_t(Pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(4) << 20);
            const rlimit R{Limit, Limit};
            // Stays if the limit cannot be set, so that the comparison below fails instead of
            // passing without having tested anything.
            std::string Message = "no limit";
            if (setrlimit(RLIMIT_AS, &R) == 0) {
                try {
                    TPixelGraphic P;
                    ReadFromFile(P, Path, 0, WarningAction(pgwaRaise));
                    Message = "loaded";
                } catch (const Exception& E) {
                    Message = E.ClassName() + std::string(": ") + E.what();
                }
            }
            (void)!write(Pipe[1], Message.data(), Message.size());
            // Leaves at once, without the exit handlers and buffered output that the child
            // inherited from the test program.
            _exit(0);
        }
        // The parent has to give up its write end, or the loop below would never see the end of
        // the data and would wait forever.
        close(Pipe[1]);
        std::string Message;
        char Buffer[256];
        for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
            Message.append(Buffer, size_t(N));
        close(Pipe[0]);
        int Status = 0;
        // Collects the child so that it does not remain as a zombie. Its status is not needed: a
        // child that was killed before writing leaves an empty message, which fails below.
        waitpid(Child, &Status, 0);
        EXPECT_EQ(Message, "EPGPNGFileFormatReaderWriter: PNG: Read Error");
    }
#endif
}

} // namespace
