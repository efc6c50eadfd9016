#pragma once

#include "../PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGBMPFileFormatReader, EPixelGraphic);
TUIKELO_EXCEPTION(EPGUnknownClipboardFormat, EPixelGraphic);

// Windows and OS/2 bitmaps (BMP, DIB, RLE).
class TBMPFileFormatReader : public TFileFormatReader {
public:
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};

// Decodes a device-independent bitmap whose header starts at the stream's position (a 12-byte
// core header when CoreHeader, else a 40-byte information header) into Picture.
void ReadDIB(const TPGDecodeContext& Context, TPixelGraphic& Picture, bool CoreHeader);

// Reads Count bytes in at most ten blocks, reporting progress; returns the bytes read.
int32_t ReadWithProgress(const TPGDecodeContext& Context, void* Buffer, int32_t Count);

// The picture's stream form: a 32-bit length, then the picture as a bitmap file.
void WritePictureData(const TPixelGraphic& Picture, TStream& Stream);
void ReadPictureData(TPixelGraphic& Picture, TStream& Stream);

// Clipboard format 8: header, colour table and pixels, no file header. Format 2 is accepted
// too and handed to the same decoder.
constexpr uint32_t CfBitmap = 2, CfDib = 8;
void LoadFromClipboardFormat(TPixelGraphic& Picture, uint32_t Format, const uint8_t* Data,
                             size_t Size);
void SaveToClipboardFormat(const TPixelGraphic& Picture, uint32_t& Format,
                           std::vector<uint8_t>& Data);
