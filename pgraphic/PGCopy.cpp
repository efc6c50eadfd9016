/*
 * Copies a rectangle of one picture into another, scaled or not, converting colours to the
 * target's format on the way. Scaling works per axis: a tap names the source pixels that make one
 * target pixel and their weights, and the weighted sums are divided by the horizontal divisor,
 * then the vertical one, so tap and divisor must come from the same mode and sizes. Pixels pass
 * through a reader and a writer that may dither, which needs its row call before the pixels and
 * odd target rows delivered right to left. An unscaled copy between two 24-bit pictures bypasses
 * both and moves bytes.
 */
#include "PGCopy.h"

#include "PGColorReduction.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Direct takes one source pixel, Interpolate blends the two whose centres surround the target
// pixel's centre, and Area weighs source pixels by how much of the target pixel they cover.
enum class TAxisCase { Direct, Interpolate, Area };

// Decided per axis, so one axis may shrink while the other grows. smMedium and smPrecise swap the
// two methods: going from 100 to 50 is Interpolate under smMedium and Area under smPrecise.
TAxisCase AxisCase(TStretchMode Mode, int S, int T) {
    if (Mode == smFast || S == T) return TAxisCase::Direct;
    const bool Shrinking = S > T;
    if (Mode == smMedium) return Shrinking ? TAxisCase::Interpolate : TAxisCase::Area;
    return Shrinking ? TAxisCase::Area : TAxisCase::Interpolate;
}

// Reads source pixels as colours, whatever the source's format.
class TColorReader {
public:
    explicit TColorReader(const TPixelGraphic& Source)
        : m_source(Source), m_bits(Source.BitCount()) {
        // The palette is read once here; a change to it during the reader's life is not seen.
        if (m_bits != pgbc24) m_table = ColorTableOf(Source);
    }

    const uint8_t* Row(int Y) const { return m_source.ScanLine(Y); }

    // Adds the pixel's channels times Weight to Sum (red, green, blue).
    void Add(const uint8_t* Row, int X, int64_t Weight, int64_t (&Sum)[3]) const {
        if (m_bits == pgbc24) {
            // 24-bit pixels lie in memory as blue, green, red, while Sum runs red, green, blue.
            const uint8_t* P = Row + 3 * X;
            Sum[0] += Weight * P[2];
            Sum[1] += Weight * P[1];
            Sum[2] += Weight * P[0];
        } else {
            // The table's 256 entries cover whatever index PixelIndex can return, so no range
            // check is needed.
            const TColor C = m_table[PixelIndex(Row, X, m_bits)];
            Sum[0] += Weight * GetRValue(C);
            Sum[1] += Weight * GetGValue(C);
            Sum[2] += Weight * GetBValue(C);
        }
    }

    void Get(const uint8_t* Row, int X, uint8_t& R, uint8_t& G, uint8_t& B) const {
        if (m_bits == pgbc24) {
            const uint8_t* P = Row + 3 * X;
            R = P[2], G = P[1], B = P[0];
        } else {
            const TColor C = m_table[PixelIndex(Row, X, m_bits)];
            R = GetRValue(C), G = GetGValue(C), B = GetBValue(C);
        }
    }

private:
    const TPixelGraphic& m_source;
    TPGBitCount m_bits;
    TColorTable m_table{};
};

// Stores colours into the target: 24-bit directly, palette pictures dithered or nearest.
class TColorWriter {
public:
    TColorWriter(TPixelGraphic& Target, const TPGReductionOptions& Options)
        : m_target(Target), m_trueColor(Target.BitCount() == pgbc24) {
        // The ditherer exists only for a palette target with dithering on; NextRow and Put test
        // for its presence instead of consulting the options again.
        if (!m_trueColor && Options.dither) m_ditherer.emplace(Target, Options);
    }

    void NextRow() {
        if (m_ditherer) m_ditherer->NextRow();
    }

    // With a ditherer, the order of calls matters, because errors pass on to pixels not yet
    // written; the other two branches accept any order.
    void Put(int X, int Y, uint8_t R, uint8_t G, uint8_t B) {
        if (m_trueColor) {
            uint8_t* P = m_target.ScanLine(Y) + 3 * X;
            P[0] = B, P[1] = G, P[2] = R;
        } else if (m_ditherer) {
            m_ditherer->Pixel(X, Y, R, G, B);
        } else {
            m_target.SetPixelColor(X, Y, RGB(R, G, B));
        }
    }

private:
    TPixelGraphic& m_target;
    bool m_trueColor;
    std::optional<TDitherer> m_ditherer;
};

} // namespace

bool ProgressAborted(const TPGProgressHandlers& Progress, TNotifier* Notifier, int Step, int Max) {
    // Starts false, so that a missing handler, or one that leaves it alone, lets the work go on.
    bool Abort = false;
    if (Progress.step) Progress.step(Notifier, Step, Max, Abort);
    return Abort;
}

TColorTable ColorTableOf(const TPixelGraphic& Picture) {
    TColorTable Table{};
    const int N = std::min(Picture.PaletteCount(), 256);
    // Entry 0 is fetched only if the palette has entries. With 3 colours in a 4-bit picture,
    // indices 3 to 15 all show entry 0.
    const TColor First = N > 0 ? Picture.GetPaletteEntry(0) : 0;
    for (int I = 0; I < 256; ++I) Table[I] = I < N ? Picture.GetPaletteEntry(I) : First;
    return Table;
}

// Equals the sum of a tap's weights on the axis, so the quotient is a weighted average and stays
// within 0..255.
int StretchDivisor(TStretchMode Mode, int S, int T) {
    switch (AxisCase(Mode, S, T)) {
    case TAxisCase::Interpolate:
        return 2 * T;
    case TAxisCase::Area:
        return S;
    default:
        return 1;
    }
}

TStretchTap StretchTap(TStretchMode Mode, int SrcStart, int S, int T, int SrcLimit, int U) {
    TStretchTap Tap;
    // Products of sizes are taken in 64 bits; the results are source positions again.
    const int64_t S64 = S, T64 = T, U64 = U;
    if (Mode == smFast) {
        // Rounds down: S = 10, T = 4, U = 3 gives 30 / 4 = 7.
        Tap.i0 = Tap.i1 = SrcStart + static_cast<int>(S64 * U64 / T64);
    } else if (S == T) {
        Tap.i0 = Tap.i1 = SrcStart + U;
    } else if (AxisCase(Mode, S, T) == TAxisCase::Interpolate) {
        const int64_t C = S64 * (2 * U64 + 1); // twice the pixel's centre in source units, times T
        // The neighbours on either side of the centre. S = 2, T = 4, U = 1 gives C = 6, X0 = 0, X1
        // = 1 and weights 6 and 2, which add up to 2 * T = 8. At the left edge C - T64 can be
        // negative, but division truncates towards zero, so X0 is 0 and not -1.
        const int64_t X0 = (C - T64) / (2 * T64), X1 = (C + T64) / (2 * T64);
        Tap.i0 = SrcStart + static_cast<int>(X0);
        Tap.i1 = SrcStart + static_cast<int>(X1);
        Tap.kind = 1;
        Tap.w0 = static_cast<int>(3 * T64 + 2 * T64 * X0 - C);
        Tap.w1 = static_cast<int>(T64 + C - 2 * T64 * X1);
        // The centre falls exactly on a source pixel's centre, or both neighbours are the same
        // pixel: that pixel takes the full weight 2 * T, since the divisor expects this sum.
        if (C == T64 + 2 * T64 * X0 || X0 == X1) {
            Tap.kind = 0;
            Tap.w0 = static_cast<int>(2 * T64);
        }
        if (S < T) {
            // an enlarged pair that straddles the source's edge takes the edge pixel
            const bool In0 = Tap.i0 >= 0 && Tap.i0 < SrcLimit;
            const bool In1 = Tap.i1 >= 0 && Tap.i1 < SrcLimit;
            // S = 2, T = 4, U = 3 gives the pair 1 and 2; with SrcLimit 2 both become pixel 1, and
            // the weights 6 and 2 land on it together. Unclamped, the tap would be invalid and the
            // target pixel left unwritten. A pair wholly outside stays invalid.
            if (In0 != In1) {
                Tap.i0 = std::clamp(Tap.i0, 0, SrcLimit - 1);
                Tap.i1 = std::clamp(Tap.i1, 0, SrcLimit - 1);
            }
        }
    } else {
        // Measured in units where a source pixel is T wide and a target pixel S wide. S = 5, T =
        // 2, U = 0 covers pixels 0 to 2 with weights 2, 2 and 1, the middle one being T; they add
        // up to S.
        const int64_t X0 = S64 * U64 / T64;
        int64_t X1 = S64 * (U64 + 1) / T64;
        // A target pixel ending exactly on a source boundary does not touch the next pixel: S = 4,
        // T = 2, U = 0 ends at 2, so the last pixel is 1.
        if (S64 * (U64 + 1) % T64 == 0) --X1;
        Tap.i0 = SrcStart + static_cast<int>(X0);
        Tap.i1 = SrcStart + static_cast<int>(X1);
        Tap.w0 = static_cast<int>(T64 * (X0 + 1) - S64 * U64);
        Tap.w1 = static_cast<int>(S64 * (U64 + 1) - T64 * X1);
        // The target pixel lies inside one source pixel, which takes the whole weight S; the w0
        // computed above would reach past the target pixel's end.
        if (X0 == X1) {
            Tap.w0 = S;
            Tap.kind = 0;
        } else {
            Tap.kind = X1 - X0 == 1 ? 1 : 2;
        }
    }
    // One end outside the source invalidates the whole tap, and the stretch then leaves that
    // target pixel as it was.
    Tap.valid = Tap.i0 >= 0 && Tap.i0 < SrcLimit && Tap.i1 >= 0 && Tap.i1 < SrcLimit;
    return Tap;
}

void CopyPicture(TPixelGraphic& Target, const TPixelGraphic& Source,
                 const TPGReductionOptions& Options, const TPGProgressHandlers& Progress) {
    StretchPictureRect(Target, Source, 0, 0, Source.Width(), Source.Height(), 0, 0, Target.Width(),
                       Target.Height(), Options, Progress);
}

void StretchPictureRect(TPixelGraphic& Target, const TPixelGraphic& Source, int SrcLeft, int SrcTop,
                        int SrcWidth, int SrcHeight, int DestLeft, int DestTop, int DestWidth,
                        int DestHeight, const TPGReductionOptions& Options,
                        const TPGProgressHandlers& Progress) {
    if (SrcWidth == DestWidth && SrcHeight == DestHeight) {
        CopyPictureRect(Target, Source, SrcLeft, SrcTop, DestLeft, DestTop, DestWidth, DestHeight,
                        Options, Progress);
        return;
    }
    if (Target.Width() < 1 || Source.Width() < 1 || Target.Height() < 1 || Source.Height() < 1 ||
        Target.Empty() || Source.Empty())
        return;
    // The tap arithmetic divides by both rectangles' sizes.
    if (SrcWidth < 1 || SrcHeight < 1 || DestWidth < 1 || DestHeight < 1) return;

    const int64_t FirstX = std::max(DestLeft, 0);
    // Summed in 64 bits, as DestLeft + DestWidth may exceed an int.
    const int64_t LastX = std::min<int64_t>(int64_t(DestLeft) + DestWidth - 1, Target.Width() - 1);
    const int64_t FirstY = std::max(DestTop, 0);
    const int64_t LastY = std::min<int64_t>(int64_t(DestTop) + DestHeight - 1, Target.Height() - 1);

    TColorWriter Writer(Target, Options);
    const TStretchMode Mode = Options.stretchMode;
    const int64_t Dh = StretchDivisor(Mode, SrcWidth, DestWidth);
    const int64_t Dv = StretchDivisor(Mode, SrcHeight, DestHeight);
    std::vector<TStretchTap> Columns;
    if (FirstX <= LastX) {
        Columns.reserve(LastX - FirstX + 1);
        // Column taps are the same for all rows, so they are computed once. Offsets count from
        // DestLeft, not from the clipped start: with DestLeft = -3, target column 0 has offset 3.
        for (int64_t X = FirstX; X <= LastX; ++X)
            Columns.push_back(StretchTap(Mode, SrcLeft, SrcWidth, DestWidth, Source.Width(),
                                         static_cast<int>(X - DestLeft)));
    }
    const TColorReader Reader(Source);

    if (Progress.start) Progress.start(&Target);
    for (int64_t Y64 = FirstY; Y64 <= LastY; ++Y64) {
        const int Y = static_cast<int>(Y64);
        Writer.NextRow();
        const TStretchTap Row = StretchTap(Mode, SrcTop, SrcHeight, DestHeight, Source.Height(),
                                           static_cast<int>(Y - DestTop));
        if (Row.valid) {
            const int Count = static_cast<int>(LastX - FirstX + 1);
            // The direction follows the row's number in the target, not its distance from FirstY,
            // as TDitherer expects.
            const bool Backwards = Y & 1;
            for (int N = 0; N < Count; ++N) {
                const int Col = Backwards ? Count - 1 - N : N;
                const TStretchTap& Tap = Columns[Col];
                if (!Tap.valid) continue;
                int64_t Total[3] = {0, 0, 0};
                auto AddRow = [&](int SrcY, int64_t WeightY) {
                    const uint8_t* Line = Reader.Row(SrcY);
                    int64_t Sum[3] = {0, 0, 0};
                    Reader.Add(Line, Tap.i0, Tap.w0, Sum);
                    if (Tap.kind == 2)
                        for (int I = Tap.i0 + 1; I < Tap.i1; ++I)
                            Reader.Add(Line, I, DestWidth, Sum);
                    if (Tap.kind != 0) Reader.Add(Line, Tap.i1, Tap.w1, Sum);
                    // Dividing each row's sum before weighting it vertically keeps Total at no
                    // more than 255 * Dv, so the final quotient fits a byte. Both divisions round
                    // down.
                    for (int C = 0; C < 3; ++C) Total[C] += Sum[C] / Dh * WeightY;
                };
                AddRow(Row.i0, Row.w0);
                if (Row.kind == 2)
                    for (int I = Row.i0 + 1; I < Row.i1; ++I) AddRow(I, DestHeight);
                if (Row.kind != 0) AddRow(Row.i1, Row.w1);
                Writer.Put(static_cast<int>(FirstX) + Col, Y, static_cast<uint8_t>(Total[0] / Dv),
                           static_cast<uint8_t>(Total[1] / Dv),
                           static_cast<uint8_t>(Total[2] / Dv));
            }
        }
        // Reported after the row is written, so an abort keeps this row; end and Changed still
        // follow.
        if (ProgressAborted(Progress, &Target, static_cast<int>(Y64 - FirstY),
                            static_cast<int>(LastY - FirstY)))
            break;
    }
    if (Progress.end) Progress.end(&Target);
    Target.Changed();
}

void CopyPictureRect(TPixelGraphic& Target, const TPixelGraphic& Source, int SrcLeft, int SrcTop,
                     int DestLeft, int DestTop, int Width, int Height,
                     const TPGReductionOptions& Options, const TPGProgressHandlers& Progress) {
    if (Target.Width() < 1 || Target.Height() < 1 || Source.Width() < 1 || Source.Height() < 1)
        return;
    // Target columns inside the target whose source column lies inside the source.
    const int64_t Shift = int64_t(SrcLeft) - DestLeft;
    // Source column is X + Shift. SrcLeft = -2 and DestLeft = 0 give Shift = -2, so copying starts
    // at target column 2, which reads source column 0.
    const int64_t FirstX = std::max<int64_t>({DestLeft, 0, -Shift});
    const int64_t LastX = std::min<int64_t>(
        {int64_t(DestLeft) + Width - 1, Target.Width() - 1, Source.Width() - 1 - Shift});
    // With no column to copy, Changed still fires, but progress start and end do not.
    if (FirstX > LastX) {
        Target.Changed();
        return;
    }
    const int64_t FirstY = std::max(DestTop, 0);
    const int64_t LastY = std::min<int64_t>(int64_t(DestTop) + Height - 1, Target.Height() - 1);
    const int64_t ShiftY = int64_t(SrcTop) - DestTop;

    TColorWriter Writer(Target, Options);
    const TColorReader Reader(Source);
    if (Progress.start) Progress.start(&Target);
    // This path reports progress start and end only, with no steps and no chance to abort.
    if (Target.BitCount() == pgbc24 && Source.BitCount() == pgbc24) {
        // Row spans are moved as they are; rows copied whole in both pictures lie in one block.
        const int64_t Y0 = std::max(FirstY, -ShiftY);
        const int64_t Y1 = std::min<int64_t>(LastY, Source.Height() - 1 - ShiftY);
        const bool WholeRows = Shift == 0 && FirstX == 0 && LastX == Target.Width() - 1 &&
                               Target.Width() == Source.Width();
        // The block starts at the address of the last row, Y1, because rows are stored bottom-up
        // and that row has the lowest address.
        if (Y0 <= Y1 && WholeRows)
            std::memmove(Target.ScanLine(static_cast<int>(Y1)),
                         Source.ScanLine(static_cast<int>(Y1 + ShiftY)),
                         static_cast<size_t>(Y1 - Y0 + 1) *
                             static_cast<size_t>(Target.BytesPerRow()));
        else
            for (int64_t Y = Y0; Y <= Y1; ++Y)
                std::memmove(Target.ScanLine(static_cast<int>(Y)) + 3 * FirstX,
                             Source.ScanLine(static_cast<int>(Y + ShiftY)) + 3 * (FirstX + Shift),
                             3 * (LastX - FirstX + 1));
    } else {
        for (int64_t Y = FirstY; Y <= LastY; ++Y) {
            const int64_t SrcY = Y + ShiftY;
            // Rows without a source row are skipped before NextRow and report no step, so step
            // numbers may begin above 0.
            if (SrcY < 0 || SrcY >= Source.Height()) continue;
            const uint8_t* From = Reader.Row(static_cast<int>(SrcY));
            Writer.NextRow();
            const bool Backwards = Y & 1;
            for (int64_t N = FirstX; N <= LastX; ++N) {
                // Odd rows run from LastX down to FirstX, the order the ditherer needs.
                const int64_t X = Backwards ? LastX - (N - FirstX) : N;
                uint8_t R, G, B;
                Reader.Get(From, static_cast<int>(X + Shift), R, G, B);
                Writer.Put(static_cast<int>(X), static_cast<int>(Y), R, G, B);
            }
            if (ProgressAborted(Progress, &Target, static_cast<int>(Y - FirstY),
                                static_cast<int>(LastY - FirstY)))
                break;
        }
    }
    if (Progress.end) Progress.end(&Target);
    Target.Changed();
}
