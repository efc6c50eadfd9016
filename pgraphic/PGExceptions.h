#pragma once

#include "Exception.h"

// Every failure of the picture library is one of these; pgdump prints their names.
TUIKELO_EXCEPTION(EPixelGraphic, Exception);

TUIKELO_EXCEPTION(EPGXYIndexOutOfRange, EPixelGraphic);
TUIKELO_EXCEPTION(EPGNoPalette, EPixelGraphic);
TUIKELO_EXCEPTION(EPGInvalidPaletteIndex, EPixelGraphic);
TUIKELO_EXCEPTION(EPGUnknownFileFormat, EPixelGraphic);
TUIKELO_EXCEPTION(EPGInvalidBitCountNum, EPixelGraphic);
TUIKELO_EXCEPTION(EPGInvalidSize, EPixelGraphic);
