#pragma once

#include "PGraphic.h"

#include <cstdint>

// A rectangle: Left and Top inside, Right and Bottom just outside.
struct TPGRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// A plain 32-bit surface: pixel (x, y) is the uint32_t at Pixels + y * Stride bytes + 4x, holding
// 0xFFRRGGBB (blue in the lowest byte, as Qt's RGB32 images and X11 TrueColor visuals do).
struct TPGSurface {
    uint8_t* Pixels = nullptr;
    int32_t Stride = 0; // bytes from one row to the next
    int32_t Width = 0, Height = 0;
};

// The surface value of a colour.
constexpr uint32_t SurfaceColor(TColor C) {
    return 0xFF000000u | uint32_t(GetRValue(C)) << 16 | uint32_t(GetGValue(C)) << 8 | GetBValue(C);
}

// Draws the whole picture scaled into Rect (clipped to the surface); see TPixelGraphic::Draw.
inline void DrawPixelGraphic(TPixelGraphic& Graphic, TPGSurface& Surface, const TPGRect& Rect) {
    Graphic.Draw(Surface, Rect);
}
