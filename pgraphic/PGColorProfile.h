#pragma once

// The colours of a picture with an embedded ICC profile, as an sRGB screen shows them.

#include "PGraphic.h"

#include <cstdint>
#include <vector>

// Converts Picture's pixels (24-bit) or palette (palette pictures) from the colour space of the
// ICC profile Profile to sRGB, perceptual intent. An empty profile, an sRGB profile, a profile
// that cannot be read or one that does not fit the picture (not RGB or grey input) leave the
// picture as it is; nothing fails. True when the picture was converted.
bool ConvertToSRGB(TPixelGraphic& Picture, const std::vector<uint8_t>& Profile);
