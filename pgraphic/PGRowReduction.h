#pragma once

// Rows brought down to the size a picture is shown at while a reader decodes them, so that a
// load for showing in a frame never holds the full-size picture. TAreaReduction is the
// averaging itself, for every reduction of the library (the JPEG reader's rows, ReducePicture
// and TRowReduction); TRowReduction is what the readers that write rows in their own format
// hand their rows to.

#include "PGCopy.h"
#include "PGDecode.h"
#include "PGShow.h"
#include "PGraphic.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// Brings a picture down to a smaller size as its rows arrive, top row first or bottom row first:
// each new pixel the average of the area it covers, in the same integer steps as CopyPicture's
// precise stretch (the rows' sums in the picture's units truncated by the row's divisor, then
// the columns'), so that the result is the same to the bit. It holds two rows of sums, never the
// picture. The area a pixel covers is the same seen from either end, so rows that come bottom
// first are summed as the rows of the picture upside down, and written from the bottom up.
class TAreaReduction {
public:
    // Whether rows of SourceWidth x SourceHeight can be brought down to Width x Height here
    // (neither side larger, and sums that stay within 64 bits); CopyPicture does the rest.
    static bool Fits(int32_t SourceWidth, int32_t SourceHeight, int32_t Width, int32_t Height);

    // Target is sized to Width x Height (24-bit) and filled as the rows come: top row first, or
    // bottom row first when TopDown is false.
    TAreaReduction(TPixelGraphic& Target, int32_t SourceWidth, int32_t SourceHeight, int32_t Width,
                   int32_t Height, bool TopDown = true);
    // The next source row, SourceWidth pixels of blue, green, red.
    void AddRow(const uint8_t* Row) { AddRows(Row, 1); }
    // The same source row Count times in a row (averaged across once).
    void AddRows(const uint8_t* Row, int64_t Count);
    // Rows that never came count as black, as the readers clear what they do not reach.
    void Finish();

private:
    // floor(X / D) for 0 <= X < 2^Bits by a multiplication and a shift.
    struct TDivision {
        uint64_t factor = 1;
        int shift = 0;
        void Set(uint64_t D, int Bits);
        uint64_t operator()(uint64_t X) const { return (X * factor) >> shift; }
    };
    struct TTap {
        int32_t first, last; // source pixels covered
        uint32_t firstWeight, lastWeight, innerWeight;
    };
    static TTap Tap(int32_t Source, int32_t Target, int32_t U);
    void ReduceAcross(const uint8_t* Row);
    // m_row into the target rows it falls in.
    void ReduceDown();

    TPixelGraphic& m_target;
    int32_t m_sourceWidth, m_sourceHeight, m_width, m_height;
    bool m_topDown;
    std::vector<TTap> m_columns;
    TDivision m_columnDivision, m_rowDivision;
    std::vector<uint32_t> m_row;          // the current source row reduced across, 3 per column
    std::vector<uint64_t> m_sums, m_next; // the target row being summed and the one after it
    // Rows and target rows counted from the end the rows come from.
    int32_t m_sourceY = 0, m_targetY = 0;
    TTap m_rowTap{}, m_nextRowTap{};
};

// A reader makes one for its picture once it knows the picture's size and format. When the
// load shows the picture in a frame smaller than it (ShownStoredSize of the full size, in the
// stored orientation), it is active: the reader leaves Picture unsized, decodes each row into
// Row() as the full picture would hold it (Format bits per pixel, the high bits first, 24-bit
// pixels blue, green, red; palette pictures with their palette set on Picture, before or after
// this is made) and hands it over with Put. Rows come top row first or bottom row first, as
// TopDown says, and may leave rows out; rows never handed over count as rows of zeros (palette
// index 0), as unwritten rows of a zeroed picture do. Each row is taken to blue, green, red after
// the pipeline's gamma correction and handed to a TAreaReduction, so that Finish leaves in
// Picture the very picture the full decode followed by that correction and ReducePicture would
// (24-bit, the shown size, the palette gone, its gamma and background colour as the reduction
// gives them). Not active, it does nothing, and the reader sizes and fills Picture as for any
// load; so it is too for a picture too wide or too high for the reduction's sums, which
// ReducePicture then brings down whole.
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
    // Row as blue, green, red, through the palette or the gamma table.
    const uint8_t* ColorsOf(const uint8_t* Row, std::vector<uint8_t>& Colors) const;
    // Rows up to Y (not included) never handed over.
    void SkipTo(int32_t Y);

    TPixelGraphic& m_picture;
    bool m_active = false, m_finished = false, m_prepared = false;
    bool m_topDown = false;
    int32_t m_width = 0, m_height = 0;
    TPGBitCount m_format = pgbc24;
    bool m_correctGamma = false;
    long double m_defaultGamma = DefaultGamma;
    // The source row expected next.
    int32_t m_next = 0;
    std::vector<uint8_t> m_row;
    std::vector<uint8_t> m_colors;     // a row as blue, green, red, when it needs taking there
    std::vector<uint8_t> m_zeroColors; // a row of zeros as blue, green, red
    // Colours of the palette and the gamma correction, taken when the first row comes.
    TColorTable m_palette{};
    uint8_t m_gamma[256] = {};
    bool m_gammaTable = false;
    std::unique_ptr<TPixelGraphic> m_reduced;
    std::optional<TAreaReduction> m_reduction;
};

// Row's Width palette indices of Format (1, 4 or 8 bits) through Palette as blue, green, red
// into Colors.
void RowColors(const uint8_t* Row, int32_t Width, TPGBitCount Format, const TColorTable& Palette,
               uint8_t* Colors);
