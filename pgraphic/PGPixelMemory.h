#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory for picture buffers. Large buffers come straight from the kernel in 2 MB pages:
// a 4000 x 3000 picture then takes a few dozen page faults instead of nine thousand, which on
// a virtual machine can cost more than decoding it, also when the process has been idle before
// the load as the saver is (bench/formats_bench --cold). Small buffers come from the heap.
//
// A large buffer that is let go is kept for a moment (at most 64 MB, for at most two seconds)
// and handed to the next picture of a size it fits: the saver drops the picture leaving its
// frames and at once decodes the next one, of the same size as often as not, and a reader that
// writes every byte saves the kernel's zeroing and the faults. A new buffer of another size
// first lets every kept one go.
struct TPixelMemoryRelease {
    size_t mapped = 0; // bytes mapped, or 0 for heap memory
    void operator()(uint8_t* P) const;
};
using TPixelMemory = std::unique_ptr<uint8_t, TPixelMemoryRelease>;

// Size bytes, all zero; an empty pointer when there is no memory for them.
TPixelMemory AllocatePixelMemory(size_t Size);

// Size bytes for a caller that writes every one of them or clears what it leaves: the bytes of
// a picture let go may come back, and then Uncleared is set; fresh memory is zero, and then it
// is not (clearing it would only touch pages for nothing). An empty pointer when there is no
// memory.
TPixelMemory AllocatePixelMemoryForOverwrite(size_t Size, bool& Uncleared);

// Unmaps every kept buffer.
void ReleaseKeptPixelMemory();
