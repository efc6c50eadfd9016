#pragma once

#include "PGReaders.h"

// JPEG files through libjpeg: greyscale to 8 bits with the grey palette, colour to 24 bits.
class TJPGFileFormatReader : public TFileFormatReader {
public:
    TJPGFileFormatReader();
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TStream& Stream, TPixelGraphic& Graphic, int Index) override;
    void GetInfo(TStream& Stream, int Index, std::string& Info2, std::string& Info3, int& Width,
                 int& Height, std::string& Colors, int& BitCount, int& ImageCount) override;
};

class TJPEGFileFormatReader : public TJPGFileFormatReader {
public:
    TJPEGFileFormatReader();
};

class TJIFFileFormatReader : public TJPGFileFormatReader {
public:
    TJIFFileFormatReader();
};
