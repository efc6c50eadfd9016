#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGPNGFileFormatReaderWriter, EPixelGraphic);

// PNG files through libpng: 1, 4 and 8-bit palette or grey pictures and 24-bit true colour,
// transparency composited onto a background.
class TPNGFileFormatReader : public TFileFormatReader {
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
