#pragma once

// Colour reduction for pictures with a palette: the tables of error-diffusion dithering (the
// diffusion itself is TPixelGraphic::DitherBegin/DitherNextRow/DitherPixel/DitherEnd) and
// palettes fitted to a picture's own colours.

#include "PGraphic.h"

#include <array>
#include <cstdint>

// Clamp[i + 510] = i limited to 0..255, for i = -510..510.
extern const std::array<uint8_t, 1021> ClampTable;

// Limit[e + 255] is the part of an accumulated error e (-255..255) that is passed on.
using TDitherLimitTable = std::array<int32_t, 511>;

// Errors pass unchanged below Limit and are cut at Limit beyond; Soft eases the cut over
// Limit div 2 .. 3 * Limit div 2 by halving.
TDitherLimitTable MakeDitherLimitTable(uint8_t Limit, bool Soft);

// The limit DitherErrorLimitAuto chooses for a target of this palette kind (soft always on).
uint8_t AutoDitherErrorLimit(TPaletteIdent Kind);

// Replaces Target's palette by at most MaxColors colours fitted to Source: median cut over a
// colour histogram for 24-bit sources, an octree over the used palette entries otherwise.
// AddSystemColors reserves 16 of MaxColors for the 16 system colours, appended at the end.
void BuildOptimizedPalette(TPixelGraphic& Target, const TPixelGraphic& Source, int MaxColors,
                           bool AddSystemColors);

// For an 8-bit Source of Target's size: maps every source palette entry once to Target's
// nearest palette index (without the colour cache) and translates the pixels through that map.
void MapPaletteIndicesFrom(TPixelGraphic& Target, const TPixelGraphic& Source);
