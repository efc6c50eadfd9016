/*
 * Draws a picture straight into the memory of a QImage, first averaging it down into a 24-bit
 * picture when it is larger than the target both ways.
 */
#include "PGImageDraw.h"

#include "PGCopy.h"
#include "PGDraw.h"

QImage DrawToImage(const TPixelGraphic& Picture, int Width, int Height) {
    if (Width < 1 || Height < 1) return {};
    QImage Image(Width, Height, QImage::Format_RGB32);
    if (Image.isNull()) return {};
    Image.fill(Qt::black);
    TPGSurface Surface;
    Surface.pixels = Image.bits();
    Surface.stride = static_cast<int32_t>(Image.bytesPerLine());
    Surface.width = Width;
    Surface.height = Height;
    // A picture brought down is averaged over the area each pixel covers, not sampled.
    if (Picture.Width() > Width && Picture.Height() > Height && !Picture.Empty()) {
        // Both sides must shrink to get here: 200 x 100 into 100 x 100 goes straight to
        // DrawPicture. smPrecise does the averaging, without dithering.
        TPixelGraphic Reduced;
        Reduced.SetSize(Width, Height, pgbc24);
        TPGReductionOptions Area;
        Area.stretchMode = smPrecise;
        Area.dither = false;
        CopyPicture(Reduced, Picture, Area);
        DrawPicture(Reduced, Surface, TPGRect{0, 0, Width, Height});
        return Image;
    }
    DrawPicture(Picture, Surface, TPGRect{0, 0, Width, Height});
    return Image;
}
