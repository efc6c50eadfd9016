#pragma once

#include "../PGReaders.h"

class TPCXFileFormatReader : public TFileFormatReader {
public:
    TPCXFileFormatReader();
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};
