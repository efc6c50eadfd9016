#pragma once

#include <cstddef>
#include <cstdint>

// Row kernels that readers share.

// Three-byte pixels with their first and third bytes exchanged: red, green, blue rows into the
// picture's blue, green, red order. Src and Dest are the same row or do not overlap.
void SwapRedBlue(const uint8_t* Src, uint8_t* Dest, size_t Pixels);
