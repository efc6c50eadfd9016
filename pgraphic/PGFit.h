#pragma once

// Where a picture goes inside an image view: the view's fit mode and centring.

// How a picture is fitted into its view. sShrinkKAR shrinks a picture larger than the view
// until it fits, keeping its aspect ratio, and never enlarges one.
enum TStretch { sNone, sShrinkKAR };

struct TPGFitRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const TPGFitRect&) const = default;
};

// The rectangle a PictureWidth x PictureHeight picture takes in a FrameWidth x FrameHeight view.
TPGFitRect FitPicture(int PictureWidth, int PictureHeight, int FrameWidth, int FrameHeight,
                      TStretch Stretch, bool Center);
