#pragma once

// Colour reduction for pictures with a palette: error-diffusion dithering (TDitherer and its
// tables) and palettes fitted to a picture's own colours.

#include "PGraphic.h"

#include <array>
#include <cstdint>
#include <vector>

enum TStretchMode : uint8_t { smFast, smMedium, smPrecise };

// How copies and colour reduction into a picture go: scaling and dithering.
struct TPGReductionOptions {
    bool dither = true;
    uint8_t ditherErrorLimit = 32;
    bool ditherErrorLimitAuto = true; // the limit of the target's palette kind, soft
    bool ditherErrorLimitSoft = true;
    TStretchMode stretchMode = smPrecise;

    bool operator==(const TPGReductionOptions&) const = default;
};

// Clamp[i + 510] = i limited to 0..255, for i = -510..510.
extern const std::array<uint8_t, 1021> ClampTable;

// Limit[e + 255] is the part of an accumulated error e (-255..255) that is passed on.
using TDitherLimitTable = std::array<int32_t, 511>;

// Errors pass unchanged below Limit and are cut at Limit beyond; Soft eases the cut over
// Limit div 2 .. 3 * Limit div 2 by halving.
TDitherLimitTable MakeDitherLimitTable(uint8_t Limit, bool Soft);

// The limit DitherErrorLimitAuto chooses for a target of this palette kind (soft always on).
uint8_t AutoDitherErrorLimit(TPaletteIdent Kind);

// Error-diffusion dithering into Target's palette, by Options' error limit: NextRow before
// every row, Pixel for every pixel of the row (even rows left to right, odd rows right to
// left). Errors are kept in sixteenths over two rows, red, green and blue of pixel X at slot
// X + 1; a grey palette diffuses the brightness alone.
class TDitherer {
public:
    TDitherer(TPixelGraphic& Target, const TPGReductionOptions& Options);
    void NextRow();
    void Pixel(int32_t X, int32_t Y, uint8_t Red, uint8_t Green, uint8_t Blue);

private:
    TPixelGraphic& m_target;
    std::vector<int32_t> m_current, m_next;
    TDitherLimitTable m_limit;
    bool m_gray = true;
};

// Replaces Target's palette by at most MaxColors colours fitted to Source: median cut over a
// colour histogram for 24-bit sources, an octree over the used palette entries otherwise.
// AddSystemColors reserves 16 of MaxColors for the 16 system colours, appended at the end.
// Progress reports Source's rows, with Target as notifier.
void BuildOptimizedPalette(TPixelGraphic& Target, const TPixelGraphic& Source, int MaxColors,
                           bool AddSystemColors, const TPGProgressHandlers& Progress = {});

// For an 8-bit Source of Target's size: maps every source palette entry once to Target's
// nearest palette index (without the colour cache) and translates the pixels through that map.
void MapPaletteIndicesFrom(TPixelGraphic& Target, const TPixelGraphic& Source);
