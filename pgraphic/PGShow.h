#pragma once

// The steps of a load for showing (TPGShowOptions): what the shown picture's size will be, how
// small a reader may decode, and the reduction, turning and colour conversion after the reader.

#include "PGDecode.h"
#include "PGFit.h"
#include "PGraphic.h"

#include <cstdint>
#include <vector>

// The orientation the picture is to be turned by: 1 when its decoder turned it already, else
// its EXIF block's, else the one its container states, else 1.
int32_t ShownOrientation(const TPGPictureMetadata& Metadata);

struct TPGSize {
    int32_t Width = 0, Height = 0;
    bool operator==(const TPGSize&) const = default;
};

// The size a picture stored as StoredWidth x StoredHeight and turned by Orientation is shown
// at in a FrameWidth x FrameHeight frame (the fit rule on the turned size; the turned size
// itself without a frame), given back in the stored orientation.
TPGSize ShownStoredSize(int32_t StoredWidth, int32_t StoredHeight, int32_t Orientation,
                        int32_t FrameWidth, int32_t FrameHeight);

// The size ShowPicture brings the picture down to, in its stored orientation: the size it is
// shown at in Context's frame, or the full size without a frame or metadata (not reduced).
TPGSize ShownSizeFor(const TPGDecodeContext& Context, int32_t StoredWidth, int32_t StoredHeight);

// The smallest size a reader may decode the picture at, in its stored orientation: twice the
// size it is shown at, so that the area reduction afterwards has pixels to average, but never
// more than the full size. Context.metadata holds what the reader has noted so far (its
// orientation); without a frame or metadata, the full size.
TPGSize DecodeSizeFor(const TPGDecodeContext& Context, int32_t StoredWidth, int32_t StoredHeight);

// The load's last steps for showing, after the reader: the picture is reduced by area averaging
// to the size the frame shows it at (from Metadata's full size, the picture's own when the
// reader noted none), turned by its orientation and converted to sRGB by its profile.
// Gives the shown full size.
TPGShownSize ShowPicture(TPixelGraphic& Picture, const TPGPictureMetadata& Metadata,
                         const TPGShowOptions& Show);

// The background colour of Picture as a colour, for its reduced 24-bit copy. A palette
// picture's background is an index into its palette; one that is none (a colour noted before the
// picture took its palette format) is taken as the colour it is.
TColor ShownBackgroundColor(const TPixelGraphic& Picture);

// Reduces Picture to Width x Height by averaging the area each new pixel covers (a 24-bit
// picture); pictures not larger than that in either direction are left as they are.
void ReducePicture(TPixelGraphic& Picture, int32_t Width, int32_t Height);

// Brings a picture down to a smaller size as its rows arrive, top row first: each new pixel the
// average of the area it covers, in the same integer steps as CopyPicture's precise stretch
// (the rows' sums in the picture's units truncated by the row's divisor, then the columns'),
// so that the result is the same to the bit. It holds two rows of sums, never the picture.
class TAreaReduction {
public:
    // Whether rows of SourceWidth x SourceHeight can be brought down to Width x Height here
    // (neither side larger, and sums that stay within 64 bits); CopyPicture does the rest.
    static bool Fits(int32_t SourceWidth, int32_t SourceHeight, int32_t Width, int32_t Height);

    // Target is sized to Width x Height (24-bit) and filled as the rows come.
    TAreaReduction(TPixelGraphic& Target, int32_t SourceWidth, int32_t SourceHeight, int32_t Width,
                   int32_t Height);
    // The next source row, SourceWidth pixels of blue, green, red.
    void AddRow(const uint8_t* Row);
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

    TPixelGraphic& m_target;
    int32_t m_sourceWidth, m_sourceHeight, m_width, m_height;
    std::vector<TTap> m_columns;
    TDivision m_columnDivision, m_rowDivision;
    std::vector<uint32_t> m_row;          // the current source row reduced across, 3 per column
    std::vector<uint64_t> m_sums, m_next; // the target row being summed and the one after it
    int32_t m_sourceY = 0, m_targetY = 0;
    TTap m_rowTap{}, m_nextRowTap{};
};
