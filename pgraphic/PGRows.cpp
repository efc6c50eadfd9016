#include "PGRows.h"

#include "PGraphic.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PG_X86 1
#endif

namespace {

void SwapRedBlueBytes(const uint8_t* S, uint8_t* D, size_t Pixels) {
    for (size_t X = 0; X < Pixels; ++X, S += 3, D += 3) {
        const uint8_t R = S[0], G = S[1], B = S[2];
        D[0] = B;
        D[1] = G;
        D[2] = R;
    }
}

#ifdef PG_X86
// Five pixels per step with one byte shuffle: each step reads and writes 16 bytes and
// advances 15; its sixteenth byte is written back unchanged, then again by the next step. In
// place, the next step's bytes are loaded before this step's are stored, so that no load waits
// on the store before it, which holds its first byte; into another row each step simply loads
// and stores. The last pixels, where 16 bytes would pass the row, go byte by byte.
__attribute__((target("ssse3"))) void SwapRedBlueSSSE3(const uint8_t* S, uint8_t* D,
                                                       size_t Pixels) {
    const __m128i Order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t X = 0;
    if (S != D) {
        for (; X + 6 <= Pixels; X += 5, S += 15, D += 15)
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(D),
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)), Order));
        return SwapRedBlueBytes(S, D, Pixels - X);
    }
    if (Pixels >= 6) {
        __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S));
        for (; X + 11 <= Pixels; X += 5, S += 15, D += 15) {
            const __m128i Next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 15));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_shuffle_epi8(V, Order));
            V = Next;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(D), _mm_shuffle_epi8(V, Order));
        X += 5, S += 15, D += 15;
    }
    SwapRedBlueBytes(S, D, Pixels - X);
}

const bool HasSSSE3 = __builtin_cpu_supports("ssse3");
#endif

} // namespace

void SwapRedBlue(const uint8_t* Src, uint8_t* Dest, size_t Pixels) {
#ifdef PG_X86
    if (HasSSSE3) return SwapRedBlueSSSE3(Src, Dest, Pixels);
#endif
    SwapRedBlueBytes(Src, Dest, Pixels);
}

void TUnwrittenCleared::Finish() {
    if (!m_uncleared) return;
    m_uncleared = false;
    uint8_t* const Bits = m_picture.Bits();
    const int64_t H = m_picture.Height();
    const size_t Row = size_t(m_picture.BytesPerRow());
    if (!Bits || H <= 0 || Row == 0) return;
    const size_t Used = m_rowBytes && m_rowBytes < Row ? m_rowBytes : Row;
    const int64_t Full = std::min<int64_t>(H, int64_t(m_written / Used));
    const size_t Part = Full < H ? size_t(m_written - uint64_t(Full) * Used) : 0;
    // Buffer row of file row R: the buffer's first row is the picture's bottom one.
    const auto At = [&](int64_t R) { return Bits + size_t(m_topDown ? H - 1 - R : R) * Row; };
    if (Used < Row)
        for (int64_t R = 0; R < Full; ++R) std::memset(At(R) + Used, 0, Row - Used);
    if (Full == H) return;
    std::memset(At(Full) + Part, 0, Row - Part);
    // The rows after it lie together at one end of the buffer.
    const size_t Rest = size_t(H - Full - 1) * Row;
    if (Rest) std::memset(m_topDown ? Bits : At(Full) + Row, 0, Rest);
}
