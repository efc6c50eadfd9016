#include "PGShow.h"

#include "PGColorProfile.h"
#include "PGCopy.h"
#include "PGOrientation.h"

#include <algorithm>
#include <bit>
#include <cstring>

int32_t ShownOrientation(const TPGPictureMetadata& Metadata) {
    if (Metadata.orientationApplied) return 1;
    if (const int32_t FromExif = ExifOrientation(Metadata.exif)) return FromExif;
    if (Metadata.orientation >= 1 && Metadata.orientation <= 8) return Metadata.orientation;
    return 1;
}

TPGSize ShownStoredSize(int32_t StoredWidth, int32_t StoredHeight, int32_t Orientation,
                        int32_t FrameWidth, int32_t FrameHeight) {
    const bool Swap = OrientationSwapsSides(Orientation);
    const int32_t W = Swap ? StoredHeight : StoredWidth, H = Swap ? StoredWidth : StoredHeight;
    TPGSize Shown{W, H};
    if (FrameWidth > 0 && FrameHeight > 0) {
        const TPGFitRect R = FitPicture(W, H, FrameWidth, FrameHeight, sShrinkKAR, true);
        Shown = {std::max(R.Width, 1), std::max(R.Height, 1)};
    }
    return Swap ? TPGSize{Shown.Height, Shown.Width} : Shown;
}

TPGSize ShownSizeFor(const TPGDecodeContext& Context, int32_t StoredWidth, int32_t StoredHeight) {
    if (!Context.metadata || Context.frameWidth <= 0 || Context.frameHeight <= 0)
        return {StoredWidth, StoredHeight};
    return ShownStoredSize(StoredWidth, StoredHeight, ShownOrientation(*Context.metadata),
                           Context.frameWidth, Context.frameHeight);
}

TPGSize DecodeSizeFor(const TPGDecodeContext& Context, int32_t StoredWidth, int32_t StoredHeight) {
    if (!Context.metadata || Context.frameWidth <= 0 || Context.frameHeight <= 0)
        return {StoredWidth, StoredHeight};
    const TPGSize Shown = ShownSizeFor(Context, StoredWidth, StoredHeight);
    return {std::min<int32_t>(StoredWidth, static_cast<int32_t>(std::min<int64_t>(
                                               int64_t(2) * Shown.Width, INT32_MAX))),
            std::min<int32_t>(StoredHeight, static_cast<int32_t>(std::min<int64_t>(
                                                int64_t(2) * Shown.Height, INT32_MAX)))};
}

TColor ShownBackgroundColor(const TPixelGraphic& Picture) {
    if (Picture.BitCount() != pgbc24 &&
        Picture.BackGroundColor() >= uint32_t(Picture.PaletteCount()))
        return Picture.BackGroundColor();
    return Picture.BackGroundColorAsColor();
}

void ReducePicture(TPixelGraphic& Picture, int32_t Width, int32_t Height) {
    if (Picture.Empty() || Width < 1 || Height < 1) return;
    if (Picture.Width() <= Width && Picture.Height() <= Height) return;
    if (Picture.Width() == Width && Picture.Height() == Height) return;
    TPixelGraphic Reduced;
    const int32_t SourceWidth = Picture.Width(), SourceHeight = Picture.Height();
    const TPGBitCount Bits = Picture.BitCount();
    if (TAreaReduction::Fits(SourceWidth, SourceHeight, Width, Height) &&
        (Bits == pgbc24 || Bits == pgbc8)) {
        TAreaReduction Reduction(Reduced, SourceWidth, SourceHeight, Width, Height);
        std::vector<uint8_t> Colors(Bits == pgbc8 ? size_t(SourceWidth) * 3 : 0);
        const TColorTable Table = Bits == pgbc8 ? ColorTableOf(Picture) : TColorTable{};
        for (int32_t Y = 0; Y < SourceHeight; ++Y) {
            const uint8_t* Row = Picture.ScanLine(Y);
            if (Bits == pgbc8) {
                for (int32_t X = 0; X < SourceWidth; ++X) {
                    const TColor C = Table[Row[X]];
                    Colors[3 * size_t(X)] = GetBValue(C);
                    Colors[3 * size_t(X) + 1] = GetGValue(C);
                    Colors[3 * size_t(X) + 2] = GetRValue(C);
                }
                Row = Colors.data();
            }
            Reduction.AddRow(Row);
        }
        Reduction.Finish();
    } else {
        Reduced.SetSize(Width, Height, pgbc24);
        TPGReductionOptions Area;
        Area.stretchMode = smPrecise; // shrinking: each pixel the average of the area it covers
        Area.dither = false;
        CopyPicture(Reduced, Picture, Area);
    }
    Reduced.SetGamma(Picture.Gamma());
    Reduced.SetBackGroundColor(ShownBackgroundColor(Picture));
    // The full-size pixels go before the copy takes their place.
    Picture.SetSize(0, 0, pgbc24);
    Picture.Assign(&Reduced);
}

TPGShownSize ShowPicture(TPixelGraphic& Picture, const TPGPictureMetadata& Metadata,
                         const TPGShowOptions& Show) {
    if (Picture.Empty()) return {};
    const int32_t Orientation = ShownOrientation(Metadata);
    const bool Noted = Metadata.fullWidth > 0 && Metadata.fullHeight > 0;
    const int32_t FullWidth = Noted ? Metadata.fullWidth : Picture.Width();
    const int32_t FullHeight = Noted ? Metadata.fullHeight : Picture.Height();
    if (Show.frameWidth > 0 && Show.frameHeight > 0) {
        const TPGSize Shown =
            ShownStoredSize(FullWidth, FullHeight, Orientation, Show.frameWidth, Show.frameHeight);
        ReducePicture(Picture, Shown.Width, Shown.Height);
    }
    TurnPicture(Picture, Orientation);
    ConvertToSRGB(Picture, Metadata.iccProfile);
    return OrientationSwapsSides(Orientation) ? TPGShownSize{FullHeight, FullWidth}
                                              : TPGShownSize{FullWidth, FullHeight};
}

bool TAreaReduction::Fits(int32_t SourceWidth, int32_t SourceHeight, int32_t Width,
                          int32_t Height) {
    // A sum of one row's or one column's weighted samples is below 255 times the source size;
    // that size below 2^23 keeps its product with the division's factor within 64 bits.
    constexpr int32_t Largest = (int32_t(1) << 23) - 1;
    return Width >= 1 && Height >= 1 && Width <= SourceWidth && Height <= SourceHeight &&
           SourceWidth <= Largest && SourceHeight <= Largest;
}

void TAreaReduction::TDivision::Set(uint64_t D, int Bits) {
    // With L = ceil(log2 D) and the factor floor(2^(Bits+L) / D) + 1, the product's top bits
    // are the quotient for every X below 2^Bits (the factor times D lies in
    // (2^(Bits+L), 2^(Bits+L) + 2^L]).
    const int L = D > 1 ? std::bit_width(D - 1) : 0;
    shift = Bits + L;
    factor = (uint64_t(1) << shift) / D + 1;
}

TAreaReduction::TTap TAreaReduction::Tap(int32_t Source, int32_t Target, int32_t U) {
    // As the precise stretch's area tap: the target pixel U covers source pixels S*U/T to
    // S*(U+1)/T, in units of 1/T of a source pixel; a size kept is copied pixel for pixel.
    if (Source == Target) return {U, U, 1, 1, 1};
    const int64_t S = Source, T = Target;
    const int64_t X0 = S * U / T;
    int64_t X1 = S * (U + 1) / T;
    if (S * (U + 1) % T == 0) --X1;
    if (X0 == X1) return {int32_t(X0), int32_t(X0), uint32_t(S), 0, 0};
    return {int32_t(X0), int32_t(X1), uint32_t(T * (X0 + 1) - S * U),
            uint32_t(S * (U + 1) - T * X1), uint32_t(T)};
}

TAreaReduction::TAreaReduction(TPixelGraphic& Target, int32_t SourceWidth, int32_t SourceHeight,
                               int32_t Width, int32_t Height)
    : m_target(Target), m_sourceWidth(SourceWidth), m_sourceHeight(SourceHeight), m_width(Width),
      m_height(Height) {
    m_target.SetSize(Width, Height, pgbc24);
    m_columns.reserve(size_t(Width));
    for (int32_t U = 0; U < Width; ++U) m_columns.push_back(Tap(SourceWidth, Width, U));
    const auto SumBits = [](int32_t Size) { return std::bit_width(uint64_t(255) * Size); };
    m_columnDivision.Set(SourceWidth == Width ? 1 : uint64_t(SourceWidth), SumBits(SourceWidth));
    m_rowDivision.Set(SourceHeight == Height ? 1 : uint64_t(SourceHeight), SumBits(SourceHeight));
    m_row.assign(size_t(Width) * 3, 0);
    m_sums.assign(size_t(Width) * 3, 0);
    m_next.assign(size_t(Width) * 3, 0);
    m_rowTap = Tap(SourceHeight, Height, 0);
    m_nextRowTap =
        Height > 1 ? Tap(SourceHeight, Height, 1) : TTap{SourceHeight, SourceHeight, 0, 0, 0};
}

void TAreaReduction::AddRow(const uint8_t* Row) {
    if (m_targetY >= m_height) return;
    // Locals, so that the stores through the row pointers do not make the compiler read the
    // members again for every pixel.
    const TDivision Across = m_columnDivision, Down = m_rowDivision;
    const size_t Count = m_row.size();
    // Across: each target column's weighted sum of its source pixels, divided.
    uint32_t* Out = m_row.data();
    for (const TTap& C : m_columns) {
        const uint8_t* P = Row + 3 * size_t(C.first);
        uint32_t Sum0 = C.firstWeight * P[0], Sum1 = C.firstWeight * P[1],
                 Sum2 = C.firstWeight * P[2];
        if (C.last > C.first) {
            uint32_t Inner0 = 0, Inner1 = 0, Inner2 = 0;
            const uint8_t* Q = P + 3;
            for (int32_t X = C.first + 1; X < C.last; ++X, Q += 3) {
                Inner0 += Q[0];
                Inner1 += Q[1];
                Inner2 += Q[2];
            }
            Sum0 += C.innerWeight * Inner0 + C.lastWeight * Q[0];
            Sum1 += C.innerWeight * Inner1 + C.lastWeight * Q[1];
            Sum2 += C.innerWeight * Inner2 + C.lastWeight * Q[2];
        }
        Out[0] = uint32_t(Across(Sum0));
        Out[1] = uint32_t(Across(Sum1));
        Out[2] = uint32_t(Across(Sum2));
        Out += 3;
    }
    // Down: the row's weight in the target row it falls in, and in the next one when it
    // straddles both.
    const auto Weight = [](const TTap& T, int32_t Y) {
        return Y == T.first ? T.firstWeight : Y == T.last ? T.lastWeight : T.innerWeight;
    };
    const int32_t Y = m_sourceY++;
    const uint32_t* Reduced = m_row.data();
    uint64_t* Sums = m_sums.data();
    const uint64_t W = Weight(m_rowTap, Y);
    for (size_t I = 0; I < Count; ++I) Sums[I] += W * Reduced[I];
    if (Y >= m_nextRowTap.first && Y <= m_nextRowTap.last) {
        uint64_t* Next = m_next.data();
        const uint64_t WNext = Weight(m_nextRowTap, Y);
        for (size_t I = 0; I < Count; ++I) Next[I] += WNext * Reduced[I];
    }
    if (Y < m_rowTap.last) return;
    uint8_t* Line = m_target.ScanLine(m_targetY);
    for (size_t I = 0; I < Count; ++I) Line[I] = uint8_t(Down(Sums[I]));
    std::swap(m_sums, m_next);
    std::fill(m_next.begin(), m_next.end(), 0);
    ++m_targetY;
    m_rowTap = m_nextRowTap;
    if (m_targetY + 1 < m_height)
        m_nextRowTap = Tap(m_sourceHeight, m_height, m_targetY + 1);
    else
        m_nextRowTap = {m_sourceHeight, m_sourceHeight, 0, 0, 0};
}

void TAreaReduction::Finish() {
    if (m_targetY < m_height) {
        const std::vector<uint8_t> Black(size_t(m_sourceWidth) * 3, 0);
        while (m_targetY < m_height) AddRow(Black.data());
    }
    m_target.Changed();
}
