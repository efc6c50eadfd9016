/*
 * Finds the palette index that stands for a colour, by a method chosen by the kind of palette.
 * Fixed palettes are answered by arithmetic on brightness or channels, by a small table or by a
 * search; a palette of kind pUnknown is searched in full or through a cache of 65536 colour cells.
 * The last answer is remembered as well. Neither the memo nor the cache records which palette it
 * belongs to, so Forget must be called before the same object is used with another palette or
 * kind. Lookups write to both, so one object must not serve two threads at once.
 */
#include "PGraphic.h"

#include <array>
#include <climits>
#include <cstdlib>

namespace {

// pGray236: the index nearest to V / 3 for every brightness V, the lower index on a tie.
std::array<uint8_t, 766> MakeGray236Table() {
    const std::vector<TColor>& P = PaletteOfKind(pGray236);
    // Red alone stands for the entry, which holds as long as its three channels are equal.
    auto Level = [&](int I) { return int(GetRValue(P[size_t(I)])); };
    std::array<uint8_t, 766> T{};
    for (int V = 0; V < 766; ++V) {
        int Best = 0;
        // Comparing 3 * level with V keeps the sum of three channels whole, with no rounding of V
        // / 3.
        for (int i = 1; i < 236; ++i)
            if (std::abs(3 * Level(i) - V) < std::abs(3 * Level(Best) - V)) Best = i;
        T[V] = static_cast<uint8_t>(Best);
    }
    return T;
}

// pSys16: for each cell (R shr 6, G shr 6, B shr 6) the system colours worth trying.
constexpr uint8_t Sys16Candidates[64][3] = {
    {0},     {4},        {4},     {12},       {2},     {6},        {6},        {6, 12},
    {2},     {6},        {6},     {6, 14},    {10},    {6, 10},    {6, 14},    {14},
    {1},     {5},        {5},     {5, 12},    {3},     {8},        {8},        {8, 12},
    {3},     {8},        {8},     {7, 8, 14}, {3, 10}, {8, 10},    {7, 8, 14}, {7, 14},
    {1},     {5},        {5},     {5, 13},    {3},     {8},        {8},        {7, 8, 13},
    {3},     {8},        {7, 8},  {7},        {3, 11}, {7, 8, 11}, {7},        {7},
    {9},     {5, 9},     {5, 13}, {13},       {3, 9},  {8, 9},     {7, 8, 13}, {7, 13},
    {3, 11}, {7, 8, 11}, {7},     {7},        {11},    {7, 11},    {7},        {7, 15}};
// How many candidates of each cell count. The unused places hold 0, which is also a valid index,
// so the list cannot mark its own end.
constexpr uint8_t Sys16CandidateCount[64] = {
    1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 3, 2, 2, 3, 2,
    1, 1, 1, 2, 1, 1, 1, 3, 1, 1, 2, 1, 2, 3, 1, 1, 1, 2, 2, 1, 2, 2, 3, 2, 2, 3, 1, 1, 1, 2, 1, 2};

// The squared distance orders colours as the true one would, and its largest value, 3 * 255 * 255
// = 195075, fits an int easily.
int Distance2(TColor A, TColor B) {
    int DR = GetRValue(A) - GetRValue(B), DG = GetGValue(A) - GetGValue(B),
        DB = GetBValue(A) - GetBValue(B);
    return DR * DR + DG * DG + DB * DB;
}

// The entry of Palette nearest to Color; the lowest index on a tie.
uint32_t FullSearch(const std::vector<TColor>& Palette, TColor Color) {
    uint32_t Best = 0;
    int BestD = INT_MAX;
    for (size_t i = 0; i < Palette.size(); ++i) {
        int D = Distance2(Palette[i], Color);
        if (D < BestD) {
            BestD = D;
            Best = static_cast<uint32_t>(i);
            // Nothing later can beat an exact match, and stopping here keeps the lowest index.
            if (!D) break;
        }
    }
    return Best;
}

// Five bits of red, six of green and five of blue give cells 0 to 65535; pure red (255, 0, 0)
// falls in 31 * 2048 = 63488.
constexpr int CellOf(int R, int G, int B) {
    return (R >> 3) * 2048 + (G >> 2) * 32 + (B >> 3);
}

} // namespace

uint32_t TPaletteSearch::Nearest(const std::vector<TColor>& Palette, TPaletteIdent Kind,
                                 TColor Color) {
    // Only the colour is compared, so a run of equal pixels costs one search.
    if (m_memoValid && Color == m_memoColor) return m_memoResult;
    const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
    // V must lie in 0 to 765, the scale of three channels added up; the grey table below has just
    // these 766 places.
    const int V = TPixelGraphic::Brightness(Color, m_rgbWeighting);
    uint32_t Result = 0;
    switch (Kind) {
    case pNone:
        throw EPGNoPalette(PGLangStr(pgtNoPalette));
    case pTrueColor:
        Result = Color;
        break;
    case pBlackWhite:
        // V up to 382 gives 0, and 383 and above gives 1.
        Result = static_cast<uint32_t>((V + 1) / 384);
        break;
    case pSysGray4:
        Result = V <= 192 ? 0 : V <= 480 ? 1 : V <= 670 ? 2 : 3;
        break;
    case pGray4:
        // The greys lie 255 apart on the scale of V: 127 gives 0, 128 gives 1 and 765 gives 3.
        Result = static_cast<uint32_t>((V + 127) / 255);
        break;
    case pGray16:
        Result = static_cast<uint32_t>((V + 25) / 51);
        break;
    case pGray256:
        Result = static_cast<uint32_t>((V + 1) / 3);
        break;
    case pGray236: {
        static const std::array<uint8_t, 766> Table = MakeGray236Table();
        Result = Table[static_cast<size_t>(V)];
        break;
    }
    case pSpecial125: {
        // Levels 0 to 4 begin at 0, 33, 97, 161 and 224. The formula alone would put 224 in level
        // 3, as (224 + 31) / 64 = 3, so it is raised to 225 first.
        auto L = [](int C) { return ((C == 224 ? 225 : C) + 31) / 64; };
        Result = static_cast<uint32_t>(L(R) * 25 + L(G) * 5 + L(B));
        break;
    }
    case pSpecial216:
        // Each channel is divided down to a level of 0 to 5 before it is weighted: 26 gives 0, 27
        // gives 1, and white gives 5 * 36 + 5 * 6 + 5 = 215.
        Result = static_cast<uint32_t>((R + 24) / 51 * 36 + (G + 24) / 51 * 6 + (B + 24) / 51);
        break;
    case pSys16: {
        const int Cell = (R >> 6) * 16 + (G >> 6) * 4 + (B >> 6);
        const std::vector<TColor>& P = PaletteOfKind(pSys16);
        int BestD = INT_MAX;
        for (int k = 0; k < Sys16CandidateCount[Cell]; ++k) {
            const int Cand = Sys16Candidates[Cell][k];
            const int D = Distance2(P[Cand], Color);
            // Candidates are listed in ascending order, so the strict comparison leaves a tie to
            // the lower index.
            if (D < BestD) BestD = D, Result = static_cast<uint32_t>(Cand);
        }
        break;
    }
    case pSpecial252:
        // A full search gives the nearest entry with the lowest index on a tie.
        Result = FullSearch(PaletteOfKind(pSpecial252), Color);
        break;
    case pUnknown:
        if (Palette.empty()) {
            Result = 0;
        } else if (!m_useColorCache) {
            Result = FullSearch(Palette, Color);
        } else {
            // Filled on first use and after Forget. Indexes are kept in one byte, so the palette
            // may have at most 256 entries.
            if (!m_cacheIndex) FillColorCache(Palette);
            const int Cell = CellOf(R, G, B);
            if (m_cacheFilled[Cell >> 3] >> (Cell & 7) & 1) {
                // All colours of a cell share one answer, which may differ from what a full search
                // would give for this very colour.
                Result = m_cacheIndex[Cell];
            } else {
                // A cell no entry has claimed takes the answer of the first colour asked for in
                // it, and keeps it.
                Result = FullSearch(Palette, Color);
                m_cacheIndex[Cell] = static_cast<uint8_t>(Result);
                m_cacheFilled[Cell >> 3] |= static_cast<uint8_t>(1 << (Cell & 7));
            }
        }
        break;
    case pOptimized252Sys16:
    case pSource:
        Result = 0;
        break;
    }
    // Reached only when an answer was found; the throw for pNone leaves the memo as it was.
    m_memoColor = Color;
    m_memoResult = Result;
    m_memoValid = true;
    return Result;
}

// Every entry claims the free cells on the surface of the cube of half-width d around its own
// cell, for d = 0 to 4, entry by entry within each d.
void TPaletteSearch::FillColorCache(const std::vector<TColor>& Palette) {
    m_cacheIndex.reset(new uint8_t[65536]());
    // One bit for each cell tells whether its index counts, since index 0 is a valid answer.
    m_cacheFilled.reset(new uint8_t[8192]());
    // With d outermost, an entry few cells away wins over a farther one whatever their order; at
    // equal d the lower index wins. Of two entries in the same cell, the second never gets it.
    for (int d = 0; d <= 4; ++d)
        for (size_t i = 0; i < Palette.size(); ++i) {
            const int R0 = GetRValue(Palette[i]) >> 3, G0 = GetGValue(Palette[i]) >> 2,
                      B0 = GetBValue(Palette[i]) >> 3;
            for (int r = R0 - d; r <= R0 + d; ++r) {
                if (r < 0 || r > 31) continue;
                for (int g = G0 - d; g <= G0 + d; ++g) {
                    if (g < 0 || g > 63) continue;
                    const bool Face = r == R0 - d || r == R0 + d || g == G0 - d || g == G0 + d;
                    // On a face in r or g the whole run of b belongs to the surface; elsewhere
                    // only its two ends do, hence the step of 2 * d. At d = 0 Face is true, so the
                    // step is never zero.
                    for (int b = B0 - d; b <= B0 + d; b += (Face ? 1 : 2 * d)) {
                        if (b >= 0 && b <= 31) {
                            const int Cell = r * 2048 + g * 32 + b;
                            if (!(m_cacheFilled[Cell >> 3] >> (Cell & 7) & 1)) {
                                m_cacheIndex[Cell] = static_cast<uint8_t>(i);
                                m_cacheFilled[Cell >> 3] |= static_cast<uint8_t>(1 << (Cell & 7));
                            }
                        }
                        if (d == 0) break;
                    }
                }
            }
        }
}

// The next lookup in a pUnknown palette with the cache on builds the tables afresh.
void TPaletteSearch::Forget() {
    m_memoValid = false;
    m_cacheIndex.reset();
    m_cacheFilled.reset();
}

// The memo goes because the two ways of searching can answer differently. The cache tables stay
// and are used again when the flag returns, so a palette changed meanwhile still needs Forget.
void TPaletteSearch::SetUseColorCache(bool Flag) {
    if (Flag == m_useColorCache) return;
    m_useColorCache = Flag;
    m_memoValid = false;
}

// Weighting changes the brightness and so the remembered answer; the cache rests on colour
// distance alone and stays valid.
void TPaletteSearch::SetRGBWeighting(bool Flag) {
    if (Flag == m_rgbWeighting) return;
    m_rgbWeighting = Flag;
    m_memoValid = false;
}
