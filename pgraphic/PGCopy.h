#pragma once

// Picture-to-picture copies (TPixelGraphic::CopyFrom, StretchRectFrom, CopyRectFrom) and the
// pieces they share with colour reduction: reading pixels of any format as colours, and the
// source taps of one target pixel along one axis.

#include "PGraphic.h"

#include <array>
#include <cstdint>

// The colours of the 256 possible pixel indices of a palette picture, as its colour table
// shows them: entry i while i < PaletteCount, else entry 0, else black.
using TColorTable = std::array<TColor, 256>;
TColorTable ColorTableOf(const TPixelGraphic& Picture);

// Calls Picture's OnProgress, if any, with Picture as sender; true when it asks to abort.
bool ProgressAborted(TPixelGraphic& Picture, int Step, int Max);

// The index of pixel X in a row of a 1, 4 or 8-bit picture.
inline int PixelIndex(const uint8_t* Row, int X, TPGBitCount Bits) {
    switch (Bits) {
    case pgbc1:
        return (Row[X >> 3] >> (7 - (X & 7))) & 1;
    case pgbc4:
        return (X & 1) ? Row[X >> 1] & 0x0F : Row[X >> 1] >> 4;
    default:
        return Row[X];
    }
}

// The source pixels that make one target pixel along one axis: I0 with weight W0, I1 with
// weight W1, and for Kind 2 every pixel in between with the target size as weight. Kind 0
// uses I0 alone. The weighted sum is divided by the axis divisor (StretchDivisor).
struct TStretchTap {
    int I0 = 0, I1 = 0;
    int W0 = 1, W1 = 1;
    int Kind = 0;
    bool Valid = false;
};

// S and T are the source and target sizes on the axis (both at least 1), SrcStart the first
// source pixel, SrcLimit the source picture's size on the axis and U the target pixel's offset
// from the target rectangle's start.
TStretchTap StretchTap(TStretchMode Mode, int SrcStart, int S, int T, int SrcLimit, int U);
int StretchDivisor(TStretchMode Mode, int S, int T);
