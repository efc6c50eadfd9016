#include "PGFit.h"

#include <cmath>

TPGFitRect FitPicture(int PictureWidth, int PictureHeight, int FrameWidth, int FrameHeight,
                      TStretch Stretch, bool Center) {
    TPGFitRect r{0, 0, PictureWidth, PictureHeight};
    if (PictureWidth <= 0 || PictureHeight <= 0) return {0, 0, 0, 0};
    if (Stretch == sShrinkKAR && (PictureWidth > FrameWidth || PictureHeight > FrameHeight)) {
        // The ratios are compared and scaled in extended precision, truncating, so that the
        // rectangle is the same to the pixel on every build.
        const long double pictureAspect = static_cast<long double>(PictureWidth) / PictureHeight;
        const long double frameAspect = static_cast<long double>(FrameWidth) / FrameHeight;
        if (pictureAspect <= frameAspect) {
            r.Height = FrameHeight;
            r.Width = static_cast<int>(
                std::trunc(static_cast<long double>(FrameHeight) * PictureWidth / PictureHeight));
        } else {
            r.Width = FrameWidth;
            r.Height = static_cast<int>(std::trunc(FrameWidth / pictureAspect));
        }
    }
    if (Center) {
        r.Left = r.Width < FrameWidth ? (FrameWidth - r.Width) / 2 : 0;
        r.Top = r.Height < FrameHeight ? (FrameHeight - r.Height) / 2 : 0;
    }
    return r;
}
