#pragma once

// The steps of a load for showing (TPGShowOptions): what the shown picture's size will be, how
// small a reader may decode, and the reduction, turning and colour conversion after the reader.

#include "PGDecode.h"
#include "PGFit.h"
#include "PGraphic.h"

#include <cstdint>

// The orientation the picture is to be turned by: 1 when its decoder turned it already, else
// its EXIF block's, else the one its container states, else 1.
int32_t ShownOrientation(const TPGPictureMetadata& Metadata);

struct TPGSize {
    int32_t width = 0, height = 0;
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
