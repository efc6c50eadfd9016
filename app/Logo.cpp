/*
 * Wraps the linked-in BMP bytes as a span, or decodes them from an in-memory stream as "bmp".
 */
#include "app/Logo.h"

#include "PGReaders.h"
#include "PGStream.h"

extern const unsigned char LogoBMP[];
extern const std::size_t LogoBMPSize;

std::span<const unsigned char> LogoResource() {
    return {LogoBMP, LogoBMPSize};
}

void LoadLogo(TPixelGraphic& Logo) {
    TMemoryStream Stream(LogoBMP, LogoBMPSize);
    ReadFromStream(Logo, Stream, "bmp");
}
