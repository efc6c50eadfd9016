// Picture-to-picture copies: the taps and weights of the three stretch modes per axis, clipping,
// formats of source and target, progress, abort and the visiting order of dithered rows.

#include "PGCopy.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A 24-bit picture whose pixels carry V as red, 255 - V as green and 7 as blue, so that a mix-up
// of channels shows.
void MakeRow(TPixelGraphic& P, const std::vector<int>& V, bool Vertical) {
    const int N = static_cast<int>(V.size());
    P.SetSize(Vertical ? 1 : N, Vertical ? N : 1, pgbc24);
    for (int I = 0; I < N; ++I)
        P.SetPixelColor(Vertical ? 0 : I, Vertical ? I : 0, RGB(V[I], 255 - V[I], 7));
}

std::vector<int> ReadRow(const TPixelGraphic& P, bool Vertical) {
    std::vector<int> V;
    const int N = Vertical ? P.Height() : P.Width();
    for (int I = 0; I < N; ++I) {
        const TColor C = P.GetPixelColor(Vertical ? 0 : I, Vertical ? I : 0);
        EXPECT_EQ(GetBValue(C), 7);
        // green is the mirror of red, less up to 1 where a division truncates both
        EXPECT_NEAR(GetGValue(C), 255 - GetRValue(C), 1) << "pixel " << I;
        V.push_back(GetRValue(C));
    }
    return V;
}

struct TStretchCase {
    const char* name;
    TStretchMode mode;
    std::vector<int> source;
    int targetSize;
    std::vector<int> expected;
};

const TStretchCase StretchCases[] = {
    // area weights 2 and 2, divisor 4
    {"PreciseShrink4To2", smPrecise, {0, 40, 100, 200}, 2, {20, 150}},
    {"FastShrink4To2TakesPixels0And2", smFast, {0, 40, 100, 200}, 2, {0, 100}},
    {"MediumShrink4To2", smMedium, {0, 40, 100, 200}, 2, {20, 150}},
    // interpolating: weights 3 and 1, then 1 and 3, divisor 4
    {"MediumShrink3To2", smMedium, {0, 40, 100}, 2, {10, 85}},
    // area: weights 2 and 1, then 1 and 2, divisor 3
    {"PreciseShrink3To2", smPrecise, {0, 40, 100}, 2, {13, 80}},
    // area with a whole source pixel in between (weight 2 = target size), divisor 5
    {"PreciseShrink5To2", smPrecise, {0, 40, 100, 200, 250}, 2, {36, 200}},
    // pixel 0 alone, weights 6/2, 2/6 (divisor 8), last pair clamped into the source
    {"PreciseEnlarge2To4", smPrecise, {0, 80}, 4, {0, 20, 60, 80}},
    {"MediumEnlarge2To4", smMedium, {0, 80}, 4, {0, 0, 80, 80}},
    {"FastEnlarge2To4", smFast, {0, 80}, 4, {0, 0, 80, 80}},
    // centres falling on source centres take that pixel alone
    {"PreciseEnlarge3To5", smPrecise, {0, 40, 100}, 5, {0, 16, 40, 76, 100}},
};

void PrintTo(const TStretchCase& C, std::ostream* Out) {
    *Out << C.name;
}

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class StretchAxis : public ::testing::TestWithParam<std::tuple<TStretchCase, bool>> {};

TEST_P(StretchAxis, TapsAndWeights) {
    const auto& [Case, Vertical] = GetParam();
    TPixelGraphic Source, Target;
    MakeRow(Source, Case.source, Vertical);
    Target.SetSize(Vertical ? 1 : Case.targetSize, Vertical ? Case.targetSize : 1, pgbc24);
    CopyPicture(Target, Source, {.stretchMode = Case.mode});
    EXPECT_EQ(ReadRow(Target, Vertical), Case.expected);
}

INSTANTIATE_TEST_SUITE_P(Copy, StretchAxis,
                         ::testing::Combine(::testing::ValuesIn(StretchCases), ::testing::Bool()),
                         [](const auto& Info) {
                             return std::string(std::get<0>(Info.param).name) +
                                    (std::get<1>(Info.param) ? "Vertical" : "Horizontal");
                         });

// Each row is summed and divided by the horizontal divisor before the vertical weights apply.
TEST(Copy, ShrinksOneAxisAndEnlargesTheOther) {
    TPixelGraphic Source, Target;
    Source.SetSize(4, 2, pgbc24);
    const int Rows[2][4] = {{0, 40, 100, 200}, {80, 120, 160, 240}};
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 4; ++X) Source.SetPixelColor(X, Y, RGB(Rows[Y][X], 0, 0));
    Target.SetSize(2, 4, pgbc24);
    CopyPicture(Target, Source);
    const int Expected[4][2] = {{20, 150}, {40, 162}, {80, 187}, {100, 200}};
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 2; ++X)
            EXPECT_EQ(Target.GetPixelColor(X, Y), RGB(Expected[Y][X], 0, 0)) << X << "," << Y;
}

TEST(Copy, StretchedRectangleIsClippedToTheTarget) {
    TPixelGraphic Source, Target;
    MakeRow(Source, {0, 40, 100, 200}, false);
    Target.SetSize(4, 2, pgbc24);
    // two source pixels per target pixel, the first target column lies left of the picture
    StretchPictureRect(Target, Source, 0, 0, 4, 1, -1, 1, 2, 1);
    EXPECT_EQ(Target.GetPixelColor(0, 1), RGB(150, 105, 7));
    for (int X = 1; X < 4; ++X) EXPECT_EQ(Target.GetPixelColor(X, 1), 0u);
    for (int X = 0; X < 4; ++X) EXPECT_EQ(Target.GetPixelColor(X, 0), 0u);
}

TEST(Copy, SameSizeCopiesPixelForPixelInEveryMode) {
    for (TStretchMode Mode : {smFast, smMedium, smPrecise}) {
        TPixelGraphic Source, Target;
        MakeRow(Source, {3, 50, 101, 250}, false);
        Target.SetSize(4, 1, pgbc24);
        CopyPicture(Target, Source, {.stretchMode = Mode});
        EXPECT_EQ(ReadRow(Target, false), (std::vector<int>{3, 50, 101, 250}));
    }
}

TEST(Copy, SameSizeRectangleTakesOnlyColumnsInsideBothPictures) {
    struct {
        int srcLeft, destLeft;
        std::vector<int> expected;
    } Cases[] = {
        {0, 2, {0, 0, 10, 20}},   // runs past the target's right edge
        {-1, 0, {0, 10, 20, 30}}, // starts left of the source
        {2, 0, {30, 40, 0, 0}},   // runs past the source's right edge
        {4, 0, {0, 0, 0, 0}},     // nothing in common
    };
    for (const auto& C : Cases) {
        TPixelGraphic Source, Target;
        MakeRow(Source, {10, 20, 30, 40}, false);
        Target.SetSize(4, 1, pgbc24);
        for (int X = 0; X < 4; ++X) Target.SetPixelColor(X, 0, RGB(0, 255, 7));
        int Changes = 0;
        Target.onChange = [&](TNotifier*) { ++Changes; };
        CopyPictureRect(Target, Source, C.srcLeft, 0, C.destLeft, 0, 4, 1);
        EXPECT_EQ(ReadRow(Target, false), C.expected) << C.srcLeft << " " << C.destLeft;
        EXPECT_EQ(Changes, 1);
    }
}

// Rows whose source row lies outside the source stay as they were, for whole rows (one block)
// and for part rows alike, in 24 bits and through the palette path.
TEST(Copy, SameSizeRectangleTakesOnlyRowsInsideTheSource) {
    for (TPGBitCount Bits : {pgbc24, pgbc8})
        for (int Width : {3, 2})
            for (int SrcTop : {1, -1}) {
                TPixelGraphic Source, Target;
                Source.SetSize(3, 4, pgbc24);
                for (int Y = 0; Y < 4; ++Y)
                    for (int X = 0; X < 3; ++X) Source.SetPixelColor(X, Y, RGB(10 * Y + X, 0, 0));
                Target.SetSize(3, 4, Bits);
                if (Bits == pgbc8) Target.SetPaletteIdent(pGray256);
                Target.SetRGBWeighting(false);
                CopyPictureRect(Target, Source, 0, SrcTop, 0, 0, Width, 4, {.dither = false});
                for (int Y = 0; Y < 4; ++Y)
                    for (int X = 0; X < 3; ++X) {
                        const int SrcY = Y + SrcTop;
                        const bool Copied = X < Width && SrcY >= 0 && SrcY < 4;
                        const int Red = Copied ? 10 * SrcY + X : 0;
                        // a grey palette holds the brightness: red / 3, rounded
                        const TColor Want = Bits == pgbc24
                                                ? RGB(Red, 0, 0)
                                                : RGB((Red + 1) / 3, (Red + 1) / 3, (Red + 1) / 3);
                        EXPECT_EQ(Target.GetPixelColor(X, Y), Want)
                            << int(Bits) << " width " << Width << " top " << SrcTop << " at " << X
                            << "," << Y;
                    }
            }
}

TEST(Copy, PaletteSourcesAreReadThroughTheirPalette) {
    struct {
        TPGBitCount bits;
        int width;
    } Cases[] = {{pgbc1, 9}, {pgbc4, 3}, {pgbc8, 3}};
    for (const auto& C : Cases) {
        TPixelGraphic Source, Target;
        Source.SetSize(C.width, 1, C.bits);
        Source.SetPaletteCount(2);
        Source.SetPaletteEntry(0, RGB(1, 2, 3));
        Source.SetPaletteEntry(1, RGB(200, 100, 50));
        for (int X = 0; X < C.width; ++X) Source.SetPixel(X, 0, X % 2);
        if (C.bits != pgbc1) Source.SetPixel(2, 0, 9); // past the palette: shown as entry 0
        Target.SetSize(C.width, 1, pgbc24);
        CopyPicture(Target, Source);
        for (int X = 0; X < C.width; ++X)
            EXPECT_EQ(Target.GetPixelColor(X, 0), X % 2 ? RGB(200, 100, 50) : RGB(1, 2, 3))
                << "bits " << int(C.bits) << " pixel " << X;
    }
}

TEST(Copy, PaletteTargetWithoutDitherTakesTheNearestEntry) {
    TPixelGraphic Source, Target;
    Source.SetSize(2, 1, pgbc24);
    Source.SetPixelColor(0, 0, RGB(10, 20, 30));
    Source.SetPixelColor(1, 0, RGB(250, 250, 250));
    Target.SetSize(2, 1, pgbc8);
    Target.SetPaletteIdent(pGray256);
    CopyPicture(Target, Source, {.dither = false});
    EXPECT_EQ(Target.GetPixel(0, 0), 18u);
    EXPECT_EQ(Target.GetPixel(1, 0), 250u);
}

struct TEvents {
    std::vector<std::string> log;
    // Logs P's changes, and the progress of a copy into P given the handlers returned.
    TPGProgressHandlers Watch(TPixelGraphic& P, int AbortAt = -1) {
        P.onChange = [this](TNotifier*) { log.push_back("change"); };
        TPGProgressHandlers Progress;
        Progress.start = [this](TNotifier*) { log.push_back("start"); };
        Progress.end = [this](TNotifier*) { log.push_back("end"); };
        Progress.step = [this, &P, AbortAt](TNotifier* Notifier, int Step, int Max, bool& Abort) {
            EXPECT_EQ(Notifier, &P);
            log.push_back(std::to_string(Step) + "/" + std::to_string(Max));
            Abort = Step == AbortAt;
        };
        return Progress;
    }
};

TEST(Copy, ReportsProgressPerTargetRow) {
    TPixelGraphic Source, Target;
    Source.SetSize(4, 2, pgbc24);
    Target.SetSize(2, 3, pgbc24);
    TEvents Events;
    CopyPicture(Target, Source, {}, Events.Watch(Target));
    EXPECT_EQ(Events.log,
              (std::vector<std::string>{"start", "0/2", "1/2", "2/2", "end", "change"}));
}

TEST(Copy, SameSize24BitCopyMovesRowsWithoutProgress) {
    TPixelGraphic Source, Target;
    Source.SetSize(3, 3, pgbc24);
    Target.SetSize(3, 3, pgbc24);
    TEvents Events;
    CopyPicture(Target, Source, {}, Events.Watch(Target));
    EXPECT_EQ(Events.log, (std::vector<std::string>{"start", "end", "change"}));
}

TEST(Copy, AbortLeavesTheRowsNotYetReached) {
    for (bool Scaled : {false, true}) {
        TPixelGraphic Source, Target;
        Source.SetSize(Scaled ? 4 : 2, 4, pgbc24);
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < Source.Width(); ++X) Source.SetPixelColor(X, Y, RGB(255, 255, 255));
        Target.SetSize(2, 4, pgbc8);
        Target.SetPaletteIdent(pGray256);
        TEvents Events;
        CopyPicture(Target, Source, {}, Events.Watch(Target, 1));
        EXPECT_EQ(Events.log, (std::vector<std::string>{"start", "0/3", "1/3", "end", "change"}));
        for (int Y = 0; Y < 4; ++Y)
            for (int X = 0; X < 2; ++X) EXPECT_EQ(Target.GetPixel(X, Y), Y < 2 ? 255u : 0u);
    }
}

TEST(Copy, EmptyPicturesCopyNothing) {
    TPixelGraphic Empty, Picture;
    Picture.SetSize(2, 2, pgbc24);
    int Changes = 0;
    Picture.onChange = [&](TNotifier*) { ++Changes; };
    CopyPicture(Picture, Empty);
    CopyPicture(Empty, Picture);
    StretchPictureRect(Picture, Picture, 0, 0, 0, 2, 0, 0, 2, 2);
    EXPECT_EQ(Changes, 0);
}

// Dithering: the pixel visited first passes 7/16 of its error on to the one visited next.
// Row 0 is black (no error); in row 1 every pixel is 100 on a black-and-white palette, so the
// first one visited stays black and lifts the next to 144, which turns white. Both the same-size
// path and the scaled path (4 -> 2 columns, smFast) visit odd rows from the right.
TEST(Copy, OddRowsAreVisitedRightToLeft) {
    TPixelGraphic Source;
    Source.SetSize(4, 2, pgbc24);
    for (int X = 0; X < 4; ++X) Source.SetPixelColor(X, 1, RGB(100, 100, 100));
    for (bool Scaled : {false, true}) {
        TPixelGraphic Target;
        Target.SetSize(2, 2, pgbc1);
        Target.SetPaletteIdent(pBlackWhite);
        const TPGReductionOptions Fast{.stretchMode = smFast};
        if (Scaled)
            CopyPicture(Target, Source, Fast);
        else
            CopyPictureRect(Target, Source, 0, 0, 0, 0, 2, 2, Fast);
        EXPECT_EQ(Target.GetPixel(0, 0), 0u);
        EXPECT_EQ(Target.GetPixel(1, 0), 0u);
        EXPECT_EQ(Target.GetPixel(1, 1), 0u) << "visited first, scaled " << Scaled;
        EXPECT_EQ(Target.GetPixel(0, 1), 1u) << "visited second, scaled " << Scaled;
    }
}

} // namespace
