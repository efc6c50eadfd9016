#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGJXLFileFormatReader, EPixelGraphic);

// JPEG XL files through libjxl: the first frame, turned as the file says, as a 24-bit picture
// (greyscale files with the grey palette), transparency composited onto the picture's
// background colour.
class TJXLFileFormatReader : public TFileFormatReader {
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
