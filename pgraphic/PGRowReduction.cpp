#include "PGRowReduction.h"

#include "PGReaders.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>

namespace {

template <TPGBitCount Format>
void PaletteRowColors(const uint8_t* Row, int32_t Width, const TColorTable& Palette,
                      uint8_t* Colors) {
    for (int32_t X = 0; X < Width; ++X, Colors += 3) {
        const TColor C = Palette[size_t(PixelIndex(Row, X, Format))];
        Colors[0] = GetBValue(C);
        Colors[1] = GetGValue(C);
        Colors[2] = GetRValue(C);
    }
}

} // namespace

void RowColors(const uint8_t* Row, int32_t Width, TPGBitCount Format, const TColorTable& Palette,
               uint8_t* Colors) {
    switch (Format) {
    case pgbc1:
        PaletteRowColors<pgbc1>(Row, Width, Palette, Colors);
        break;
    case pgbc4:
        PaletteRowColors<pgbc4>(Row, Width, Palette, Colors);
        break;
    default:
        PaletteRowColors<pgbc8>(Row, Width, Palette, Colors);
        break;
    }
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
                               int32_t Width, int32_t Height, bool TopDown)
    : m_target(Target), m_sourceWidth(SourceWidth), m_sourceHeight(SourceHeight), m_width(Width),
      m_height(Height), m_topDown(TopDown) {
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

// Each target column's weighted sum of its source pixels, divided.
void TAreaReduction::ReduceAcross(const uint8_t* Row) {
    // A local, so that the stores through the row pointer do not make the compiler read the
    // member again for every pixel.
    const TDivision Across = m_columnDivision;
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
}

// The row's weight in the target row it falls in, and in the next one when it straddles both;
// a target row whose last source row this is is written.
void TAreaReduction::ReduceDown() {
    const TDivision Down = m_rowDivision;
    const size_t Count = m_row.size();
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
    uint8_t* Line = m_target.ScanLine(m_topDown ? m_targetY : m_height - 1 - m_targetY);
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

void TAreaReduction::AddRows(const uint8_t* Row, int64_t Count) {
    if (Count <= 0 || m_targetY >= m_height) return;
    ReduceAcross(Row);
    for (; Count > 0 && m_targetY < m_height; --Count) ReduceDown();
}

void TAreaReduction::Finish() {
    if (m_targetY < m_height) {
        const std::vector<uint8_t> Black(size_t(m_sourceWidth) * 3, 0);
        AddRows(Black.data(), int64_t(m_sourceHeight) - m_sourceY);
    }
    m_target.Changed();
}

TRowReduction::TRowReduction(const TPGDecodeContext& Context, TPixelGraphic& Picture, int32_t Width,
                             int32_t Height, TPGBitCount Format, bool TopDown)
    : m_picture(Picture), m_topDown(TopDown), m_width(Width), m_height(Height), m_format(Format) {
    if (!Context.metadata || Context.frameWidth <= 0 || Context.frameHeight <= 0) return;
    if (Width <= 0 || Height <= 0) return;
    const TPGSize Shown = ShownStoredSize(Width, Height, ShownOrientation(*Context.metadata),
                                          Context.frameWidth, Context.frameHeight);
    // The reduction leaves a picture that is not larger either way as it is.
    if (Width <= Shown.width && Height <= Shown.height) return;
    if (!TAreaReduction::Fits(Width, Height, Shown.width, Shown.height)) return;

    // What the full picture could not be sized at is refused as it would be then, before
    // anything is decoded.
    const int64_t RowBytes = (int64_t(BitCountNum(Format)) * Width + 31) / 32 * 4;
    if (RowBytes * Height > INT32_MAX)
        throw EPixelGraphic(PGLangStr(pgtFailed, "CreateDIBSection"));

    m_active = true;
    m_correctGamma = Context.settings.gammaCorrection;
    m_defaultGamma = Context.settings.defaultGamma;
    Context.metadata->fullWidth = Width;
    Context.metadata->fullHeight = Height;
    // The picture is left empty in its format, its palette kept for the rows to come.
    Picture.SetSize(0, 0, Format);
    m_reduced = std::make_unique<TPixelGraphic>();
    m_reduction.emplace(*m_reduced, Width, Height, Shown.width, Shown.height, TopDown);
    m_next = TopDown ? 0 : Height - 1;
    m_row.assign(size_t(RowBytes), 0);
}

TRowReduction::~TRowReduction() noexcept(false) {
    if (std::uncaught_exceptions()) return;
    Finish();
}

// The colours and the gamma correction the full picture would have been read with: its
// palette as the reader set it, and the pipeline's correction of its palette or pixels.
void TRowReduction::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    if (m_format != pgbc24) m_palette = ColorTableOf(m_picture);
    m_gammaTable =
        m_correctGamma && GammaCorrectionTable(m_picture.Gamma(), m_defaultGamma, m_gamma);
    if (m_format != pgbc24 && m_gammaTable) {
        for (TColor& C : m_palette)
            C = RGB(m_gamma[GetRValue(C)], m_gamma[GetGValue(C)], m_gamma[GetBValue(C)]);
        m_gammaTable = false; // the colours are corrected already
    }
    // A row never handed over is a row of zeros, taken to colours as any other row.
    const std::vector<uint8_t> Zeros(m_row.size(), 0);
    std::vector<uint8_t> ZeroColors;
    const uint8_t* Colors = ColorsOf(Zeros.data(), ZeroColors);
    m_zeroColors.assign(Colors, Colors + 3 * size_t(m_width));
}

const uint8_t* TRowReduction::ColorsOf(const uint8_t* Row, std::vector<uint8_t>& Colors) const {
    if (m_format == pgbc24 && !m_gammaTable) return Row;
    Colors.resize(3 * size_t(m_width));
    if (m_format != pgbc24) {
        RowColors(Row, m_width, m_format, m_palette, Colors.data());
    } else {
        uint8_t* Out = Colors.data();
        for (size_t I = 0; I < Colors.size(); ++I) Out[I] = m_gamma[Row[I]];
    }
    return Colors.data();
}

void TRowReduction::SkipTo(int32_t Y) {
    const int64_t Count = m_topDown ? int64_t(Y) - m_next : int64_t(m_next) - Y;
    m_reduction->AddRows(m_zeroColors.data(), Count);
    m_next = Y;
}

void TRowReduction::Put(int32_t Y) {
    if (!m_active || m_finished) return;
    // Rows out of order are passed over; they count as never handed over.
    if (Y < 0 || Y >= m_height || (m_topDown ? Y < m_next : Y > m_next)) {
        std::memset(m_row.data(), 0, m_row.size());
        return;
    }
    Prepare();
    SkipTo(Y);
    m_reduction->AddRow(ColorsOf(m_row.data(), m_colors));
    std::memset(m_row.data(), 0, m_row.size());
    m_next = m_topDown ? Y + 1 : Y - 1;
}

void TRowReduction::Finish() {
    if (!m_active || m_finished) return;
    m_finished = true;
    Prepare();
    SkipTo(m_topDown ? m_height : -1);
    m_reduction->Finish();

    // As the reduction of the full picture leaves it: the gamma the correction gave it, the
    // background colour it had in its own format, nothing else of it.
    m_picture.SetSize(0, 0, m_format);
    const bool Corrected =
        m_correctGamma && GammaCorrectionTable(m_picture.Gamma(), m_defaultGamma, m_gamma);
    m_reduced->SetGamma(Corrected ? m_defaultGamma : m_picture.Gamma());
    m_reduced->SetBackGroundColor(ShownBackgroundColor(m_picture));
    m_picture.SetSize(0, 0, pgbc24);
    m_picture.Assign(m_reduced.get());
    m_reduction.reset();
    m_reduced.reset();
}
