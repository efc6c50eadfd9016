#pragma once

#include "PGraphic.h"

#include <cstdint>
#include <string>
#include <vector>

// Base of the readers (and of the writers).
class TFileFormatReaderWriter : public TObject {
public:
    bool Enabled = true;
    std::string Extension;   // without the dot, lower case: "bmp"
    std::string Description; // "Bitmap"
};

// One shared, stateless object per file extension. Readers with a signature are chosen by
// the first 17 bytes of the data, the others only by the extension.
class TFileFormatReader : public TFileFormatReaderWriter {
public:
    bool HasSignature = true;

    // Header: the first 17 bytes of the data, zero past its end.
    virtual bool CanRead(const uint8_t (&Header)[17]);
    // Decodes picture number Index (0 = the first) from the stream's position into Graphic.
    virtual void Read(TStream& Stream, TPixelGraphic& Graphic, int32_t Index);
    // Describes picture Index without decoding the pixels. The base clears everything and
    // sets ImageCount to 1; readers call it first.
    virtual void GetInfo(TStream& Stream, int32_t Index, std::string& Info2, std::string& Info3,
                         int32_t& Width, int32_t& Height, std::string& Colors, int32_t& BitCount,
                         int32_t& ImageCount);
};

// The registry, in registration order until the first lookup sorts it by extension.
const std::vector<TFileFormatReader*>& FileFormatReaders();

// Brings the registry into extension order; done once, safe from any thread.
void SortFileFormatReaders();

// The extension of a file name: after the last dot of the name, lower case, without the dot.
std::string ReaderExtension(const std::string& FileName);

// Content first (17-byte header), then readers without a signature by extension.
TFileFormatReader* FindReader(TStream& Stream, std::string Extension);

// The load pipeline: empties Graphic, reads it with the reader found, corrects gamma and
// recognises the palette; OnChange fires once at the end, also after a failure.
void ReadFromStream(TPixelGraphic& Graphic, TStream& Stream, const std::string& Extension,
                    int32_t Index);

// The gamma step of the pipeline: a picture whose Gamma differs from DefaultGamma by more than
// 5 % gets its palette or 24-bit pixels corrected and Gamma set to DefaultGamma.
void CorrectGamma(TPixelGraphic& Graphic);

// Describe a picture without decoding it; false on any failure.
bool GetStreamInfo(TStream& Stream, const std::string& Extension, int32_t Index,
                   std::string& Description, std::string& Info2, std::string& Info3, int32_t& Width,
                   int32_t& Height, std::string& Colors, int32_t& BitCount, int32_t& ImageCount);
bool GetFileInfo(const std::string& FileName, int32_t Index, std::string& Description,
                 std::string& Info2, std::string& Info3, int32_t& Width, int32_t& Height,
                 std::string& Colors, int32_t& BitCount, int32_t& ImageCount);

// The filter text for an open dialog: "Image files|*.bmp; *.dib; ...|BMP - Bitmap|*.bmp|...".
std::string DefaultFilter();

// PGRegistry.cpp: the readers in registration order, created once.
std::vector<TFileFormatReader*> CreateFileFormatReaders();
