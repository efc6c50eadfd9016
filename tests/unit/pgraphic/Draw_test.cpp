/*
 * Draws small pictures into 32-bit pixel buffers in memory and compares the buffers with colours
 * worked out independently. The drawing cases fill a picture, wrap a buffer in a surface, draw
 * into a rectangle and read pixels back, so a wrong sampling position, palette lookup or clip
 * shows as a wrong colour. The last case draws nothing: it follows the palette object derived from
 * a picture while that picture changes.
 */
#include "PGDraw.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The surface points into the vector's own storage, so a copied target would still draw into the
// original's pixels. The fill's top byte is 0x12 while drawn colours carry 0xFF there, which keeps
// untouched pixels recognisable.
struct TTarget {
    std::vector<uint32_t> pixels;
    TPGSurface surface;
    TTarget(int W, int H, uint32_t Fill = 0x12345678) : pixels(size_t(W) * size_t(H), Fill) {
        surface.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        // Stride counts bytes, four per pixel, with no padding between rows; At relies on that.
        surface.stride = 4 * W;
        surface.width = W;
        surface.height = H;
    }
    uint32_t At(int X, int Y) const {
        return pixels[size_t(Y) * size_t(surface.width) + size_t(X)];
    }
};

// A picture whose pixel (x, y) tells its own coordinates.
void Coordinates(TPixelGraphic& G, int W, int H) {
    // Column 300 becomes red 44 and green 1, so wide pictures keep distinct columns; rows repeat
    // their blue every 256.
    G.SetSize(W, H, pgbc24);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) G.SetPixel(x, y, RGB(x & 255, x >> 8, y & 255) | 0);
}

uint32_t CoordinateColor(int X, int Y) {
    return SurfaceColor(RGB(X & 255, X >> 8, Y & 255));
}

} // namespace

// Target pixel (x, y) shows the source pixel under its centre:
// column ((2x + 1) * source width) div (2 * target width), rows alike.
TEST(Draw, CenterSamplingShrinkingAndEnlarging) {
    struct TCase {
        int sw, sh, tw, th;
    };
    for (const TCase C :
         {TCase{2000, 1000, 266, 133}, TCase{3, 2, 7, 5}, TCase{5, 4, 5, 4}, TCase{7, 3, 2, 1},
          // large targets are drawn in bands of rows at once
          TCase{1000, 700, 640, 480}, TCase{300, 200, 701, 503}}) {
        TPixelGraphic G;
        Coordinates(G, C.sw, C.sh);
        TTarget T(C.tw, C.th);
        DrawPicture(G, T.surface, TPGRect{0, 0, C.tw, C.th});
        int Wrong = 0;
        for (int y = 0; y < C.th; ++y)
            for (int x = 0; x < C.tw; ++x) {
                // From 3 columns to 7, target column 2 gives 5 * 3 / 14 = 1, and the last one 39 /
                // 14 = 2, so the index stays inside the source.
                const int Sx = (2 * x + 1) * C.sw / (2 * C.tw),
                          Sy = (2 * y + 1) * C.sh / (2 * C.th);
                // Counting mismatches gives one failure per size instead of one per pixel.
                Wrong += T.At(x, y) != CoordinateColor(Sx, Sy);
            }
        EXPECT_EQ(Wrong, 0) << C.sw << "x" << C.sh << " -> " << C.tw << "x" << C.th;
    }
}

TEST(Draw, PalettedPicturesGoThroughThePalette) {
    struct TCase {
        TPGBitCount b;
        std::vector<uint32_t> values;
    };
    // Nine 1-bit pixels run into a second byte.
    for (const TCase& C : {TCase{pgbc1, {1, 0, 1, 1, 0, 0, 0, 0, 1}},
                           TCase{pgbc4, {15, 1, 0, 7, 3}}, TCase{pgbc8, {200, 3, 0}}}) {
        TPixelGraphic G;
        const int W = int(C.values.size());
        G.SetSize(W, 1, C.b);
        const int N = G.PaletteCapacity();
        G.SetPaletteCount(N);
        for (int i = 0; i < N; ++i) G.SetPaletteEntry(i, RGB(i, 255 - i, 7));
        for (int x = 0; x < W; ++x) G.SetPixel(x, 0, C.values[size_t(x)]);
        TTarget T(W, 2);
        // Both target rows sample the single source row.
        DrawPicture(G, T.surface, TPGRect{0, 0, W, 2});
        for (int x = 0; x < W; ++x) {
            const uint32_t V = C.values[size_t(x)];
            EXPECT_EQ(T.At(x, 0), SurfaceColor(RGB(V, 255 - V, 7))) << int(C.b) << " " << x;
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
    DrawPicture(G, T.surface, TPGRect{0, 0, 2, 1});
    EXPECT_EQ(T.At(1, 0), 0xFF010203u);
}

TEST(Draw, ClippedToTheSurfaceAndNothingForEmptyPictures) {
    TPixelGraphic G;
    Coordinates(G, 4, 4);
    TTarget T(3, 3);
    // The rectangle matches the picture's size, so nothing is scaled: surface (0, 1) shows source
    // (2, 0), and column 2 lies past the exclusive right edge.
    DrawPicture(G, T.surface,
                TPGRect{-2, 1, 2, 5}); // 4 x 4 at (-2, 1): only part is on the surface
    EXPECT_EQ(T.At(0, 0), 0x12345678u);
    EXPECT_EQ(T.At(0, 1), CoordinateColor(2, 0));
    EXPECT_EQ(T.At(1, 2), CoordinateColor(3, 1));
    EXPECT_EQ(T.At(2, 1), 0x12345678u);

    TPixelGraphic E;
    TTarget U(2, 2);
    DrawPicture(E, U.surface, TPGRect{0, 0, 2, 2});
    DrawPicture(G, U.surface, TPGRect{1, 1, 1, 2}); // zero width
    for (uint32_t P : U.pixels) EXPECT_EQ(P, 0x12345678u);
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
    // An unchanged picture yields the same object again.
    EXPECT_EQ(Platform.Of(G), P1);
    G.SetPaletteEntry(3, RGB(1, 2, 3));
    auto P2 = Platform.Of(G);
    EXPECT_NE(P2, P1);
    EXPECT_EQ((*P2)[3], RGB(1, 2, 3));
    // The palette handed out earlier keeps its grey, 3 * 255 / 15 = 51.
    EXPECT_EQ((*P1)[3], RGB(51, 51, 51));
}
