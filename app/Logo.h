#pragma once
// The "logo" resource: resources/logo.bmp (160 x 120, 256 colours), compiled into the
// executable as bytes and decoded by the picture library when it is needed.

#include "PGraphic.h"

#include <cstddef>
#include <span>

// The resource's bytes: an 8-bit uncompressed BMP file.
std::span<const unsigned char> LogoResource();

// Decodes the resource into Logo through the picture library's load pipeline.
void LoadLogo(TPixelGraphic& Logo);
