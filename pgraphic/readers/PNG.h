#pragma once

#include "PGReaders.h"

// PNG files through libpng: 1, 4 and 8-bit palette or grey pictures and 24-bit true colour,
// transparency composited onto a background.
class TPNGFileFormatReader : public TFileFormatReader {
public:
    TPNGFileFormatReader();
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TStream& Stream, TPixelGraphic& Graphic, int Index) override;
    void GetInfo(TStream& Stream, int Index, std::string& Info2, std::string& Info3, int& Width,
                 int& Height, std::string& Colors, int& BitCount, int& ImageCount) override;
};
