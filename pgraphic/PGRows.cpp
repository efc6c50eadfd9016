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

// Thirty-two pixels per step, in two halves of 48 bytes, one in each 128-bit lane: each output
// vector of 16 bytes is shuffled together from the (at most three) input vectors its pixels
// come from, so every byte is loaded and stored once. A step loads all it needs before it
// stores, so it works in place as well.
__attribute__((target("avx2"))) inline __m256i InBothLanes(char B0, char B1, char B2, char B3,
                                                           char B4, char B5, char B6, char B7,
                                                           char B8, char B9, char B10, char B11,
                                                           char B12, char B13, char B14, char B15) {
    const __m128i Lane =
        _mm_setr_epi8(B0, B1, B2, B3, B4, B5, B6, B7, B8, B9, B10, B11, B12, B13, B14, B15);
    return _mm256_set_m128i(Lane, Lane);
}
// Bytes Low..Low+15 in the first lane, Low+48..Low+63 in the second.
__attribute__((target("avx2"))) inline __m256i LoadHalves(const uint8_t* Low) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(Low + 48),
                               reinterpret_cast<const __m128i*>(Low));
}
__attribute__((target("avx2"))) inline void StoreHalves(uint8_t* Low, __m256i V) {
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(Low + 48), reinterpret_cast<__m128i*>(Low), V);
}

__attribute__((target("avx2"))) void SwapRedBlueAVX2(const uint8_t* S, uint8_t* D, size_t Pixels) {
    // Output bytes 0-15 from input bytes 0-15 and byte 17 (16 + 1).
    const __m256i Out0From0 = InBothLanes(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
    const __m256i Out0From1 =
        InBothLanes(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
    // Output bytes 16-31 from input byte 15, bytes 16-31 and byte 32.
    const __m256i Out1From0 =
        InBothLanes(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i Out1From1 = InBothLanes(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
    const __m256i Out1From2 =
        InBothLanes(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
    // Output bytes 32-47 from input byte 30 and bytes 32-47.
    const __m256i Out2From1 =
        InBothLanes(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i Out2From2 = InBothLanes(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
    size_t X = 0;
    for (; X + 32 <= Pixels; X += 32, S += 96, D += 96) {
        const __m256i In0 = LoadHalves(S), In1 = LoadHalves(S + 16), In2 = LoadHalves(S + 32);
        const __m256i Out0 = _mm256_or_si256(_mm256_shuffle_epi8(In0, Out0From0),
                                             _mm256_shuffle_epi8(In1, Out0From1));
        const __m256i Out1 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(In0, Out1From0),
                                                             _mm256_shuffle_epi8(In1, Out1From1)),
                                             _mm256_shuffle_epi8(In2, Out1From2));
        const __m256i Out2 = _mm256_or_si256(_mm256_shuffle_epi8(In1, Out2From1),
                                             _mm256_shuffle_epi8(In2, Out2From2));
        StoreHalves(D, Out0);
        StoreHalves(D + 16, Out1);
        StoreHalves(D + 32, Out2);
    }
    SwapRedBlueSSSE3(S, D, Pixels - X);
}

const bool HasSSSE3 = __builtin_cpu_supports("ssse3");
const bool HasAVX2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

void SwapRedBlue(const uint8_t* Src, uint8_t* Dest, size_t Pixels) {
#ifdef PG_X86
    if (HasAVX2) return SwapRedBlueAVX2(Src, Dest, Pixels);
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
