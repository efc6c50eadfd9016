#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGWEBPFileFormatReader, EPixelGraphic);

// WebP files through libwebp: 24-bit pictures, transparency composited onto the picture's
// background colour; of an animation, the first frame.
class TWEBPFileFormatReader : public TFileFormatReader {
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
