#pragma once

#include "../PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGPxMFileFormatReader, EPixelGraphic);

// One reading routine for all six forms; the subclasses differ in the magic they accept, so
// the magic alone decides which one reads a file.
class TPxMFileFormatReader : public TFileFormatReader {
public:
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};

class TPBMFileFormatReader : public TPxMFileFormatReader { // "P1", "P4"
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
};

class TPGMFileFormatReader : public TPxMFileFormatReader { // "P2", "P5"
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
};

class TPPMFileFormatReader : public TPxMFileFormatReader { // "P3", "P6"
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
};
