#include "PGRowReduction.h"

#include "PGReaders.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Each output pixel of a row the weighted sum of the source pixels it covers, blue, green, red,
// divided as the reduction of the full picture divides each of its rows. Add(I, Weight, Sum)
// adds source pixel I's channels times Weight.
template <class TAdd>
void SumAcross(const std::vector<TStretchTap>& Columns, int64_t Shown, int64_t Divisor,
               std::vector<uint32_t>& Across, TAdd&& Add) {
    for (size_t X = 0; X < Columns.size(); ++X) {
        const TStretchTap& Tap = Columns[X];
        int64_t Sum[3] = {0, 0, 0};
        Add(Tap.I0, Tap.W0, Sum);
        if (Tap.Kind == 2)
            for (int I = Tap.I0 + 1; I < Tap.I1; ++I) Add(I, Shown, Sum);
        if (Tap.Kind != 0) Add(Tap.I1, Tap.W1, Sum);
        for (size_t C = 0; C < 3; ++C) Across[3 * X + C] = uint32_t(Sum[C] / Divisor);
    }
}

void AddColor(TColor Color, int64_t Weight, int64_t (&Sum)[3]) {
    Sum[0] += Weight * GetBValue(Color);
    Sum[1] += Weight * GetGValue(Color);
    Sum[2] += Weight * GetRValue(Color);
}

} // namespace

TRowReduction::TRowReduction(const TPGDecodeContext& Context, TPixelGraphic& Picture, int32_t Width,
                             int32_t Height, TPGBitCount Format, bool TopDown)
    : m_picture(Picture), m_topDown(TopDown), m_width(Width), m_height(Height), m_format(Format) {
    if (!Context.metadata || Context.frameWidth <= 0 || Context.frameHeight <= 0) return;
    if (Width <= 0 || Height <= 0) return;
    m_shown = ShownStoredSize(Width, Height, ShownOrientation(*Context.metadata),
                              Context.frameWidth, Context.frameHeight);
    // The reduction leaves a picture that is not larger either way as it is.
    if (Width <= m_shown.Width && Height <= m_shown.Height) return;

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
    m_reduced->SetSize(m_shown.Width, m_shown.Height, pgbc24);

    m_columnDivisor = StretchDivisor(smPrecise, Width, m_shown.Width);
    m_rowDivisor = StretchDivisor(smPrecise, Height, m_shown.Height);
    m_columns.reserve(size_t(m_shown.Width));
    for (int32_t X = 0; X < m_shown.Width; ++X)
        m_columns.push_back(StretchTap(smPrecise, 0, Width, m_shown.Width, Width, X));
    m_rows.reserve(size_t(m_shown.Height));
    for (int32_t Y = 0; Y < m_shown.Height; ++Y)
        m_rows.push_back(StretchTap(smPrecise, 0, Height, m_shown.Height, Height, Y));
    m_current = TopDown ? 0 : int64_t(m_rows.size()) - 1;
    m_next = TopDown ? 0 : Height - 1;

    m_row.assign(size_t(RowBytes), 0);
    m_across.assign(3 * size_t(m_shown.Width), 0);
    m_sums.assign(3 * size_t(m_shown.Width), 0);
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
    if (m_format != pgbc24) m_colors = ColorTableOf(m_picture);
    m_gammaTable =
        m_correctGamma && GammaCorrectionTable(m_picture.Gamma(), m_defaultGamma, m_gamma);
    if (m_format == pgbc24) return;
    if (m_gammaTable) {
        for (TColor& C : m_colors)
            C = RGB(m_gamma[GetRValue(C)], m_gamma[GetGValue(C)], m_gamma[GetBValue(C)]);
        m_gammaTable = false; // the colours are corrected already
    }
    // A row never handed over is a row of index 0; it counts unless that colour is black.
    m_zeroAcross.assign(m_across.size(), 0);
    SumAcross(m_columns, m_shown.Width, m_columnDivisor, m_zeroAcross,
              [&](int, int64_t Weight, int64_t(&Sum)[3]) { AddColor(m_colors[0], Weight, Sum); });
    m_zeroCounts = (m_colors[0] & 0xFFFFFF) != 0;
}

int64_t TRowReduction::WeightOf(size_t Target, int32_t Y) const {
    const TStretchTap& Tap = m_rows[Target];
    if (Tap.Kind == 0 || Y == Tap.I0) return Tap.W0;
    if (Y == Tap.I1) return Tap.W1;
    return m_shown.Height;
}

void TRowReduction::Accumulate(const std::vector<uint32_t>& Across, int64_t Weight) {
    for (size_t I = 0; I < m_sums.size(); ++I) m_sums[I] += int64_t(Across[I]) * Weight;
}

void TRowReduction::Flush(size_t Target) {
    uint8_t* Out = m_reduced->ScanLine(int32_t(Target));
    for (size_t I = 0; I < m_sums.size(); ++I) {
        Out[I] = static_cast<uint8_t>(m_sums[I] / m_rowDivisor);
        m_sums[I] = 0;
    }
}

// Pixels are taken where they lie, palette indices through the (corrected) colours, 24-bit
// ones through the gamma table when there is one: nothing of the row's size is made.
void TRowReduction::ReduceAcross(const uint8_t* Row, std::vector<uint32_t>& Across) {
    const int64_t Shown = m_shown.Width;
    if (m_format != pgbc24) {
        SumAcross(m_columns, Shown, m_columnDivisor, Across,
                  [&](int I, int64_t Weight, int64_t(&Sum)[3]) {
                      AddColor(m_colors[size_t(PixelIndex(Row, I, m_format))], Weight, Sum);
                  });
    } else if (m_gammaTable) {
        SumAcross(m_columns, Shown, m_columnDivisor, Across,
                  [&](int I, int64_t Weight, int64_t(&Sum)[3]) {
                      const uint8_t* P = Row + 3 * size_t(I);
                      Sum[0] += Weight * m_gamma[P[0]];
                      Sum[1] += Weight * m_gamma[P[1]];
                      Sum[2] += Weight * m_gamma[P[2]];
                  });
    } else {
        SumAcross(m_columns, Shown, m_columnDivisor, Across,
                  [&](int I, int64_t Weight, int64_t(&Sum)[3]) {
                      const uint8_t* P = Row + 3 * size_t(I);
                      Sum[0] += Weight * P[0];
                      Sum[1] += Weight * P[1];
                      Sum[2] += Weight * P[2];
                  });
    }
}

// Source row Y, reduced across, into the output rows it covers: output rows whose source rows
// all lie behind it are done; a row on the border of two output rows goes into both, the one
// it finishes first.
void TRowReduction::ReduceDown(int32_t Y, const std::vector<uint32_t>& Across) {
    const int64_t Count = int64_t(m_rows.size());
    if (m_topDown) {
        while (m_current < Count && m_rows[size_t(m_current)].I1 < Y) Flush(size_t(m_current++));
        if (m_current >= Count) return;
        Accumulate(Across, WeightOf(size_t(m_current), Y));
        if (Y != m_rows[size_t(m_current)].I1) return;
        Flush(size_t(m_current++));
        if (m_current < Count && m_rows[size_t(m_current)].I0 == Y)
            Accumulate(Across, WeightOf(size_t(m_current), Y));
    } else {
        while (m_current >= 0 && m_rows[size_t(m_current)].I0 > Y) Flush(size_t(m_current--));
        if (m_current < 0) return;
        Accumulate(Across, WeightOf(size_t(m_current), Y));
        if (Y != m_rows[size_t(m_current)].I0) return;
        Flush(size_t(m_current--));
        if (m_current >= 0 && m_rows[size_t(m_current)].I1 == Y)
            Accumulate(Across, WeightOf(size_t(m_current), Y));
    }
}

// Rows up to Y (not included) never handed over: rows of zeros, pixels of palette index 0.
// Black adds nothing to the sums.
void TRowReduction::SkipTo(int32_t Y) {
    const int32_t Step = m_topDown ? 1 : -1;
    for (; m_next != Y; m_next += Step)
        if (m_zeroCounts) ReduceDown(m_next, m_zeroAcross);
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
    ReduceAcross(m_row.data(), m_across);
    std::memset(m_row.data(), 0, m_row.size());
    ReduceDown(Y, m_across);
    m_next = m_topDown ? Y + 1 : Y - 1;
}

void TRowReduction::Finish() {
    if (!m_active || m_finished) return;
    m_finished = true;
    Prepare();
    SkipTo(m_topDown ? m_height : -1);
    const int64_t Count = int64_t(m_rows.size());
    if (m_topDown)
        while (m_current < Count) Flush(size_t(m_current++));
    else
        while (m_current >= 0) Flush(size_t(m_current--));

    // As the reduction of the full picture leaves it: the gamma the correction gave it, the
    // background colour it had in its own format, nothing else of it.
    m_picture.SetSize(0, 0, m_format);
    const bool Corrected =
        m_correctGamma && GammaCorrectionTable(m_picture.Gamma(), m_defaultGamma, m_gamma);
    m_reduced->SetGamma(Corrected ? m_defaultGamma : m_picture.Gamma());
    m_reduced->SetBackGroundColor(ShownBackgroundColor(m_picture));
    m_picture.SetSize(0, 0, pgbc24);
    m_picture.Assign(m_reduced.get());
    m_reduced.reset();
}
