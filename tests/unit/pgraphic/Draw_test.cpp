#include "PGDraw.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TTarget {
    std::vector<uint32_t> Pixels;
    TPGSurface Surface;
    TTarget(int W, int H, uint32_t Fill = 0x12345678) : Pixels(size_t(W) * size_t(H), Fill) {
        Surface.Pixels = reinterpret_cast<uint8_t*>(Pixels.data());
        Surface.Stride = 4 * W;
        Surface.Width = W;
        Surface.Height = H;
    }
    uint32_t At(int X, int Y) const {
        return Pixels[size_t(Y) * size_t(Surface.Width) + size_t(X)];
    }
};

// A picture whose pixel (x, y) tells its own coordinates.
void Coordinates(TPixelGraphic& G, int W, int H) {
    G.SetSize(W, H, pgbc24);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) G.SetPixel(x, y, RGB(x & 255, x >> 8, y & 255) | 0);
}

uint32_t CoordinateColor(int x, int y) {
    return SurfaceColor(RGB(x & 255, x >> 8, y & 255));
}

} // namespace

// Target pixel (x, y) shows the source pixel under its centre:
// column ((2x + 1) * source width) div (2 * target width), rows alike.
TEST(Draw, CenterSamplingShrinkingAndEnlarging) {
    struct Case {
        int SW, SH, TW, TH;
    };
    for (const Case C :
         {Case{2000, 1000, 266, 133}, Case{3, 2, 7, 5}, Case{5, 4, 5, 4}, Case{7, 3, 2, 1},
          // large targets are drawn in bands of rows at once
          Case{1000, 700, 640, 480}, Case{300, 200, 701, 503}}) {
        TPixelGraphic G;
        Coordinates(G, C.SW, C.SH);
        TTarget T(C.TW, C.TH);
        DrawPicture(G, T.Surface, TPGRect{0, 0, C.TW, C.TH});
        int Wrong = 0;
        for (int y = 0; y < C.TH; ++y)
            for (int x = 0; x < C.TW; ++x) {
                const int sx = (2 * x + 1) * C.SW / (2 * C.TW),
                          sy = (2 * y + 1) * C.SH / (2 * C.TH);
                Wrong += T.At(x, y) != CoordinateColor(sx, sy);
            }
        EXPECT_EQ(Wrong, 0) << C.SW << "x" << C.SH << " -> " << C.TW << "x" << C.TH;
    }
}

TEST(Draw, PalettedPicturesGoThroughThePalette) {
    struct Case {
        TPGBitCount B;
        std::vector<uint32_t> Values;
    };
    for (const Case& C : {Case{pgbc1, {1, 0, 1, 1, 0, 0, 0, 0, 1}}, Case{pgbc4, {15, 1, 0, 7, 3}},
                          Case{pgbc8, {200, 3, 0}}}) {
        TPixelGraphic G;
        const int W = int(C.Values.size());
        G.SetSize(W, 1, C.B);
        const int N = G.PaletteCapacity();
        G.SetPaletteCount(N);
        for (int i = 0; i < N; ++i) G.SetPaletteEntry(i, RGB(i, 255 - i, 7));
        for (int x = 0; x < W; ++x) G.SetPixel(x, 0, C.Values[size_t(x)]);
        TTarget T(W, 2);
        DrawPicture(G, T.Surface, TPGRect{0, 0, W, 2});
        for (int x = 0; x < W; ++x) {
            const uint32_t v = C.Values[size_t(x)];
            EXPECT_EQ(T.At(x, 0), SurfaceColor(RGB(v, 255 - v, 7))) << int(C.B) << " " << x;
            EXPECT_EQ(T.At(x, 1), T.At(x, 0));
        }
    }
    // Indices past a short palette show entry 0, as the colour table says.
    TPixelGraphic G;
    G.SetSize(2, 1, pgbc8);
    G.SetPaletteCount(2);
    G.SetPaletteEntry(0, RGB(1, 2, 3));
    G.SetPaletteEntry(1, RGB(4, 5, 6));
    G.SetPixel(1, 0, 9);
    TTarget T(2, 1);
    DrawPicture(G, T.Surface, TPGRect{0, 0, 2, 1});
    EXPECT_EQ(T.At(1, 0), 0xFF010203u);
}

TEST(Draw, ClippedToTheSurfaceAndNothingForEmptyPictures) {
    TPixelGraphic G;
    Coordinates(G, 4, 4);
    TTarget T(3, 3);
    DrawPicture(G, T.Surface,
                TPGRect{-2, 1, 2, 5}); // 4 x 4 at (-2, 1): only part is on the surface
    EXPECT_EQ(T.At(0, 0), 0x12345678u);
    EXPECT_EQ(T.At(0, 1), CoordinateColor(2, 0));
    EXPECT_EQ(T.At(1, 2), CoordinateColor(3, 1));
    EXPECT_EQ(T.At(2, 1), 0x12345678u);

    TPixelGraphic E;
    TTarget U(2, 2);
    DrawPicture(E, U.Surface, TPGRect{0, 0, 2, 2});
    DrawPicture(G, U.Surface, TPGRect{1, 1, 1, 2}); // zero width
    for (uint32_t P : U.Pixels) EXPECT_EQ(P, 0x12345678u);
}

TEST(Draw, PlatformPaletteIsRebuiltAfterChanges) {
    TPixelGraphic G;
    TPlatformPalette Platform;
    G.SetSize(1, 1, pgbc24);
    EXPECT_EQ(Platform.Of(G), nullptr);
    G.SetSize(1, 1, pgbc8);
    G.SetPaletteIdent(pGray16);
    auto P1 = Platform.Of(G);
    ASSERT_NE(P1, nullptr);
    EXPECT_EQ(P1->size(), 16u);
    EXPECT_EQ(Platform.Of(G), P1);
    G.SetPaletteEntry(3, RGB(1, 2, 3));
    auto P2 = Platform.Of(G);
    EXPECT_NE(P2, P1);
    EXPECT_EQ((*P2)[3], RGB(1, 2, 3));
    EXPECT_EQ((*P1)[3], RGB(51, 51, 51));
}
