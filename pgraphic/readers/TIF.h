#pragma once

#include "../PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGTIFFileFormatReader, EPixelGraphic);

// Tagged Image File Format: the first image of the file, strips, chunky samples, uncompressed or
// PackBits. Found by its signature whatever the file's extension.
class TTIFFileFormatReader : public TFileFormatReader {
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
