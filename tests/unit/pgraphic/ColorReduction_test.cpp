// Colour reduction: the error-limit table, error diffusion on colour and grey palettes, and
// palettes fitted by median cut (24-bit sources) and by octree (palette sources).

#include "PGColorReduction.h"
#include "PGCopy.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

const std::vector<TColor> Sys16 = PaletteOfKind(pSys16);

std::vector<TColor> Palette(const TPixelGraphic& P) {
    return P.PaletteEntries();
}

std::vector<TColor> Concat(std::vector<TColor> A, const std::vector<TColor>& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// A one-row 24-bit picture of the given colours.
void MakeRow(TPixelGraphic& P, const std::vector<TColor>& Colors) {
    P.SetSize(static_cast<int>(Colors.size()), 1, pgbc24);
    for (int X = 0; X < P.Width(); ++X) P.SetPixelColor(X, 0, Colors[X]);
}

// A one-row 8-bit picture showing every entry of Colors once, in order.
void MakePaletteRow(TPixelGraphic& P, const std::vector<TColor>& Colors) {
    P.SetSize(static_cast<int>(Colors.size()), 1, pgbc8);
    P.SetPaletteCount(static_cast<int>(Colors.size()));
    for (int I = 0; I < P.Width(); ++I) {
        P.SetPaletteEntry(I, Colors[I]);
        P.SetPixel(I, 0, I);
    }
}

std::vector<uint32_t> Indices(const TPixelGraphic& P) {
    std::vector<uint32_t> V;
    for (int Y = 0; Y < P.Height(); ++Y)
        for (int X = 0; X < P.Width(); ++X) V.push_back(P.GetPixel(X, Y));
    return V;
}

// ---- error limits ----

TEST(DitherLimit, TableShapes) {
    struct {
        uint8_t l;
        bool soft;
        std::vector<std::pair<int, int>> passed; // error -> passed on
    } Cases[] = {
        // the default: unchanged up to 15, halved plus 8 from 16 to 48, cut at 32 beyond
        {32,
         true,
         {{0, 0},
          {15, 15},
          {16, 16},
          {17, 16},
          {20, 18},
          {47, 31},
          {48, 32},
          {49, 32},
          {255, 32},
          {-20, -18},
          {-255, -32}}},
        {32, false, {{31, 31}, {32, 32}, {100, 32}, {-100, -32}}},
        {255, false, {{1, 1}, {100, 100}, {255, 255}, {-255, -255}}},
        {255, true, {{126, 126}, {127, 126}, {254, 190}, {255, 255}}},
        {128, true, {{63, 63}, {64, 64}, {100, 82}, {192, 128}, {200, 128}}},
        {0, true, {{0, 0}, {1, 0}, {100, 0}, {-255, 0}}},
        {0, false, {{1, 0}, {255, 0}}},
    };
    for (const auto& C : Cases) {
        const TDitherLimitTable T = MakeDitherLimitTable(C.l, C.soft);
        for (auto [E, Passed] : C.passed)
            EXPECT_EQ(T[E + 255], Passed)
                << "limit " << int(C.l) << " soft " << C.soft << " e " << E;
    }
}

TEST(DitherLimit, AutoLimitPerPaletteKind) {
    const std::pair<TPaletteIdent, int> Cases[] = {
        {pNone, 32},        {pTrueColor, 32},        {pUnknown, 32},     {pBlackWhite, 255},
        {pSysGray4, 128},   {pSys16, 128},           {pGray4, 128},      {pGray16, 32},
        {pGray236, 3},      {pGray256, 2},           {pSpecial125, 104}, {pSpecial216, 86},
        {pSpecial252, 104}, {pOptimized252Sys16, 0}, {pSource, 0}};
    for (auto [Kind, L] : Cases) EXPECT_EQ(AutoDitherErrorLimit(Kind), L) << int(Kind);
}

// ---- error diffusion ----

// Dithering with error limit Limit (the palette kind's when -1).
TPGReductionOptions Limited(int Limit, bool Soft) {
    TPGReductionOptions Options;
    if (Limit >= 0) {
        Options.ditherErrorLimitAuto = false;
        Options.ditherErrorLimit = static_cast<uint8_t>(Limit);
        Options.ditherErrorLimitSoft = Soft;
    }
    return Options;
}

constexpr TPGReductionOptions NoDither{.dither = false};

TPixelGraphic& Dithered(TPixelGraphic& Target, const TPixelGraphic& Source, TPaletteIdent Kind,
                        const TPGReductionOptions& Options = {}) {
    Target.SetSize(Source.Width(), Source.Height(), pgbc8);
    Target.SetPaletteIdent(Kind);
    CopyPicture(Target, Source, Options);
    return Target;
}

// On black and white the first pixel (100) stays black and hands 7/16 of its error, 44, on:
// the second (90) turns white only when the error passes unlimited.
TEST(Dither, ErrorLimitDecidesWhatIsPassedOn) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(100, 100, 100), RGB(90, 90, 90)});
    struct {
        int limit;
        bool soft;
        std::vector<uint32_t> expected;
    } Cases[] = {
        {-1, false, {0, 1}},  // auto for black and white: 255, soft from 127
        {255, false, {0, 1}}, // unlimited
        {32, false, {0, 0}},  // 44 cut to 32
        {32, true, {0, 0}},   // 44 softened to 30
        {0, false, {0, 0}},   // nothing passed on
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Indices(Dithered(Target, Source, pBlackWhite, Limited(C.limit, C.soft))),
                  C.expected)
            << "limit " << C.limit << " soft " << C.soft;
}

TPixelGraphic& Gradient(TPixelGraphic& P, int W, int H) {
    P.SetSize(W, H, pgbc24);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            P.SetPixelColor(X, Y,
                            RGB(X * 255 / (W - 1), Y * 255 / (H - 1), (X + Y) * 255 / (W + H - 2)));
    return P;
}

TEST(Dither, LimitZeroIsPlainNearestColor) {
    TPixelGraphic Source, Plain, Zero, Auto;
    Gradient(Source, 40, 30);
    Dithered(Plain, Source, pSys16, NoDither);
    EXPECT_EQ(Indices(Dithered(Zero, Source, pSys16, Limited(0, false))), Indices(Plain));
    EXPECT_EQ(Indices(Dithered(Zero, Source, pSys16, Limited(0, true))), Indices(Plain));
    EXPECT_NE(Indices(Dithered(Auto, Source, pSys16)), Indices(Plain));
}

// A 2-entry colour palette: black and RGB(200, 100, 0). RGB(120, 60, 0) takes entry 1 and
// leaves (-80, -40, 0); 7/16 of that is (-35, -18 rounded away from zero), softened to
// (-25, -17) by the default limit 32, which moves RGB(110, 55, 0) to black.
TEST(Dither, ColorPaletteDiffusesEveryChannel) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(120, 60, 0), RGB(110, 55, 0)});
    Target.SetSize(2, 1, pgbc8);
    Target.SetPaletteCount(2);
    Target.SetPaletteEntry(1, RGB(200, 100, 0));
    CopyPicture(Target, Source);
    EXPECT_EQ(Indices(Target), (std::vector<uint32_t>{1, 0}));
    CopyPicture(Target, Source, NoDither);
    EXPECT_EQ(Indices(Target), (std::vector<uint32_t>{1, 1}));
}

// Grey palettes take the pixel's brightness div 3 and diffuse one error in the green slots.
// Pure blue is 87 weighted (29 as grey, error 29 -> +13) but 255 unweighted (85 -> +37):
// only the unweighted error lifts the following grey 100 to white.
TEST(Dither, GreyPaletteUsesBrightnessAndOneError) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(0, 0, 255), RGB(100, 100, 100)});
    EXPECT_EQ(Indices(Dithered(Target, Source, pBlackWhite)), (std::vector<uint32_t>{0, 0}));
    Target.SetRGBWeighting(false);
    CopyPicture(Target, Source);
    EXPECT_EQ(Indices(Target), (std::vector<uint32_t>{0, 1}));
}

// Every grey is exact on pGray256, so no error is left: each pixel is its weighted brightness
// div 3, where the plain nearest-colour mapping rounds (V + 1) div 3.
TEST(Dither, Gray256TakesBrightnessDiv3) {
    TPixelGraphic Source, Target, Plain;
    Gradient(Source, 17, 13);
    Dithered(Target, Source, pGray256);
    Dithered(Plain, Source, pGray256, NoDither);
    int Rounded = 0;
    for (int Y = 0; Y < 13; ++Y)
        for (int X = 0; X < 17; ++X) {
            const int V = TPixelGraphic::Brightness(Source.GetPixelColor(X, Y), true);
            EXPECT_EQ(Target.GetPixel(X, Y), uint32_t(V / 3));
            EXPECT_EQ(Plain.GetPixel(X, Y), uint32_t((V + 1) / 3));
            Rounded += V % 3 == 2;
        }
    EXPECT_GT(Rounded, 0);
}

// Error diffusion keeps a smooth picture's mean colour: what one pixel gets wrong its
// neighbours make up, except for errors clipped at 0 and 255 and those that leave the picture
// at its edges. Bound: every channel's mean within 6 of the source's on pSys16 (whose sixteen
// colours make the clipping lose most) and within 1 on a fitted palette; nearest colour alone
// is off by more than 10 on pSys16.
TEST(Dither, SmoothGradientKeepsItsMeanColor) {
    TPixelGraphic Source, Target;
    Gradient(Source, 96, 64);
    auto Means = [](const TPixelGraphic& P) {
        std::array<double, 3> M{};
        for (int Y = 0; Y < P.Height(); ++Y)
            for (int X = 0; X < P.Width(); ++X) {
                const TColor C = P.GetPixelColor(X, Y);
                M[0] += GetRValue(C), M[1] += GetGValue(C), M[2] += GetBValue(C);
            }
        for (double& V : M) V /= P.Width() * P.Height();
        return M;
    };
    const auto Want = Means(Source);
    auto MaxOff = [&](const TPixelGraphic& P) {
        const auto Got = Means(P);
        double Off = 0;
        for (int C = 0; C < 3; ++C) Off = std::max(Off, std::abs(Got[C] - Want[C]));
        return Off;
    };
    EXPECT_LE(MaxOff(Dithered(Target, Source, pSys16)), 6.0);
    EXPECT_GT(MaxOff(Dithered(Target, Source, pSys16, NoDither)), 10.0);

    TPixelGraphic Fitted;
    Fitted.SetSize(96, 64, pgbc8);
    BuildOptimizedPalette(Fitted, Source, 252, true);
    EXPECT_EQ(Fitted.PaletteIdent(), pUnknown);
    CopyPicture(Fitted, Source);
    EXPECT_LE(MaxOff(Fitted), 1.0);
}

// ---- fitted palettes ----

// The first split cuts the red axis at 15; both halves shrink to single cells, whose centres
// make the palette.
TEST(OptimizedPalette, RedAndBlueGiveTheirCellCenters) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(255, 0, 0), RGB(0, 0, 255)});
    Target.SetSize(2, 1, pgbc8);
    BuildOptimizedPalette(Target, Source, 252, true);
    EXPECT_EQ(Palette(Target), Concat({RGB(4, 2, 252), RGB(252, 2, 4)}, Sys16));
    EXPECT_EQ(Target.PaletteIdent(), pUnknown);
}

TEST(OptimizedPalette, SingleColorGivesOneEntry) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(100, 150, 200), RGB(100, 150, 200), RGB(101, 151, 202)});
    Target.SetSize(1, 1, pgbc8);
    BuildOptimizedPalette(Target, Source, 252, true);
    EXPECT_EQ(Palette(Target), Concat({RGB(100, 150, 204)}, Sys16));
}

// Black and RGB(56, 28, 56) make a box of 8 x 8 x 8 cells, green and yellow a line of 32 cells.
// With three boxes allowed the second split goes by volume, so the line is cut, not the cube.
TEST(OptimizedPalette, LaterSplitsGoByVolume) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 0, 0), RGB(56, 28, 56)});
    Target.SetSize(1, 1, pgbc8);
    BuildOptimizedPalette(Target, Source, 3, false);
    EXPECT_EQ(Palette(Target),
              (std::vector<TColor>{RGB(32, 16, 32), RGB(4, 254, 4), RGB(252, 254, 4)}));
}

TEST(OptimizedPalette, AbortedCountUsesTheRowsCounted) {
    TPixelGraphic Source, Target;
    Source.SetSize(1, 3, pgbc24);
    Source.SetPixelColor(0, 0, RGB(255, 0, 0));
    Source.SetPixelColor(0, 1, RGB(0, 0, 255));
    Target.SetSize(1, 1, pgbc8);
    std::vector<std::pair<int, int>> Steps;
    TPGProgressHandlers Progress;
    Progress.step = [&](TNotifier* Notifier, int Step, int Max, bool& Abort) {
        EXPECT_EQ(Notifier, &Target);
        Steps.emplace_back(Step, Max);
        Abort = Step == 0;
    };
    BuildOptimizedPalette(Target, Source, 252, false, Progress);
    EXPECT_EQ(Steps, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_EQ(Palette(Target), (std::vector<TColor>{RGB(252, 2, 4)}));
}

TEST(OptimizedPalette, NoRoomOrNoPixelsGivesSystemColors) {
    TPixelGraphic Empty, Source, Target;
    MakeRow(Source, {RGB(1, 2, 3)});
    Target.SetSize(1, 1, pgbc8);
    BuildOptimizedPalette(Target, Empty, 252, true);
    EXPECT_EQ(Target.PaletteIdent(), pSys16);
    EXPECT_EQ(Palette(Target), Sys16);
    BuildOptimizedPalette(Target, Source, 10, true);
    EXPECT_EQ(Palette(Target), std::vector<TColor>(Sys16.begin(), Sys16.begin() + 10));
    // a 4-bit picture cannot show more than its 16 entries
    Target.SetSize(1, 1, pgbc4);
    BuildOptimizedPalette(Target, Source, 252, true);
    EXPECT_EQ(Palette(Target), Sys16);
}

struct TOctreeCase {
    const char* name;
    std::vector<TColor> colors; // palette entries, each shown by one pixel
    int maxColors;
    bool addSystemColors;
    std::vector<TColor> expected;
};

std::vector<TColor> Group(int R, int B) {
    return {RGB(R, 0, B), RGB(R, 0, B + 1), RGB(R, 0, B + 2), RGB(R, 0, B + 3)};
}

const TOctreeCase OctreeCases[] = {
    {"LeavesDepthFirstInChildOrder",
     {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 0, 0)},
     252,
     true,
     Concat({RGB(0, 0, 0), RGB(255, 0, 0), RGB(255, 255, 255)}, Sys16)},
    // three colours parting at the root: nothing is listed as reducible, so nothing is merged
    {"NoReducibleNodeStopsReducing",
     {RGB(0, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0)},
     2,
     false,
     {RGB(0, 0, 0), RGB(0, 0, 255), RGB(255, 0, 0)}},
    // both level-6 nodes are listed; the one with the smaller 2R + 3G + B is merged
    {"MergesTheLightestNode", Concat(Group(0, 0), Group(128, 0)), 7, false,
     Concat({RGB(0, 0, 1)}, Group(128, 0))},
    // equal weights (518): the node listed last, at the list's head, is merged
    {"TieGoesToTheListHead", Concat(Group(64, 0), Group(0, 128)), 7, false,
     Concat(Group(64, 0), {RGB(0, 0, 129)})},
    // after the merge the leaf level is 7: the last two colours end in one level-7 leaf
    {"MergeRaisesTheLeafLevel",
     Concat(Group(0, 0), Group(128, 0)),
     5,
     false,
     {RGB(0, 0, 1), RGB(128, 0, 0), RGB(128, 0, 1), RGB(128, 0, 2)}},
};

void PrintTo(const TOctreeCase& C, std::ostream* Out) {
    *Out << C.name;
}

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class Octree : public ::testing::TestWithParam<TOctreeCase> {};

TEST_P(Octree, FitsPaletteSources) {
    const TOctreeCase& C = GetParam();
    TPixelGraphic Source, Target;
    MakePaletteRow(Source, C.colors);
    Target.SetSize(1, 1, pgbc8);
    BuildOptimizedPalette(Target, Source, C.maxColors, C.addSystemColors);
    EXPECT_EQ(Palette(Target), C.expected);
}

INSTANTIATE_TEST_SUITE_P(OptimizedPalette, Octree, ::testing::ValuesIn(OctreeCases),
                         [](const auto& Info) { return std::string(Info.param.name); });

TEST(OptimizedPalette, OctreeIgnoresUnusedEntriesAndReadsLowBitCounts) {
    TPixelGraphic Source, Target;
    Source.SetSize(3, 1, pgbc4);
    Source.SetPaletteIdent(pSys16);
    Source.SetPixel(0, 0, 9);
    Source.SetPixel(1, 0, 12);
    Source.SetPixel(2, 0, 9);
    Target.SetSize(1, 1, pgbc8);
    BuildOptimizedPalette(Target, Source, 252, false);
    EXPECT_EQ(Palette(Target), (std::vector<TColor>{RGB(0, 0, 255), RGB(255, 0, 0)}));
}

TEST(OptimizedPalette, TwoHundredFiftySixColorsFitIn236) {
    TPixelGraphic Source, Target;
    Source.SetSize(16, 16, pgbc8);
    Source.SetPaletteCount(256);
    for (int I = 0; I < 256; ++I) {
        Source.SetPaletteEntry(I, RGB(I, (I * 7) & 255, (I * 13 + 5) & 255));
        Source.SetPixel(I % 16, I / 16, I);
    }
    Target.SetSize(16, 16, pgbc8);
    BuildOptimizedPalette(Target, Source, 252, true);
    const std::vector<TColor> P = Palette(Target);
    ASSERT_GE(P.size(), 17u);
    EXPECT_LE(P.size() - 16, 236u);
    EXPECT_EQ(std::vector<TColor>(P.end() - 16, P.end()), Sys16);
}

TEST(OptimizedPalette, MapsPaletteIndicesOfASameSizeSource) {
    TPixelGraphic Source, Target;
    MakePaletteRow(Source, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 250)});
    Target.SetSize(3, 1, pgbc8);
    Target.SetPaletteCount(3);
    Target.SetPaletteEntry(0, RGB(0, 0, 255));
    Target.SetPaletteEntry(1, RGB(255, 0, 0));
    Target.SetPaletteEntry(2, RGB(0, 255, 0));
    MapPaletteIndicesFrom(Target, Source);
    EXPECT_EQ(Indices(Target), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_TRUE(Target.UseColorCache());
}

} // namespace
