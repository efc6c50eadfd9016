#include "PGPixelMemory.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <vector>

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

// Mappings let go, kept for the next picture. Bounded in bytes and in time, so that the
// process holds no more than a picture's worth beyond its pictures, and a saver idle between
// loads gives the memory back; the age is looked at whenever a buffer is taken or let go.
class TKeptMappings {
public:
    static constexpr size_t Budget = size_t(64) << 20;
    static constexpr std::chrono::seconds MaxAge{2};

    // A kept mapping of Mapped bytes, or nullptr. When none fits, all kept mappings go before
    // a new one is made: memory kept for nothing never adds to the process's peak.
    uint8_t* Take(size_t Mapped) {
        std::vector<TEntry> Old;
        uint8_t* Found = nullptr;
        {
            const std::lock_guard Lock(m_mutex);
            Old = DropOld();
            for (size_t I = m_kept.size(); I-- > 0;)
                if (m_kept[I].mapped == Mapped) {
                    Found = m_kept[I].p;
                    m_held -= Mapped;
                    m_kept.erase(m_kept.begin() + ptrdiff_t(I));
                    break;
                }
            if (!Found) {
                Old.insert(Old.end(), m_kept.begin(), m_kept.end());
                m_kept.clear();
                m_held = 0;
            }
        }
        Unmap(Old);
        return Found;
    }

    // Keeps P, or unmaps it when it would not fit the budget; the oldest go first.
    void Give(uint8_t* P, size_t Mapped) {
        std::vector<TEntry> Old;
        {
            const std::lock_guard Lock(m_mutex);
            Old = DropOld();
            if (Mapped > Budget) {
                Old.push_back({P, Mapped, {}});
            } else {
                while (m_held + Mapped > Budget) {
                    Old.push_back(m_kept.front());
                    m_held -= m_kept.front().mapped;
                    m_kept.erase(m_kept.begin());
                }
                m_kept.push_back({P, Mapped, TClock::now()});
                m_held += Mapped;
            }
        }
        Unmap(Old);
    }

    void Clear() {
        std::vector<TEntry> Old;
        {
            const std::lock_guard Lock(m_mutex);
            Old.swap(m_kept);
            m_held = 0;
        }
        Unmap(Old);
    }

private:
    using TClock = std::chrono::steady_clock;
    struct TEntry {
        uint8_t* p;
        size_t mapped;
        TClock::time_point freed;
    };

    // Takes the entries that have been kept too long out of the list (oldest first).
    std::vector<TEntry> DropOld() {
        std::vector<TEntry> Old;
        const auto Limit = TClock::now() - MaxAge;
        size_t N = 0;
        while (N < m_kept.size() && m_kept[N].freed < Limit) m_held -= m_kept[N++].mapped;
        Old.assign(m_kept.begin(), m_kept.begin() + ptrdiff_t(N));
        m_kept.erase(m_kept.begin(), m_kept.begin() + ptrdiff_t(N));
        return Old;
    }
    // Outside the lock: unmapping a large buffer takes a while.
    static void Unmap(const std::vector<TEntry>& Entries) {
        for (const TEntry& E : Entries) ::munmap(E.p, E.mapped);
    }

    std::mutex m_mutex;
    std::vector<TEntry> m_kept; // oldest first
    size_t m_held = 0;
};

// Never destroyed: pictures of static lifetime may be let go after it would have been.
TKeptMappings& Kept() {
    static auto* K = new TKeptMappings;
    return *K;
}

TPixelMemory Allocate(size_t Size, bool Zeroed, bool& Uncleared) {
    Uncleared = false;
    if (!HeapOnly && Size >= HugePage) {
        const size_t Mapped = (Size + HugePage - 1) & ~(HugePage - 1);
        if (uint8_t* P = Kept().Take(Mapped)) {
            if (Zeroed)
                std::memset(P, 0, Size);
            else
                Uncleared = true;
            return TPixelMemory(P, TPixelMemoryRelease{Mapped});
        }
        if (uint8_t* P = MapHuge(Mapped)) return TPixelMemory(P, TPixelMemoryRelease{Mapped});
    }
    return TPixelMemory(static_cast<uint8_t*>(std::calloc(Size ? Size : 1, 1)));
}

} // namespace

void TPixelMemoryRelease::operator()(uint8_t* P) const {
    if (mapped)
        Kept().Give(P, mapped);
    else
        std::free(P);
}

TPixelMemory AllocatePixelMemory(size_t Size) {
    bool Uncleared;
    return Allocate(Size, true, Uncleared);
}

TPixelMemory AllocatePixelMemoryForOverwrite(size_t Size, bool& Uncleared) {
    return Allocate(Size, false, Uncleared);
}

void ReleaseKeptPixelMemory() {
    Kept().Clear();
}
