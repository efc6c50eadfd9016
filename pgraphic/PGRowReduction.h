#pragma once

// Rows brought down to the size a picture is shown at while a reader decodes them, so that a
// load for showing in a frame never holds the full-size picture of a reader that writes rows.

#include "PGCopy.h"
#include "PGDecode.h"
#include "PGShow.h"
#include "PGraphic.h"

#include <cstdint>
#include <memory>
#include <vector>

// A reader makes one for its picture once it knows the picture's size and format. When the
// load shows the picture in a frame smaller than it (ShownStoredSize of the full size, in the
// stored orientation), it is active: the reader leaves Picture unsized, decodes each row into
// Row() as the full picture would hold it (Format bits per pixel, the high bits first, 24-bit
// pixels blue, green, red; palette pictures with their palette set on Picture, before or after
// this is made) and hands it over with Put. Rows come top row first or bottom row first, as
// TopDown says, and may leave rows out; rows never handed over count as rows of zeros (palette
// index 0), as unwritten rows of a zeroed picture do. Each row is averaged into one row of sums on
// the spot, with the arithmetic of the area reduction of a full picture (CopyPicture, smPrecise)
// and after the pipeline's gamma correction, so that Finish leaves in Picture the very picture the
// full decode followed by that correction and ReducePicture would (24-bit, the shown size, the
// palette gone, its gamma and background colour as the reduction gives them). Not active, it does
// nothing, and the reader sizes and fills Picture as for any load.
class TRowReduction {
public:
    TRowReduction(const TPGDecodeContext& Context, TPixelGraphic& Picture, int32_t Width,
                  int32_t Height, TPGBitCount Format, bool TopDown);
    // Finishes unless a failure is on its way.
    ~TRowReduction() noexcept(false);
    TRowReduction(const TRowReduction&) = delete;
    TRowReduction& operator=(const TRowReduction&) = delete;

    bool Active() const { return m_active; }
    // The full picture's row: BytesPerRow bytes, cleared before each row.
    uint8_t* Row() { return m_row.data(); }
    size_t RowBytes() const { return m_row.size(); }
    // Row() holds picture row Y (0 = the top one). Rows out of order are passed over.
    void Put(int32_t Y);
    // Writes the rows still open and puts the reduced picture into Picture; once.
    void Finish();

private:
    void Prepare();
    void ReduceAcross(const uint8_t* Row, std::vector<uint32_t>& Across);
    void ReduceDown(int32_t Y, const std::vector<uint32_t>& Across);
    void SkipTo(int32_t Y);
    void Accumulate(const std::vector<uint32_t>& Across, int64_t Weight);
    void Flush(size_t Target);
    int64_t WeightOf(size_t Target, int32_t Y) const;

    TPixelGraphic& m_picture;
    bool m_active = false, m_finished = false, m_prepared = false;
    bool m_topDown = false;
    int32_t m_width = 0, m_height = 0;
    TPGBitCount m_format = pgbc24;
    bool m_correctGamma = false;
    long double m_defaultGamma = DefaultGamma;
    TPGSize m_shown;
    std::vector<TStretchTap> m_columns, m_rows;
    int64_t m_columnDivisor = 1, m_rowDivisor = 1;
    // The output row being summed; m_rows.size() (top first) or -1 (bottom first) past the end.
    int64_t m_current = 0;
    // The source row expected next.
    int32_t m_next = 0;
    std::vector<uint8_t> m_row;
    std::vector<uint32_t> m_across;     // one row reduced across, three channels a pixel
    std::vector<int64_t> m_sums;        // the current output row's sums
    std::vector<uint32_t> m_zeroAcross; // a row of index 0 reduced across
    bool m_zeroCounts = false;
    // Colours of the palette and the gamma correction, taken when the first row comes.
    TColorTable m_colors{};
    uint8_t m_gamma[256] = {};
    bool m_gammaTable = false;
    std::unique_ptr<TPixelGraphic> m_reduced;
};
