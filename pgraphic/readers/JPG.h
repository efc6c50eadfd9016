#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGJPGFileFormatReaderWriter, EPixelGraphic);

// JPEG files through libjpeg: greyscale to 8 bits with the grey palette, colour to 24 bits.
class TJPGFileFormatReader : public TFileFormatReader {
public:
    explicit TJPGFileFormatReader(std::string Extension = "jpg");
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};

class TJPEGFileFormatReader : public TJPGFileFormatReader {
public:
    TJPEGFileFormatReader() : TJPGFileFormatReader("jpeg") {}
};

class TJIFFileFormatReader : public TJPGFileFormatReader {
public:
    TJIFFileFormatReader() : TJPGFileFormatReader("jif") {}
};
