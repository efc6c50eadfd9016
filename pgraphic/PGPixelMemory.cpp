#include "PGPixelMemory.h"

#include <cstdlib>
#include <sys/mman.h>

namespace {

constexpr size_t HugePage = size_t(2) << 20;

// Under AddressSanitizer every buffer comes from the heap, so that the sanitizer sees each
// pixel access against the buffer's bounds.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PG_HEAP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PG_HEAP_ONLY 1
#endif
#ifdef PG_HEAP_ONLY
constexpr bool HeapOnly = true;
#else
constexpr bool HeapOnly = false;
#endif

// Anonymous memory aligned to a huge page (the kernel only backs aligned 2 MB stretches with
// huge pages), asked to be backed by them. The kernel hands it out zeroed.
uint8_t* MapHuge(size_t Size) {
    const size_t Over = Size + HugePage;
    void* P = ::mmap(nullptr, Over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (P == MAP_FAILED) return nullptr;
    const auto Start = reinterpret_cast<uintptr_t>(P);
    const uintptr_t Aligned = (Start + HugePage - 1) & ~uintptr_t(HugePage - 1);
    if (Aligned > Start) ::munmap(P, Aligned - Start);
    const size_t Tail = Start + Over - (Aligned + Size);
    if (Tail) ::munmap(reinterpret_cast<void*>(Aligned + Size), Tail);
    ::madvise(reinterpret_cast<void*>(Aligned), Size, MADV_HUGEPAGE); // a hint; may be refused
    return reinterpret_cast<uint8_t*>(Aligned);
}

} // namespace

void TPixelMemoryRelease::operator()(uint8_t* P) const {
    if (Mapped)
        ::munmap(P, Mapped);
    else
        std::free(P);
}

TPixelMemory AllocatePixelMemory(size_t Size) {
    if (!HeapOnly && Size >= HugePage) {
        const size_t Mapped = (Size + HugePage - 1) & ~(HugePage - 1);
        if (uint8_t* P = MapHuge(Mapped)) return TPixelMemory(P, TPixelMemoryRelease{Mapped});
    }
    return TPixelMemory(static_cast<uint8_t*>(std::calloc(Size ? Size : 1, 1)));
}
