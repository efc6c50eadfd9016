#pragma once

#include "../PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGTGAFileFormatReader, EPixelGraphic);

// Found by the extension "tga" only: CanRead is the base's.
class TTGAFileFormatReader : public TFileFormatReader {
public:
    TTGAFileFormatReader();
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
