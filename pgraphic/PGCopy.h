#pragma once

// Picture-to-picture copies and the pieces they share with colour reduction: reading pixels of
// any format as colours, and the source taps of one target pixel along one axis.

#include "PGColorReduction.h"
#include "PGraphic.h"

#include <array>
#include <cstdint>

// The colours of the 256 possible pixel indices of a palette picture, as its colour table
// shows them: entry i while i < PaletteCount, else entry 0, else black.
using TColorTable = std::array<TColor, 256>;
TColorTable ColorTableOf(const TPixelGraphic& Picture);

// Copies into Target, converting to its format: palette targets take each colour's nearest
// entry, dithered when Options ask for it. Progress reports the target's rows with Target as
// notifier; an abort leaves the rows not yet reached. Target's OnChange fires at the end.

// The whole of Source scaled to the whole of Target.
void CopyPicture(TPixelGraphic& Target, const TPixelGraphic& Source,
                 const TPGReductionOptions& Options = {}, const TPGProgressHandlers& Progress = {});
// A rectangle of Source scaled by Options.stretchMode into a rectangle of Target; same-size
// rectangles go to CopyPictureRect.
void StretchPictureRect(TPixelGraphic& Target, const TPixelGraphic& Source, int SrcLeft, int SrcTop,
                        int SrcWidth, int SrcHeight, int DestLeft, int DestTop, int DestWidth,
                        int DestHeight, const TPGReductionOptions& Options = {},
                        const TPGProgressHandlers& Progress = {});
// A Width x Height rectangle of Source at (SrcLeft, SrcTop) to (DestLeft, DestTop) of Target.
void CopyPictureRect(TPixelGraphic& Target, const TPixelGraphic& Source, int SrcLeft, int SrcTop,
                     int DestLeft, int DestTop, int Width, int Height,
                     const TPGReductionOptions& Options = {},
                     const TPGProgressHandlers& Progress = {});

// Calls Progress's step handler, if any, with Notifier; true when it asks to abort.
bool ProgressAborted(const TPGProgressHandlers& Progress, TNotifier* Notifier, int Step, int Max);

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
    int i0 = 0, i1 = 0;
    int w0 = 1, w1 = 1;
    int kind = 0;
    bool valid = false;
};

// S and T are the source and target sizes on the axis (both at least 1), SrcStart the first
// source pixel, SrcLimit the source picture's size on the axis and U the target pixel's offset
// from the target rectangle's start.
TStretchTap StretchTap(TStretchMode Mode, int SrcStart, int S, int T, int SrcLimit, int U);
int StretchDivisor(TStretchMode Mode, int S, int T);
