#pragma once

#include "PGReaders.h"

// This reader's failures; pgdump prints the class name.
TUIKELO_EXCEPTION(EPGHEIFFileFormatReader, EPixelGraphic);

// Which HEIF files a reader takes, by their major brand: HEIC (HEVC pictures), AVIF (AV1
// pictures), or the others ("mif1" and "msf1").
enum class THEIFBrands { Heic, Avif, Other };

// HEIF files through libheif: the primary image, turned and mirrored as the file says, as a
// 24-bit picture, transparency composited onto the picture's background colour. One reader per
// set of brands, all decoding alike.
class THEIFFileFormatReader : public TFileFormatReader {
public:
    explicit THEIFFileFormatReader(THEIFBrands Brands = THEIFBrands::Other) : m_brands(Brands) {}
    bool CanRead(const uint8_t (&Header)[17]) override;
    void Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) override;
    void GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& Info) override;

private:
    THEIFBrands m_brands;
};
