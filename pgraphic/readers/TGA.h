#pragma once

#include "../PGReaders.h"

// Found by the extension "tga" only: CanRead is the base's.
class TTGAFileFormatReader : public TFileFormatReader {
public:
    TTGAFileFormatReader();
    void Read(TStream& Stream, TPixelGraphic& Graphic, int32_t Index) override;
    void GetInfo(TStream& Stream, int32_t Index, std::string& Info2, std::string& Info3,
                 int32_t& Width, int32_t& Height, std::string& Colors, int32_t& BitCount,
                 int32_t& ImageCount) override;
};
