#pragma once

#include "PGraphic.h"

#include <cstdint>
#include <memory>
#include <vector>

// A rectangle: Left and Top inside, Right and Bottom just outside.
struct TPGRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A plain 32-bit surface: pixel (x, y) is the uint32_t at Pixels + y * Stride bytes + 4x, holding
// 0xFFRRGGBB (blue in the lowest byte, as Qt's RGB32 images and X11 TrueColor visuals do).
struct TPGSurface {
    uint8_t* pixels = nullptr;
    int32_t stride = 0; // bytes from one row to the next
    int32_t width = 0, height = 0;
};

// The surface value of a colour.
constexpr uint32_t SurfaceColor(TColor C) {
    return 0xFF000000u | uint32_t(GetRValue(C)) << 16 | uint32_t(GetGValue(C)) << 8 | GetBValue(C);
}

// Puts the whole picture, scaled by nearest pixel, into Rect of Surface (clipped to it).
void DrawPicture(const TPixelGraphic& Picture, TPGSurface& Surface, const TPGRect& Rect);

// A picture's palette as a platform colour table, kept while the palette stays as it is and
// made again (a new object) when it differs; none for true-colour pictures or empty palettes.
class TPlatformPalette {
public:
    std::shared_ptr<const std::vector<TColor>> Of(const TPixelGraphic& Picture);

private:
    std::shared_ptr<const std::vector<TColor>> m_palette;
};
