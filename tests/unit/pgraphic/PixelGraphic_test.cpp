/*
 * Exercises TPixelGraphic, its palettes and the free functions around it against exact values:
 * bytes in the pixel buffer, header fields, palette indices and exception texts. Each test builds
 * its own graphic, so order between tests does not matter; within a test the order of calls often
 * does. SetSize fixes the format and with it the room for a palette, the palette then decides what
 * pixel values and the background mean, and lookups of the nearest colour depend on both. Later
 * tests follow the same state through Assign, change notifications, embedded bitmap data and the
 * clipboard format.
 */
#include "PGraphic.h"
#include "readers/BMP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace {

// Runs Fn and returns the text of the exception caught as E, so one comparison checks both type
// and message. Types derived from E match as well; an exception of an unrelated type passes
// through and fails the test. When nothing is thrown, the text returned matches none of the
// expected messages.
template <class E, class F> std::string Raises(F&& Fn) {
    try {
        Fn();
    } catch (const E& Ex) {
        return Ex.what();
    }
    return "(nothing raised)";
}

// Builds the value byte by byte, so neither the alignment of P nor the byte order of the host
// matters. The top byte is widened to uint32_t first: as a promoted int, a value of 0x80 or more
// shifted by 24 would reach the sign bit.
uint32_t Le32(const uint8_t* P) {
    return P[0] | P[1] << 8 | P[2] << 16 | uint32_t(P[3]) << 24;
}

} // namespace

TEST(PixelGraphic, RowsArePaddedAndStoredBottomUp) {
    TPixelGraphic G;
    // Three pixels of 3 bytes make 9, rounded up to a multiple of 4: 12 per row, 24 for both. The
    // last row lies at the start of the buffer, so row 0 begins 12 bytes in.
    G.SetSize(3, 2, pgbc24);
    EXPECT_EQ(G.BytesPerRow(), 12);
    EXPECT_EQ(G.ImageSize(), 24);
    EXPECT_EQ(G.ScanLine(1), G.Bits());
    EXPECT_EQ(G.ScanLine(0), G.Bits() + 12);
    // Pixel 2 starts at byte 2 * 3 = 6 of its row. RGB keeps red in the low byte while the buffer
    // starts with blue, hence 3 at byte 6 and 1 at byte 8.
    G.SetPixel(2, 0, RGB(1, 2, 3));
    EXPECT_EQ(G.ScanLine(0)[6], 3); // blue, green, red
    EXPECT_EQ(G.ScanLine(0)[8], 1);
    EXPECT_EQ(G.GetPixel(2, 0), RGB(1, 2, 3));

    // 33 bits need 5 bytes, rounded up to 8. The loop runs over ImageSize, so the padding has to
    // be zero too.
    G.SetSize(33, 1, pgbc1);
    EXPECT_EQ(G.BytesPerRow(), 8);
    for (int i = 0; i < G.ImageSize(); ++i) EXPECT_EQ(G.Bits()[i], 0);
}

// Pictures of several megabytes take their memory from the kernel in large pages: it must
// come zeroed and hold every byte, whatever the size.
TEST(PixelGraphic, LargePicturesStartZeroedInEveryByte) {
    // One graphic goes through all three sizes and is filled with 0xA5 at the end of each pass, so
    // stale bytes carried into the next size would show in the count of zeros.
    TPixelGraphic G;
    for (const auto& [W, H] :
         {std::pair{2000, 1500}, std::pair{1999, 1501}, std::pair{700, 3000}}) {
        G.SetSize(W, H, pgbc24);
        const uint8_t* Bits = G.Bits();
        const size_t Size = size_t(G.ImageSize());
        // The count includes padding: 1999 pixels take 5997 bytes and 3 more fill the row to 6000.
        // Over 1501 rows that is 9,006,000 bytes.
        EXPECT_EQ(std::count(Bits, Bits + Size, 0), ptrdiff_t(Size)) << W << "x" << H;
        std::memset(G.Bits(), 0xA5, Size);
        // The right end of row 0 is the far end of the buffer, as rows are stored bottom up. At
        // 700 x 3000 this pixel takes the very last three bytes.
        G.SetPixel(W - 1, 0, RGB(1, 2, 3));
        EXPECT_EQ(G.GetPixel(W - 1, 0), RGB(1, 2, 3));
    }
    TPixelGraphic Copy;
    Copy.Assign(&G);
    EXPECT_EQ(std::memcmp(Copy.Bits(), G.Bits(), size_t(G.ImageSize())), 0);
}

TEST(PixelGraphic, EmptySizes) {
    TPixelGraphic G;
    int Changes = 0;
    G.onChange = [&](TNotifier*) { ++Changes; };
    G.SetSize(0, 0, pgbc8);
    EXPECT_TRUE(G.Empty());
    EXPECT_EQ(G.Bits(), nullptr);
    // Drops whatever SetSize reported, so that the next check counts Clear alone: clearing an
    // empty picture notifies nobody.
    Changes = 0;
    G.Clear();
    EXPECT_EQ(Changes, 0);
    // One zero dimension is enough to make the picture empty, yet the other one is kept as given.
    G.SetSize(5, 0, pgbc24);
    EXPECT_TRUE(G.Empty());
    EXPECT_EQ(G.Width(), 5);
}

// Checks the order and the limits of the size tests. With both sizes negative the width is
// reported, so it is looked at first. At 8 bits, 65536 x 32768 takes 2^31 bytes, one more than an
// int32_t can hold.
TEST(PixelGraphic, NegativeAndOversizedSizesAreRefused) {
    TPixelGraphic G;
    EXPECT_EQ(Raises<EPGInvalidSize>([&] { G.SetSize(-1, -1, pgbc8); }), "Negative width");
    EXPECT_EQ(Raises<EPGInvalidSize>([&] { G.SetSize(1, -1, pgbc8); }), "Negative height");

    // 65535 x 65535 at 24 bits is about 12 GiB: refused before anything is allocated.
    G.SetSize(4, 4, pgbc24);
    // The time limit tells an early refusal from an attempt to obtain or clear the memory.
    // steady_clock is used because it does not jump when the system time is adjusted.
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Raises<EPixelGraphic>([&] { G.SetSize(65535, 65535, pgbc24); }),
              "CreateDIBSection failed");
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
    // A refused size does not bring back the 4 x 4 picture from before: the graphic ends up empty,
    // with both dimensions 0.
    EXPECT_TRUE(G.Empty());
    EXPECT_EQ(G.Width(), 0);
    EXPECT_EQ(G.Height(), 0);
    // Just above 2 GiB at 8 bits.
    EXPECT_EQ(Raises<EPixelGraphic>([&] { G.SetSize(65536, 32768, pgbc8); }),
              "CreateDIBSection failed");
}

TEST(PixelGraphic, HeaderAndColorTableMirrorThePalette) {
    TPixelGraphic G;
    G.SetSize(5, 3, pgbc4);
    // Just three of the sixteen possible entries exist, and entry 1 is given no colour here, which
    // is why the checks below leave it out.
    G.SetPaletteCount(3);
    G.SetPaletteEntry(0, RGB(10, 20, 30));
    G.SetPaletteEntry(2, RGB(1, 2, 3));
    const std::vector<uint8_t>& H = G.BitmapInfo();
    // The 40-byte header is followed by a full table of 16 entries of 4 bytes, 104 bytes in all,
    // however short the palette is.
    ASSERT_EQ(H.size(), 40u + 16 * 4);
    // The offsets are those of BITMAPINFOHEADER: its own size, width, height, planes, bits per
    // pixel, compression, image size and, at 32, colours used. A positive height stands for rows
    // stored bottom up.
    EXPECT_EQ(Le32(&H[0]), 40u);
    EXPECT_EQ(Le32(&H[4]), 5u);
    EXPECT_EQ(Le32(&H[8]), 3u);
    EXPECT_EQ(H[12], 1);
    EXPECT_EQ(H[14], 4);
    EXPECT_EQ(Le32(&H[16]), 0u);
    EXPECT_EQ(Le32(&H[20]), uint32_t(G.ImageSize()));
    // Colours used is the capacity of the 4-bit format and not the palette count of 3.
    // WritePictureData differs here: it writes the count itself.
    EXPECT_EQ(Le32(&H[32]), 16u);
    EXPECT_EQ(Le32(&H[36]), 0u);
    // blue, green, red, 0; entries past the palette repeat entry 0
    EXPECT_EQ(Le32(&H[40]), 0x000A141Eu);
    EXPECT_EQ(Le32(&H[40 + 8]), 0x00010203u);
    EXPECT_EQ(Le32(&H[40 + 15 * 4]), 0x000A141Eu);
}

TEST(PixelGraphic, PixelsOfEveryFormat) {
    struct TCase {
        TPGBitCount b;
        // What SetPixel is given, and what GetPixel must return once the value has been cut to the
        // format. At 8 bits 0x1FE keeps its low byte, 0xFE.
        uint32_t value, stored;
        // Offset within row 0 of the byte to inspect. For x = 1 that is byte 0 at 1 and 4 bits,
        // byte 1 at 8 bits and byte 3 at 24 bits. The leftmost pixel takes the highest bit, so x =
        // 1 at 1 bit is 0x40.
        int byte;
        uint8_t expected;
    };
    // Pixel (x = 1, y = 0) of a 9 x 2 picture.
    const TCase Cases[] = {
        {pgbc1, 1, 1, 0, 0x40},        {pgbc1, 2, 0, 0, 0x00}, // any value but 1 clears
        {pgbc4, 0x1A, 0xA, 0, 0x0A},                           // odd x: low nibble, low 4 bits
        {pgbc8, 0x1FE, 0xFE, 1, 0xFE}, {pgbc24, RGB(1, 2, 3), RGB(1, 2, 3), 3, 3},
    };
    for (const TCase& C : Cases) {
        TPixelGraphic G;
        G.SetSize(9, 2, C.b);
        if (C.b == pgbc1) G.SetPixel(1, 0, 1); // set first, so that clearing shows
        G.SetPixel(1, 0, C.value);
        EXPECT_EQ(G.GetPixel(1, 0), C.stored) << int(C.b);
        EXPECT_EQ(G.ScanLine(0)[C.byte], C.expected) << int(C.b);
    }
    // Two neighbours share one byte: even x takes the high nibble and odd x the low one. Writing 3
    // must leave the C beside it alone, giving 0xC3.
    TPixelGraphic G;
    G.SetSize(4, 1, pgbc4);
    G.SetPixel(0, 0, 0xC);
    G.SetPixel(1, 0, 0x3);
    EXPECT_EQ(G.ScanLine(0)[0], 0xC3);
}

TEST(PixelGraphic, OutsideThePicture) {
    TPixelGraphic G;
    G.SetSize(2, 2, pgbc24);
    G.SetBackGroundColor(RGB(7, 8, 9));
    // Without range checking, reading outside gives the background and writing outside has no
    // effect. SetRangeCheck(true) below turns both into exceptions; y = 2 is the first row past a
    // height of 2.
    EXPECT_EQ(G.GetPixel(-1, 0), RGB(7, 8, 9));
    G.SetPixel(2, 0, 5); // ignored
    G.SetRangeCheck(true);
    EXPECT_EQ(Raises<EPGXYIndexOutOfRange>([&] { G.GetPixel(-1, 0); }), "X, Y index out of range");
    EXPECT_EQ(Raises<EPGXYIndexOutOfRange>([&] { G.SetPixel(0, 2, 1); }),
              "X, Y index out of range");
}

TEST(PixelGraphic, SameSizeClearsToTheBackground) {
    TPixelGraphic G;
    G.SetSize(3, 2, pgbc8);
    // The palette is set before the background because the colour is kept as an index: among 256
    // greys RGB(9, 9, 9) becomes 9.
    G.SetPaletteIdent(pGray256);
    G.SetBackGroundColor(RGB(9, 9, 9));
    EXPECT_EQ(G.BackGroundColor(), 9u);
    // A value other than the background, so that the second SetSize visibly clears it. With size
    // and format unchanged the buffer stays where it is, and pointers from Bits() remain valid.
    G.SetPixel(0, 0, 1);
    uint8_t* Before = G.Bits();
    G.SetSize(3, 2, pgbc8);
    EXPECT_EQ(G.Bits(), Before);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(G.GetPixel(x, y), 9u);
    EXPECT_EQ(G.ScanLine(0)[3], 0); // padding untouched

    // At 24 bits there is no index: the background is the colour itself, and Clear writes it into
    // the pixels.
    TPixelGraphic T;
    T.SetSize(2, 1, pgbc24);
    T.SetBackGroundColor(RGB(1, 2, 3));
    T.Clear();
    EXPECT_EQ(T.GetPixelColor(1, 0), RGB(1, 2, 3));
    EXPECT_EQ(T.BackGroundColorAsColor(), RGB(1, 2, 3));
}

TEST(PixelGraphic, BitCountFromNum) {
    EXPECT_EQ(BitCountFromNum(1), pgbc1);
    EXPECT_EQ(BitCountFromNum(24), pgbc24);
    // A depth without a format of its own is refused and not rounded up to 24.
    EXPECT_EQ(Raises<EPGInvalidBitCountNum>([] { BitCountFromNum(16); }),
              "Invalid value for BitCountNum");
}

TEST(Palette, EntriesAndErrors) {
    TPixelGraphic G;
    EXPECT_EQ(G.GetPaletteEntry(5), 5u); // pTrueColor passes the index through
    EXPECT_EQ(Raises<EPGNoPalette>([&] { G.SetPaletteEntry(0, 0); }), "No palette");
    G.SetSize(2, 2, pgbc8);
    EXPECT_EQ(G.PaletteIdent(), pTrueColor); // until the palette is set
    // Giving the palette a size ends the state pTrueColor. The kind becomes pUnknown, since the
    // entries have not been compared with the known tables, and valid indices now run from 0 to 3.
    G.SetPaletteCount(4);
    EXPECT_EQ(G.PaletteIdent(), pUnknown);
    EXPECT_EQ(Raises<EPGInvalidPaletteIndex>([&] { G.GetPaletteEntry(4); }),
              "Invalid palette index");
    EXPECT_EQ(Raises<EPGInvalidPaletteIndex>([&] { G.SetPaletteEntry(-1, 0); }),
              "Invalid palette index");
    // A count of 0 gives pNone at 8 bits, and from then on a search for the nearest colour raises
    // an exception, as there is nothing to choose from.
    G.SetPaletteCount(0);
    EXPECT_EQ(G.PaletteIdent(), pNone);
    EXPECT_EQ(Raises<EPGNoPalette>([&] { G.NearestPaletteIndex(0); }), "No palette");

    // Shrinking the format shrinks the palette to its capacity.
    G.SetPaletteIdent(pGray256);
    // 256 greys are cut to the 16 that 4 bits can address. At 24 bits the capacity is 0, and the
    // kind returns to pTrueColor.
    G.SetSize(2, 2, pgbc4);
    EXPECT_EQ(G.PaletteCount(), 16);
    G.SetSize(2, 2, pgbc24);
    EXPECT_EQ(G.PaletteCount(), 0);
    EXPECT_EQ(G.PaletteIdent(), pTrueColor);
}

TEST(Palette, KindsAreRecognised) {
    struct TCase {
        TPGBitCount b;
        std::vector<TColor> p;
        TPaletteIdent kind;
        // Expected result of GrayPalette, which is separate from the kind: white followed by black
        // is pUnknown but still grey.
        bool gray;
    };
    std::vector<TColor> G4 = {0, RGB(85, 85, 85), RGB(170, 170, 170), RGB(255, 255, 255)};
    std::vector<TColor> G16;
    for (int i = 0; i < 16; ++i) G16.push_back(RGB(i * 17, i * 17, i * 17));
    std::vector<TColor> Odd = G16;
    // Blue is one above the 51 of its neighbours. This single step breaks both the match with
    // pGray16 and the greyness of the whole palette.
    Odd[3] = RGB(51, 51, 52);
    const TCase Cases[] = {
        {pgbc1, {0, RGB(255, 255, 255)}, pBlackWhite, true},
        {pgbc1, {RGB(255, 255, 255), 0}, pUnknown, true},
        {pgbc4, G4, pGray4, true}, // not pSysGray4
        {pgbc4, PaletteOfKind(pSysGray4), pSysGray4, true},
        {pgbc4, G16, pGray16, true},
        {pgbc4, Odd, pUnknown, false},
        {pgbc4, PaletteOfKind(pSys16), pSys16, false},
        {pgbc8, PaletteOfKind(pGray236), pGray236, true},
        {pgbc8, PaletteOfKind(pGray256), pGray256, true},
        {pgbc8, PaletteOfKind(pSpecial216), pSpecial216, false},
        {pgbc8, PaletteOfKind(pSpecial125), pSpecial125, false},
        {pgbc8, PaletteOfKind(pSpecial252), pSpecial252, false},
        {pgbc8, {}, pNone, true},
        {pgbc24, {}, pTrueColor, false},
        {pgbc24, {RGB(1, 1, 1)}, pUnknown, false},
    };
    for (const TCase& C : Cases) {
        TPixelGraphic G;
        G.SetSize(1, 1, C.b);
        G.SetPaletteCount(int32_t(C.p.size()));
        for (size_t i = 0; i < C.p.size(); ++i) G.SetPaletteEntry(int32_t(i), C.p[i]);
        // Writing entries one at a time leaves the kind open, so it has to be worked out from the
        // finished palette. Without entries the format decides: pNone and grey at 8 bits,
        // pTrueColor and not grey at 24.
        G.IdentifyPalette();
        EXPECT_EQ(G.PaletteIdent(), C.kind) << C.p.size();
        EXPECT_EQ(G.GrayPalette(), C.gray) << C.p.size();
    }

    TPixelGraphic G;
    G.SetSize(1, 1, pgbc4);
    G.SetPaletteIdent(pGray16);
    G.SetPaletteEntry(1, RGB(1, 2, 3));
    EXPECT_EQ(G.PaletteIdent(), pUnknown); // until the next IdentifyPalette
    // Puts back the original grey, 1 * 17, so that the contents match the table again and
    // identification finds the former kind.
    G.SetPaletteEntry(1, RGB(17, 17, 17));
    G.IdentifyPalette();
    EXPECT_EQ(G.PaletteIdent(), pGray16);
}

TEST(Palette, KindTables) {
    const auto& S125 = PaletteOfKind(pSpecial125);
    ASSERT_EQ(S125.size(), 125u);
    // The index is made of three digits in base 5, red first: digits 1, 2 and 4 stand for the
    // levels 64, 128 and 255.
    EXPECT_EQ(S125[1 * 25 + 2 * 5 + 4], RGB(64, 128, 255));
    const auto& S216 = PaletteOfKind(pSpecial216);
    // Here the digits are in base 6 and each level is 51 apart: index 181 has red 5 * 51 = 255,
    // green 0 and blue 51.
    EXPECT_EQ(S216[5 * 36 + 1], RGB(255, 0, 51));
    const auto& G236 = PaletteOfKind(pGray236);
    EXPECT_EQ(G236[1], RGB(1, 1, 1));
    // 236 greys span the full range from 0 to 255, so the index equals the grey level at the dark
    // end but not at the bright one.
    EXPECT_EQ(G236[235], RGB(255, 255, 255));
    const auto& S252 = PaletteOfKind(pSpecial252);
    ASSERT_EQ(S252.size(), 252u);
    EXPECT_EQ(S252[1], RGB(128, 0, 0));
    EXPECT_EQ(S252[16], RGB(0, 0, 64));
    EXPECT_EQ(S252[251], RGB(0xE0, 0x60, 0xC0));
    EXPECT_EQ(PaletteOfKind(pSys16)[7], RGB(192, 192, 192));
}

TEST(NearestPaletteIndex, Examples) {
    struct TCase {
        TPaletteIdent kind;
        TColor color;
        uint32_t index;
    };
    const TCase Cases[] = {
        {pGray256, RGB(10, 20, 30), 18}, // V = 54
        {pBlackWhite, RGB(128, 128, 128), 1},
        {pBlackWhite, RGB(100, 100, 100), 0},
        {pSysGray4, RGB(64, 64, 64), 0}, // V = 192
        {pSysGray4, RGB(65, 65, 65), 1},
        {pGray4, RGB(43, 43, 43), 1},
        {pGray16, RGB(17, 17, 17), 1},
        {pGray236, RGB(255, 255, 255), 235},
        {pGray236, RGB(0, 0, 0), 0},
        {pSpecial125, RGB(224, 0, 31), 4 * 25 + 0 * 5 + 0}, // 224 counts as 225; 31 stays 0
        {pSpecial125, RGB(0, 33, 255), 0 * 25 + 1 * 5 + 4},
        {pSpecial216, RGB(27, 78, 255), 1 * 36 + 2 * 6 + 5},
        {pSpecial216, RGB(26, 77, 255), 0 * 36 + 1 * 6 + 5},
        {pSys16, RGB(200, 10, 10), 9},    // cell 48: only red
        {pSys16, RGB(100, 100, 100), 8},  // cell 21: gray
        {pSys16, RGB(250, 250, 250), 15}, // cell 63: 7 or 15
        {pSpecial252, RGB(250, 250, 250), 15},
        {pSpecial252, RGB(0, 0, 60), 16},
        {pTrueColor, RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    // Each kind has its own rule, and many cases sit on a border. For pSpecial216, 26 and 77 still
    // fall to levels 0 and 1, while 27 and 78 reach 1 and 2. The cell numbers noted for pSys16 fit
    // 16r + 4g + b with each component divided by 64: RGB(200, 10, 10) gives 3, 0, 0 and so 48.
    for (const TCase& C : Cases) {
        TPixelGraphic G;
        // pTrueColor needs the 24-bit format; there the colour comes back unchanged as its own
        // index.
        G.SetSize(1, 1, C.kind == pTrueColor ? pgbc24 : pgbc8);
        G.SetPaletteIdent(C.kind);
        EXPECT_EQ(G.NearestPaletteIndex(C.color), C.index) << int(C.kind) << " " << C.color;
    }
    TPixelGraphic G;
    G.SetSize(1, 1, pgbc8);
    G.SetPaletteIdent(pGray256);
    // With weighting on, RGB(10, 20, 30) had a V of 54 and index 54 / 3 = 18. Unweighted, the
    // plain sum of 60 gives 20. Brightness returns this threefold value undivided, so white is 765
    // = 3 * 255.
    G.SetRGBWeighting(false);
    EXPECT_EQ(G.NearestPaletteIndex(RGB(10, 20, 30)), 20u); // (60 + 1) div 3
    EXPECT_EQ(TPixelGraphic::Brightness(RGB(255, 255, 255), true), 765);
}

TEST(NearestPaletteIndex, Special252FullSearchIsNearest) {
    TPixelGraphic G;
    G.SetSize(1, 1, pgbc8);
    G.SetPaletteIdent(pSpecial252);
    const auto& P = PaletteOfKind(pSpecial252);
    // 586 samples spread over the colour cube by odd multipliers; c = 7, for instance, gives
    // RGB(3, 125, 91).
    for (int c = 0; c < 4096; c += 7) {
        const TColor Color = RGB((c * 37) & 255, (c * 91) & 255, (c * 13) & 255);
        const uint32_t I = G.NearestPaletteIndex(Color);
        // Squared distance in RGB. The differences are computed as int, so they may be negative
        // before squaring.
        auto D = [&](TColor E) {
            int r = GetRValue(E) - GetRValue(Color), g = GetGValue(E) - GetGValue(Color),
                b = GetBValue(E) - GetBValue(Color);
            return r * r + g * g + b * b;
        };
        // Compares distances and not indices, so an entry equally near is accepted as an answer.
        for (size_t k = 0; k < P.size(); ++k) ASSERT_GE(D(P[k]), D(P[I]));
    }
}

TEST(NearestPaletteIndex, CacheCellsArePrefilledByIndexOrder) {
    TPixelGraphic G;
    G.SetSize(1, 1, pgbc8);
    G.SetPaletteCount(2);
    // Entry 0 at cell (0, 0, 0), entry 1 at cell (1, 1, 1) of the 32 x 64 x 32 grid.
    G.SetPaletteEntry(0, RGB(0, 0, 0));
    // Cells are 8, 4 and 8 levels wide, so this colour is the lowest corner of cell (1, 1, 1).
    G.SetPaletteEntry(1, RGB(8, 4, 8));
    // RGB(15, 7, 15) lies in entry 1's own cell, nearest to entry 1.
    EXPECT_EQ(G.NearestPaletteIndex(RGB(15, 7, 15)), 1u);
    // RGB(12, 6, 4) lies in cell (1, 1, 0): on entry 0's cube at radius 1, claimed before
    // entry 1 gets there, so it takes index 0 although entry 1 is nearer.
    EXPECT_EQ(G.NearestPaletteIndex(RGB(12, 6, 4)), 0u);
    // Without the cache the search decides by distance: RGB(12, 6, 4) is 36 from entry 1 and 196
    // from entry 0, both squared.
    G.SetUseColorCache(false);
    EXPECT_EQ(G.NearestPaletteIndex(RGB(12, 6, 4)), 1u);
    G.SetUseColorCache(true);
    // Far from both (beyond radius 4): searched, and the answer is kept in the cell.
    EXPECT_EQ(G.NearestPaletteIndex(RGB(200, 200, 200)), 1u);
    // A palette change drops the cache.
    G.SetPaletteEntry(0, RGB(210, 210, 210));
    // The same colour gave 1 a moment ago, and that answer was kept in its cell. Entry 0 is now
    // just 10 away per component, so an answer from the old cell would be wrong.
    EXPECT_EQ(G.NearestPaletteIndex(RGB(200, 200, 200)), 0u);
}

TEST(NearestPaletteIndex, MemoAnswersTheRepeatedColor) {
    TPixelGraphic G;
    G.SetSize(1, 1, pgbc8);
    G.SetPaletteIdent(pGray256);
    EXPECT_EQ(G.NearestPaletteIndex(RGB(30, 30, 30)), 30u);
    G.SetRGBWeighting(false); // invalidates the memo
    // A grey gives the same index under both weightings: the sum of 90 leads to (90 + 1) div 3 =
    // 30.
    EXPECT_EQ(G.NearestPaletteIndex(RGB(30, 30, 30)), 30u);
    TPixelGraphic E;
    E.SetSize(1, 1, pgbc8);
    // pUnknown without entries answers 0, whereas pNone raises an exception in the same call.
    E.SetPaletteIdent(pUnknown); // no entries
    EXPECT_EQ(E.NearestPaletteIndex(RGB(1, 2, 3)), 0u);
}

TEST(PixelGraphic, ColorsGoThroughThePalette) {
    TPixelGraphic G;
    G.SetSize(2, 1, pgbc8);
    G.SetPaletteIdent(pGray256);
    G.SetPixelColor(0, 0, RGB(90, 90, 90));
    EXPECT_EQ(G.GetPixel(0, 0), 90u);
    EXPECT_EQ(G.GetPixelColor(0, 0), RGB(90, 90, 90));
}

TEST(PixelGraphic, AssignCopiesPixelsPaletteAndSettings) {
    TPixelGraphic S;
    S.SetSize(3, 2, pgbc4);
    S.SetPaletteIdent(pGray16);
    S.SetPixel(2, 1, 9);
    // Range checking and weighting are moved away from their defaults, so finding these values in
    // D shows that they were copied.
    S.SetGamma(2.2L);
    S.SetRangeCheck(true);
    S.SetRGBWeighting(false);
    TPixelGraphic D;
    int Changes = 0;
    D.onChange = [&](TNotifier*) { ++Changes; };
    D.Assign(&S);
    // Size, palette, pixels and settings all change, but the target reports them as a single
    // change, through its own handler.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(D.Width(), 3);
    EXPECT_EQ(D.BitCount(), pgbc4);
    EXPECT_EQ(D.GetPixel(2, 1), 9u);
    EXPECT_EQ(D.PaletteIdent(), pGray16);
    EXPECT_EQ(D.PaletteEntries(), S.PaletteEntries());
    EXPECT_EQ(D.Gamma(), 2.2L);
    EXPECT_TRUE(D.RangeCheck());
    EXPECT_FALSE(D.RGBWeighting());
    EXPECT_EQ(0, std::memcmp(D.Bits(), S.Bits(), size_t(S.ImageSize())));

    // Assigning null is allowed and resets the target to an empty 24-bit picture.
    D.Assign(nullptr);
    EXPECT_TRUE(D.Empty());
    EXPECT_EQ(D.BitCount(), pgbc24);
}

TEST(PixelGraphic, ChangeNotification) {
    TPixelGraphic G;
    int Changes = 0;
    TNotifier* Notifier = nullptr;
    G.onChange = [&](TNotifier* S) { ++Changes, Notifier = S; };
    G.SetSize(2, 2, pgbc24);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Notifier, &G);
    G.SetPixel(0, 0, 1); // no notification
    EXPECT_EQ(Changes, 1);
    // Brackets nest: SetSize and Clear inside them are held back and reported once, when the last
    // EndUpdate closes the outer one.
    G.BeginUpdate();
    G.BeginUpdate();
    G.SetSize(3, 3, pgbc24);
    G.Clear();
    G.EndUpdate();
    EXPECT_EQ(Changes, 1); // still inside the outer bracket
    G.EndUpdate();
    EXPECT_EQ(Changes, 2);
    G.SetUseColorCache(false);
    EXPECT_EQ(Changes, 3);
    // Setting the value it already has is no change and is not reported.
    G.SetUseColorCache(false);
    EXPECT_EQ(Changes, 3);
}

TEST(ReadWithProgress, ReportsTenStepsAndStopsOnAbort) {
    std::vector<uint8_t> Data(1000);
    for (size_t i = 0; i < Data.size(); ++i) Data[i] = uint8_t(i * 7 + 1);
    struct TCase {
        int32_t count;
        // Step at which the callback asks to stop. Steps start at 1, so 0 means that the read is
        // not aborted.
        int abortAt;
        std::vector<int> steps;
        // Bytes delivered. A block that has been read still counts when its step aborts: stopping
        // at step 3 of 1000 bytes leaves 300. A count of 100 is read without any step.
        int32_t read;
    };
    const TCase Cases[] = {
        {100, 0, {}, 100},
        {1000, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1000},
        {1000, 3, {1, 2, 3}, 300},
        {1005, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1000}, // the stream ends early
    };
    for (const TCase& C : Cases) {
        TMemoryStream S(Data);
        TPixelGraphic G;
        std::vector<int> Steps;
        TPGLoadOptions Load;
        Load.progress.step = [&](TNotifier* Notifier, int32_t Step, int32_t Max, bool& Abort) {
            EXPECT_EQ(Notifier, &G);
            EXPECT_EQ(Max, 10);
            Steps.push_back(Step);
            Abort = Step == C.abortAt;
        };
        // The filler shows that nothing is written past the bytes reported as read, neither after
        // an abort nor when the stream ends early.
        std::vector<uint8_t> Buf(size_t(C.count), 0xEE);
        EXPECT_EQ(ReadWithProgress(DecodeContextFor(S, 0, Load, &G), Buf.data(), C.count), C.read);
        EXPECT_EQ(Steps, C.steps);
        EXPECT_EQ(0, std::memcmp(Buf.data(), Data.data(), size_t(C.read)));
        for (size_t i = size_t(C.read); i < Buf.size(); ++i) ASSERT_EQ(Buf[i], 0xEE);
    }
}

TEST(PixelGraphic, WriteDataAndReadDataRoundTrip) {
    TPixelGraphic S;
    S.SetSize(5, 3, pgbc8);
    S.SetPaletteCount(3);
    S.SetPaletteEntry(1, RGB(1, 2, 3));
    S.SetPixel(4, 2, 1);
    TMemoryStream M;
    // Bytes before and after the picture show that it can sit in the middle of a stream.
    M.WriteBuffer("xy", 2);
    WritePictureData(S, M);
    M.WriteBuffer("z", 1);
    const auto& B = M.Data();
    const uint32_t Length = Le32(&B[2]);
    // The prefix does not count its own 4 bytes. Here it is 14 + 40 for the two headers, 12 for
    // three colours and 3 rows of 8 bytes: 90.
    EXPECT_EQ(Length, 54u + 3 * 4 + uint32_t(S.ImageSize()));
    EXPECT_EQ(B.size(), 2 + 4 + Length + 1);
    EXPECT_EQ(B[6], 'B');
    EXPECT_EQ(Le32(&B[6 + 2]), Length);
    EXPECT_EQ(Le32(&B[6 + 10]), 54u + 12);
    EXPECT_EQ(Le32(&B[6 + 14 + 32]), 3u); // colours used = PaletteCount

    // Back to the length prefix, behind "xy". Reading must end exactly before "z", at 2 + 4 + 90 =
    // 96.
    M.SetPosition(2);
    TPixelGraphic D;
    ReadPictureData(D, M);
    EXPECT_EQ(M.Position(), int64_t(2 + 4 + Length));
    EXPECT_EQ(D.Width(), 5);
    EXPECT_EQ(D.GetPixel(4, 2), 1u);
    EXPECT_EQ(D.GetPaletteEntry(1), RGB(1, 2, 3));
}

TEST(PixelGraphic, ClipboardFormat8) {
    TPixelGraphic S;
    S.SetSize(3, 2, pgbc4);
    S.SetPaletteIdent(pGray16);
    S.SetPixel(1, 1, 5);
    uint32_t Format = 0;
    std::vector<uint8_t> Data;
    SaveToClipboardFormat(S, Format, Data);
    EXPECT_EQ(Format, 8u);
    // Format 8 is CF_DIB: the info header, colour table and pixels without the 14-byte file
    // header. Two rows of 4 bytes bring it to 112.
    EXPECT_EQ(Data.size(), 40u + 16 * 4 + uint32_t(S.ImageSize()));

    TPixelGraphic D;
    // The clipboard data has no place for gamma, so loading has to replace this value with the
    // default and not leave it standing.
    D.SetGamma(1.0L);
    int Changes = 0;
    D.onChange = [&](TNotifier*) { ++Changes; };
    LoadFromClipboardFormat(D, Format, Data.data(), Data.size());
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(D.GetPixel(1, 1), 5u);
    EXPECT_EQ(D.PaletteIdent(), pGray16);
    EXPECT_EQ(D.Gamma(), DefaultGamma);

    EXPECT_EQ(Raises<EPGUnknownClipboardFormat>(
                  [&] { LoadFromClipboardFormat(D, 1, Data.data(), Data.size()); }),
              "Unknown clipboard format");
    EXPECT_EQ(Raises<EPGUnknownClipboardFormat>([&] { LoadFromClipboardFormat(D, 8, nullptr, 0); }),
              "Unknown clipboard format");
}
