#pragma once

#include "../PGReaders.h"

// Found by the extension "tga" only: CanRead is the base's.
class TTGAFileFormatReader : public TFileFormatReader {
public:
    TTGAFileFormatReader();
    void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
