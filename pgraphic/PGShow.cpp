/*
 * Works out how large a picture appears in a frame, then reduces, turns and colour-converts it in
 * place. The size functions for readers and ShowPicture all go through ShownStoredSize, so a size
 * asked for before decoding agrees with the one applied afterwards, given the same full size,
 * orientation and frame. Sizes pass between them in the stored orientation; only the fit itself
 * sees the turned sides. ReducePicture therefore has to run before the turn.
 */
#include "PGShow.h"

#include "PGColorProfile.h"
#include "PGCopy.h"
#include "PGOrientation.h"
#include "PGRowReduction.h"

#include <algorithm>
#include <vector>

int32_t ShownOrientation(const TPGPictureMetadata& Metadata) {
    if (Metadata.orientationApplied) return 1;
    // A result of 0 counts as no EXIF orientation and lets the container's value decide.
    if (const int32_t FromExif = ExifOrientation(Metadata.exif)) return FromExif;
    if (Metadata.orientation >= 1 && Metadata.orientation <= 8) return Metadata.orientation;
    return 1;
}

TPGSize ShownStoredSize(int32_t StoredWidth, int32_t StoredHeight, int32_t Orientation,
                        int32_t FrameWidth, int32_t FrameHeight) {
    const bool Swap = OrientationSwapsSides(Orientation);
    // With an orientation that swaps sides, 4000 x 3000 is fitted as 3000 x 4000; a fit of 450 x
    // 600 then goes back as 600 x 450.
    const int32_t W = Swap ? StoredHeight : StoredWidth, H = Swap ? StoredWidth : StoredHeight;
    TPGSize Shown{W, H};
    if (FrameWidth > 0 && FrameHeight > 0) {
        const TPGFitRect R = FitPicture(W, H, FrameWidth, FrameHeight, sShrinkKAR, true);
        // A very thin picture may fit to a side of 0, which ReducePicture would refuse, so each
        // side keeps at least one pixel.
        Shown = {std::max(R.width, 1), std::max(R.height, 1)};
    }
    return Swap ? TPGSize{Shown.height, Shown.width} : Shown;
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
    // Doubled in 64 bits, as a side above 2^30 would overflow. A stored width of 4000 shown at 800
    // gives 1600; one of 1000 shown at 800 stays 1000.
    return {std::min<int32_t>(StoredWidth, static_cast<int32_t>(std::min<int64_t>(
                                               int64_t(2) * Shown.width, INT32_MAX))),
            std::min<int32_t>(StoredHeight, static_cast<int32_t>(std::min<int64_t>(
                                                int64_t(2) * Shown.height, INT32_MAX)))};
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
    // Fails also when just one side shrinks, as from 100 x 50 to 50 x 80; CopyPicture then does
    // the work.
    if (TAreaReduction::Fits(SourceWidth, SourceHeight, Width, Height)) {
        TAreaReduction Reduction(Reduced, SourceWidth, SourceHeight, Width, Height);
        // 24-bit rows are handed over straight from the picture, so only palette pictures need a
        // row buffer.
        std::vector<uint8_t> Colors(Bits != pgbc24 ? size_t(SourceWidth) * 3 : 0);
        const TColorTable Table = Bits != pgbc24 ? ColorTableOf(Picture) : TColorTable{};
        for (int32_t Y = 0; Y < SourceHeight; ++Y) {
            const uint8_t* Row = Picture.ScanLine(Y);
            if (Bits != pgbc24) {
                RowColors(Row, SourceWidth, Bits, Table, Colors.data());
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
    // Taken while Picture still has its format and palette, which decide how its background value
    // is read.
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
    // The noted size counts only when both sides are known. It matters when the reader decoded
    // smaller than the file's picture, since the fit and the returned size must come from the full
    // one.
    const bool Noted = Metadata.fullWidth > 0 && Metadata.fullHeight > 0;
    const int32_t FullWidth = Noted ? Metadata.fullWidth : Picture.Width();
    const int32_t FullHeight = Noted ? Metadata.fullHeight : Picture.Height();
    if (Show.frameWidth > 0 && Show.frameHeight > 0) {
        const TPGSize Shown =
            ShownStoredSize(FullWidth, FullHeight, Orientation, Show.frameWidth, Show.frameHeight);
        // Leaves a picture alone that the reader already brought down to this size.
        ReducePicture(Picture, Shown.width, Shown.height);
    }
    TurnPicture(Picture, Orientation);
    ConvertToSRGB(Picture, Metadata.iccProfile);
    return OrientationSwapsSides(Orientation) ? TPGShownSize{FullHeight, FullWidth}
                                              : TPGShownSize{FullWidth, FullHeight};
}
