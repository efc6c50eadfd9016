#pragma once

// Which way a photo is to be turned before it is shown: the orientation of its EXIF block, and
// the turning itself.

#include "PGStream.h"
#include "PGraphic.h"

#include <cstdint>
#include <vector>

// The Orientation tag (274) of IFD0 of Exif, a TIFF structure that begins with its byte-order
// mark ("II" or "MM"; no "Exif\0\0" prefix): 1-8, or 0 when there is none or it cannot be
// trusted (not a SHORT of count 1, a value outside 1-8, a cut block, an offset outside it, an
// IFD declaring more entries than the block holds). Never fails.
int32_t ExifOrientation(const std::vector<uint8_t>& Exif);
// The same for a TIFF structure of Size bytes at Base in Stream (a TIFF file's own IFD0); the
// stream's position is left anywhere.
int32_t ExifOrientation(TStream& Stream, int64_t Base, int64_t Size);

// Turns Picture into the way orientation Orientation (1-8) asks for it to be shown: 2 mirrored,
// 3 half a turn, 4 flipped, 5 transposed, 6 a quarter turn clockwise, 7 transversed, 8 a quarter
// turn anticlockwise. 1 and anything else leave it as it is. Any bit count; the palette stays.
void TurnPicture(TPixelGraphic& Picture, int32_t Orientation);

// Whether orientation Orientation swaps width and height (5-8).
constexpr bool OrientationSwapsSides(int32_t Orientation) {
    return Orientation >= 5 && Orientation <= 8;
}
