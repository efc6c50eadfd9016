#pragma once

// What every target checks besides the sanitizers: a load may use the pixel memory that the
// picture declares plus 64 MB of its own, no more. The heap is watched through the
// sanitizer's allocation hooks; a load over its budget aborts, which libFuzzer records as a
// crash with the input that caused it.

#include "PGraphic.h"

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Loads with reader warnings ignored, as the open dialog's preview reads.
inline TPGLoadOptions IgnoringWarnings() {
    TPGLoadOptions Options;
    Options.decode.warningAction = pgwaIgnore;
    return Options;
}

inline size_t PeakBytes = 0;

inline void OnMalloc(const volatile void*, size_t) {
    const size_t Now = __sanitizer_get_current_allocated_bytes();
    if (Now > PeakBytes) PeakBytes = Now;
}
inline void OnFree(const volatile void*) {}

constexpr size_t OwnBudget = size_t(64) << 20;

// Runs Load and checks its peak heap use against the pixel memory of Graphic afterwards
// (a failed load keeps what the reader had sized).
template <class F> void WithinBudget(const char* What, const TPixelGraphic* Graphic, F&& Load) {
    static const bool Installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    (void)Installed;
    const size_t Base = __sanitizer_get_current_allocated_bytes();
    PeakBytes = Base;
    Load();
    const size_t Pixels = Graphic ? static_cast<size_t>(Graphic->ImageSize()) : 0;
    if (PeakBytes - Base > Pixels + OwnBudget) {
        std::fprintf(stderr, "%s used %zu bytes of heap for %zu bytes of pixels\n", What,
                     PeakBytes - Base, Pixels);
        std::abort();
    }
}

} // namespace fuzz
