#pragma once

#include "../PGReaders.h"

// Tagged Image File Format: the first image of the file, strips, chunky samples, uncompressed or
// PackBits. Found by its signature whatever the file's extension.
class TTIFFileFormatReader : public TFileFormatReader {
public:
    TTIFFileFormatReader();
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TStream& Stream, TPixelGraphic& Graphic, int32_t Index) override;
    void GetInfo(TStream& Stream, int32_t Index, std::string& Info2, std::string& Info3,
                 int32_t& Width, int32_t& Height, std::string& Colors, int32_t& BitCount,
                 int32_t& ImageCount) override;
};

class TTIFFFileFormatReader : public TTIFFileFormatReader {
public:
    TTIFFFileFormatReader();
};
