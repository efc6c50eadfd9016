#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGHEIFFileFormatReader, EPixelGraphic);

// HEIF files through libheif: the primary image, turned and mirrored as the file says, as a
// 24-bit picture, transparency composited onto the picture's background colour. HEIC (HEVC
// pictures) and AVIF (AV1 pictures) are found by their major brand, other HEIF files by the
// brands "mif1" and "msf1".
class THEIFFileFormatReader : public TFileFormatReader {
public:
    explicit THEIFFileFormatReader(std::string Extension = "heif",
                                   std::string Description = "HEIF Image");
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Picture) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;
};

class THEICFileFormatReader : public THEIFFileFormatReader {
public:
    THEICFileFormatReader() : THEIFFileFormatReader("heic", "HEIF Image (HEVC)") {}
    bool CanRead(const uint8_t (&Header)[17]) override;
};

class TAVIFFileFormatReader : public THEIFFileFormatReader {
public:
    TAVIFFileFormatReader() : THEIFFileFormatReader("avif", "AV1 Image File Format") {}
    bool CanRead(const uint8_t (&Header)[17]) override;
};
