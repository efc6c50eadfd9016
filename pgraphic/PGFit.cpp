#include "PGFit.h"

#include <cmath>

TPGFitRect FitPicture(int PictureWidth, int PictureHeight, int FrameWidth, int FrameHeight,
                      TStretch Stretch, bool Center) {
    TPGFitRect r{0, 0, PictureWidth, PictureHeight};
    if (PictureWidth <= 0 || PictureHeight <= 0) return {0, 0, 0, 0};
    if (Stretch == sShrinkKAR && (PictureWidth > FrameWidth || PictureHeight > FrameHeight)) {
        // The ratios are compared and scaled in extended precision, truncating, so that the
        // rectangle is the same to the pixel on every build.
        const long double PictureAspect = static_cast<long double>(PictureWidth) / PictureHeight;
        const long double FrameAspect = static_cast<long double>(FrameWidth) / FrameHeight;
        if (PictureAspect <= FrameAspect) {
            r.height = FrameHeight;
            r.width = static_cast<int>(
                std::trunc(static_cast<long double>(FrameHeight) * PictureWidth / PictureHeight));
        } else {
            r.width = FrameWidth;
            r.height = static_cast<int>(std::trunc(FrameWidth / PictureAspect));
        }
    }
    if (Center) {
        r.left = r.width < FrameWidth ? (FrameWidth - r.width) / 2 : 0;
        r.top = r.height < FrameHeight ? (FrameHeight - r.height) / 2 : 0;
    }
    return r;
}
