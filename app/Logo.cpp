#include "app/Logo.h"

#include "PGStream.h"

extern const unsigned char LogoBMP[];
extern const std::size_t LogoBMPSize;

std::span<const unsigned char> LogoResource() {
    return {LogoBMP, LogoBMPSize};
}

void LoadLogo(TPixelGraphic& Logo) {
    TMemoryStream Stream(LogoBMP, LogoBMPSize);
    Logo.LoadFromStreamExt(Stream, "bmp");
}
