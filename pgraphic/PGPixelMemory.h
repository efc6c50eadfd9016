#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Zeroed memory for picture buffers. Large buffers come straight from the kernel in 2 MB pages:
// a 4000 x 3000 picture then takes a few dozen page faults instead of nine thousand, which on
// a virtual machine can cost more than decoding it, also when the process has been idle before
// the load as the saver is (bench/formats_bench --cold). Small buffers come from the heap.
struct TPixelMemoryRelease {
    size_t Mapped = 0; // bytes mapped, or 0 for heap memory
    void operator()(uint8_t* P) const;
};
using TPixelMemory = std::unique_ptr<uint8_t, TPixelMemoryRelease>;

// Size bytes, all zero; an empty pointer when there is no memory for them.
TPixelMemory AllocatePixelMemory(size_t Size);
