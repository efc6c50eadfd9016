/*
 * Keeps a picture's pixels, bitmap header, colour table, palette, palette kind and nearest-colour
 * search in step with one another. Up to 8 bits per pixel a pixel value is a palette index; at 24
 * bits it is the colour itself, and the background follows the same rule. Size and format changes
 * meet in Resize, which drops the old pixels and rebuilds the header from the new fields. Palette
 * edits lower the kind to pUnknown, and IdentifyPalette finds it again by comparing with the fixed
 * palettes. Change notices pass through Changed, which is silent while an update bracket is open.
 */
#include "PGraphic.h"

#include <array>
#include <cmath>
#include <cstring>

TPGBitCount BitCountFromNum(int N) {
    switch (N) {
    case 1:
        return pgbc1;
    case 4:
        return pgbc4;
    case 8:
        return pgbc8;
    case 24:
        return pgbc24;
    }
    throw EPGInvalidBitCountNum(PGLangStr(pgtInvalidValueFor, "BitCountNum"));
}

int BitCountNum(TPGBitCount B) {
    static constexpr int Num[] = {1, 4, 8, 24};
    // Indexed by the enum's value, so the entries must stay in the order of TPGBitCount.
    return Num[B];
}

int PaletteCapacityOf(TPGBitCount B) {
    static constexpr int Cap[] = {2, 16, 256, 0};
    return Cap[B];
}

namespace {

// The special 252-colour palette, written as 0xRRGGBB.
constexpr uint32_t Special252[252] = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000040, 0x0000C0,
    0x004000, 0x004040, 0x004080, 0x0040C0, 0x0040FF, 0x008040, 0x0080C0, 0x0080FF, 0x00C000,
    0x00C040, 0x00C080, 0x00C0C0, 0x00C0FF, 0x00FF40, 0x00FF80, 0x00FFC0, 0x400000, 0x400040,
    0x400080, 0x4000C0, 0x4000FF, 0x404000, 0x404040, 0x404080, 0x4040C0, 0x4040FF, 0x408000,
    0x408040, 0x408080, 0x4080C0, 0x4080FF, 0x40C000, 0x40C040, 0x40C080, 0x40C0C0, 0x40C0FF,
    0x40FF00, 0x40FF40, 0x40FF80, 0x40FFC0, 0x40FFFF, 0x800040, 0x8000C0, 0x8000FF, 0x804000,
    0x804040, 0x804080, 0x8040C0, 0x8040FF, 0x808040, 0x8080C0, 0x8080FF, 0x80C000, 0x80C040,
    0x80C080, 0x80C0C0, 0x80C0FF, 0x80FF00, 0x80FF40, 0x80FF80, 0x80FFC0, 0x80FFFF, 0xC00000,
    0xC00040, 0xC00080, 0xC000C0, 0xC000FF, 0xC04000, 0xC04040, 0xC04080, 0xC040C0, 0xC040FF,
    0xC08000, 0xC08040, 0xC08080, 0xC080C0, 0xC080FF, 0xC0C000, 0xC0C040, 0xC0C080, 0xC0C0FF,
    0xC0FF00, 0xC0FF40, 0xC0FF80, 0xC0FFC0, 0xC0FFFF, 0xFF0040, 0xFF0080, 0xFF00C0, 0xFF4000,
    0xFF4040, 0xFF4080, 0xFF40C0, 0xFF40FF, 0xFF8000, 0xFF8040, 0xFF8080, 0xFF80C0, 0xFF80FF,
    0xFFC000, 0xFFC040, 0xFFC080, 0xFFC0C0, 0xFFC0FF, 0xFFFF40, 0xFFFF80, 0xFFFFC0, 0x202020,
    0x606060, 0xA0A0A0, 0xE0E0E0, 0xFFE0FF, 0xE0E0FF, 0xE0FFFF, 0xE0FFE0, 0xFFFFE0, 0xFFE0E0,
    0xFFC0E0, 0xE0C0FF, 0xC0E0FF, 0xC0FFE0, 0xE0FFC0, 0xFFE0C0, 0xE0C0E0, 0xC0C0E0, 0xC0E0E0,
    0xC0E0C0, 0xE0E0C0, 0xE0C0C0, 0xFFA0C0, 0xFFA0E0, 0xFFA0FF, 0xE0A0FF, 0xC0A0FF, 0xA0A0FF,
    0xA0C0FF, 0xA0E0FF, 0xA0FFFF, 0xA0FFE0, 0xA0FFC0, 0xA0FFA0, 0xC0FFA0, 0xE0FFA0, 0xFFFFA0,
    0xFFE0A0, 0xFFC0A0, 0xFFA0A0, 0xE0A0C0, 0xE0A0E0, 0xC0A0E0, 0xA0A0E0, 0xA0C0E0, 0xA0E0E0,
    0xA0E0C0, 0xA0E0A0, 0xC0E0A0, 0xE0E0A0, 0xE0C0A0, 0xE0A0A0, 0xFF80A0, 0xFF80E0, 0xE080FF,
    0xA080FF, 0x80A0FF, 0x80E0FF, 0x80FFE0, 0x80FFA0, 0xA0FF80, 0xE0FF80, 0xFFE080, 0xFFA080,
    0xC0A0C0, 0xA0A0C0, 0xA0C0C0, 0xA0C0A0, 0xC0C0A0, 0xC0A0A0, 0xE080A0, 0xE080C0, 0xE080E0,
    0xC080E0, 0xA080E0, 0x8080E0, 0x80A0E0, 0x80C0E0, 0x80E0E0, 0x80E0C0, 0x80E0A0, 0x80E080,
    0xA0E080, 0xC0E080, 0xE0E080, 0xE0C080, 0xE0A080, 0xE08080, 0xFF6080, 0xFF60A0, 0xFF60C0,
    0xFF60E0, 0xFF60FF, 0xE060FF, 0xC060FF, 0xA060FF, 0x8060FF, 0x6060FF, 0x6080FF, 0x60A0FF,
    0x60C0FF, 0x60E0FF, 0x60FFFF, 0x60FFE0, 0x60FFC0, 0x60FFA0, 0x60FF80, 0x60FF60, 0x80FF60,
    0xA0FF60, 0xC0FF60, 0xE0FF60, 0xFFFF60, 0xFFE060, 0xFFC060, 0xFFA060, 0xFF8060, 0xFF6060,
    0xC080A0, 0xA080C0, 0x80A0C0, 0x80C0A0, 0xA0C080, 0xC0A080, 0xE06080, 0xE060A0, 0xE060C0,
};

// The table has red in the high byte while TColor has it in the low one: 0x800000 becomes
// 0x000080.
constexpr TColor FromRRGGBB(uint32_t V) {
    return RGB(V >> 16 & 255, V >> 8 & 255, V & 255);
}

std::vector<TColor> Grays(int N, int (*Level)(int)) {
    std::vector<TColor> P;
    for (int i = 0; i < N; ++i) P.push_back(RGB(Level(i), Level(i), Level(i)));
    return P;
}

// Stretches indexes 0 to 235 over 0 to 255 with rounding: 6 gives 6.51, so level 7, and 235 gives
// exactly 255.
int Gray236Level(int I) {
    return static_cast<int>(std::lround(I * 255.0 / 235.0));
}

// Blue varies fastest, so the colour of levels (r, g, b) lies at index (r * Levels + g) * Levels +
// b; with 6 levels, (1, 2, 3) is entry 51.
std::vector<TColor> Cube(int Levels, int (*Level)(int)) {
    std::vector<TColor> P;
    for (int r = 0; r < Levels; ++r)
        for (int g = 0; g < Levels; ++g)
            for (int b = 0; b < Levels; ++b) P.push_back(RGB(Level(r), Level(g), Level(b)));
    return P;
}

std::array<std::vector<TColor>, 15> MakeKindPalettes() {
    std::array<std::vector<TColor>, 15> K;
    K[pBlackWhite] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    K[pSysGray4] = {RGB(0, 0, 0), RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
    // The first 16 entries of the 252-colour table double as the pSys16 palette.
    for (int i = 0; i < 16; ++i) K[pSys16].push_back(FromRRGGBB(Special252[i]));
    K[pGray4] = Grays(4, [](int I) { return I * 255 / 3; });
    K[pGray16] = Grays(16, [](int I) { return I * 255 / 15; });
    K[pGray236] = Grays(236, Gray236Level);
    K[pGray256] = Grays(256, [](int I) { return I; });
    // Rounds up so that the steps come out as 0, 64, 128, 192 and 255: for N = 1, 258 >> 2 is 64.
    // The six-level cube below divides evenly into steps of 51.
    K[pSpecial125] = Cube(5, [](int N) { return (N * 255 + 3) >> 2; });
    K[pSpecial216] = Cube(6, [](int N) { return (N * 255 + 4) / 5; });
    for (uint32_t V : Special252) K[pSpecial252].push_back(FromRRGGBB(V));
    return K;
}

} // namespace

const std::vector<TColor>& PaletteOfKind(TPaletteIdent Kind) {
    // Built once, at the first call, and kept until the program ends, so the returned references
    // stay valid. Kinds that MakeKindPalettes does not fill give an empty vector.
    static const std::array<std::vector<TColor>, 15> Palettes = MakeKindPalettes();
    return Palettes[Kind];
}

TPixelGraphic::TPixelGraphic() : m_gamma(DefaultGamma) {}

TPixelGraphic::~TPixelGraphic() = default;

void TPixelGraphic::SetSize(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount) {
    Resize(AWidth, AHeight, ABitCount, true);
}

bool TPixelGraphic::SetSizeForOverwrite(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount) {
    return Resize(AWidth, AHeight, ABitCount, false);
}

bool TPixelGraphic::Resize(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount, bool Zeroed) {
    // A negative size is refused before any member changes, so the picture keeps its pixels; a
    // failure further down leaves it empty.
    if (AWidth < 0) throw EPGInvalidSize(PGLangStr(pgtNegativeWidth));
    if (AHeight < 0) throw EPGInvalidSize(PGLangStr(pgtNegativeHeight));
    // An unchanged size and format keeps the buffer, header and palette and only fills the pixels
    // with the background. The answer is false because the fill has replaced the old pixels.
    if (AWidth == m_width && AHeight == m_height && ABitCount == m_bitCount) {
        Clear();
        return false;
    }
    // The old buffer goes before the new one is requested, so the two never take up memory
    // together. Emptying the header as well keeps SetPaletteCount below from rebuilding a colour
    // table for a picture without pixels.
    m_bits.reset();
    m_bitmapInfo.clear();
    m_width = m_height = m_bytesPerRow = m_imageSize = 0;
    m_bitCount = ABitCount;
    bool Uncleared = false;
    // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 words, so 16 bytes of which the last is padding.
    const int64_t Row = (int64_t(BitCountNum(ABitCount)) * AWidth + 31) / 32 * 4;
    const int64_t Size = Row * AHeight;
    // Refused before anything is allocated; the picture stays empty.
    if (Size > INT32_MAX) throw EPixelGraphic(PGLangStr(pgtFailed, "CreateDIBSection"));
    if (Size > 0) {
        const int C = PaletteCapacityOf(ABitCount);
        // A palette too long for the new format loses its tail; at 24 bits the capacity is 0 and
        // it goes altogether. A picture of size 0 does not come here and keeps its palette.
        if (PaletteCount() > C) SetPaletteCount(C);
        if (ABitCount == pgbc24) m_paletteIdent = pTrueColor;
        m_bits = Zeroed ? AllocatePixelMemory(static_cast<size_t>(Size))
                        : AllocatePixelMemoryForOverwrite(static_cast<size_t>(Size), Uncleared);
        if (!m_bits) throw EPixelGraphic(PGLangStr(pgtFailed, "CreateDIBSection"));
    }
    m_width = AWidth;
    m_height = AHeight;
    m_bytesPerRow = static_cast<int32_t>(Row);
    m_imageSize = static_cast<int32_t>(Size);
    // Must follow the assignments above, since the header is written from the size fields.
    if (m_bits) UpdateColorTable();
    Changed();
    return Uncleared;
}

void TPixelGraphic::SetWidth(int32_t W) {
    // The test protects the pixels: SetSize clears them even when the size stays the same. The
    // height and bit count setters rely on the same test.
    if (W != m_width) SetSize(W, m_height, m_bitCount);
}

void TPixelGraphic::SetHeight(int32_t H) {
    if (H != m_height) SetSize(m_width, H, m_bitCount);
}

void TPixelGraphic::SetBitCount(TPGBitCount B) {
    if (B != m_bitCount) SetSize(m_width, m_height, B);
}

// The header and colour table that go with the buffer: a bitmap information header of 40
// bytes and PaletteCapacity entries mirroring the palette.
void TPixelGraphic::UpdateColorTable() {
    const int C = PaletteCapacity();
    // Starting from zeroes settles the fields not written below, among them the compression field,
    // where 0 means uncompressed.
    m_bitmapInfo.assign(40 + 4 * static_cast<size_t>(C), 0);
    uint8_t* H = m_bitmapInfo.data();
    // Writes the low byte first, as the bitmap format demands, whatever the byte order of the
    // machine.
    auto Put32 = [](uint8_t* P, uint32_t V) {
        P[0] = uint8_t(V), P[1] = uint8_t(V >> 8), P[2] = uint8_t(V >> 16), P[3] = uint8_t(V >> 24);
    };
    Put32(H, 40);
    Put32(H + 4, static_cast<uint32_t>(m_width));
    // A positive height declares the rows bottom-up, which is how ScanLine addresses them.
    Put32(H + 8, static_cast<uint32_t>(m_height));
    H[12] = 1;
    H[14] = static_cast<uint8_t>(BitsPerPixel());
    Put32(H + 20, static_cast<uint32_t>(m_imageSize));
    Put32(H + 32, static_cast<uint32_t>(C));
    for (int i = 0; i < C; ++i) {
        // Slots past the palette's end repeat entry 0, or are black when there is no palette, so
        // the table has its full capacity.
        TColor E = i < PaletteCount() ? m_palette[i] : PaletteCount() ? m_palette[0] : 0;
        uint8_t* P = H + 40 + 4 * i;
        P[0] = GetBValue(E), P[1] = GetGValue(E), P[2] = GetRValue(E), P[3] = 0;
    }
}

void TPixelGraphic::Clear() {
    if (!m_bits || m_width <= 0 || m_height <= 0) return;
    // Zero is the same bit pattern in each format, so one fill covers the whole buffer, row
    // padding included.
    if (m_backGroundColor == 0) {
        std::memset(m_bits.get(), 0, static_cast<size_t>(m_imageSize));
    } else if (m_bitCount == pgbc8) {
        for (int32_t y = 0; y < m_height; ++y)
            std::memset(ScanLine(y), static_cast<uint8_t>(m_backGroundColor),
                        static_cast<size_t>(m_width));
    } else {
        // At 1 and 4 bits several pixels share a byte and at 24 bits one spans three, so SetPixel
        // does the packing.
        for (int32_t y = 0; y < m_height; ++y)
            for (int32_t x = 0; x < m_width; ++x) SetPixel(x, y, m_backGroundColor);
    }
    Changed();
}

uint32_t TPixelGraphic::GetPixel(int32_t X, int32_t Y) const {
    if (X < 0 || Y < 0 || X >= m_width || Y >= m_height || !m_bits) {
        if (m_rangeCheck) throw EPGXYIndexOutOfRange(PGLangStr(pgtXYIndexOutOfRange));
        // Without range checking, a read outside the picture gives the background value, in the
        // same form as a pixel: an index or, at 24 bits, a colour.
        return m_backGroundColor;
    }
    const uint8_t* Row = ScanLine(Y);
    switch (m_bitCount) {
    case pgbc1:
        // The leftmost pixel is the byte's top bit: X = 10 reads byte 1 shifted right by 5.
        return Row[X >> 3] >> (7 - (X & 7)) & 1;
    case pgbc4:
        return X & 1 ? Row[X >> 1] & 15 : Row[X >> 1] >> 4;
    case pgbc8:
        return Row[X];
    case pgbc24: {
        const uint8_t* P = Row + 3 * static_cast<size_t>(X);
        return RGB(P[2], P[1], P[0]);
    }
    }
    return 0;
}

void TPixelGraphic::SetPixel(int32_t X, int32_t Y, uint32_t Value) {
    if (X < 0 || Y < 0 || X >= m_width || Y >= m_height || !m_bits) {
        if (m_rangeCheck) throw EPGXYIndexOutOfRange(PGLangStr(pgtXYIndexOutOfRange));
        return;
    }
    uint8_t* Row = ScanLine(Y);
    switch (m_bitCount) {
    case pgbc1: {
        const uint8_t Mask = static_cast<uint8_t>(0x80 >> (X & 7));
        // Only the value 1 sets the bit; any other value, 2 or 255 for instance, clears it.
        if (Value == 1)
            Row[X >> 3] |= Mask;
        else
            Row[X >> 3] &= static_cast<uint8_t>(~Mask);
        break;
    }
    case pgbc4: {
        // Two pixels share the byte, the even X in its high half. The neighbour's half is kept and
        // only the low four bits of Value count, so 0x17 stores 7.
        uint8_t& B = Row[X >> 1];
        B = X & 1 ? static_cast<uint8_t>((B & 0xF0) | (Value & 15))
                  : static_cast<uint8_t>((B & 0x0F) | (Value & 15) << 4);
        break;
    }
    case pgbc8:
        Row[X] = static_cast<uint8_t>(Value);
        break;
    case pgbc24: {
        uint8_t* P = Row + 3 * static_cast<size_t>(X);
        // Memory order is blue, green, red, the reverse of TColor's bytes: pure red, 0x0000FF, is
        // stored as 00 00 FF.
        P[0] = static_cast<uint8_t>(Value >> 16);
        P[1] = static_cast<uint8_t>(Value >> 8);
        P[2] = static_cast<uint8_t>(Value);
        break;
    }
    }
}

TColor TPixelGraphic::GetPixelColor(int32_t X, int32_t Y) const {
    if (m_bitCount == pgbc24) return GetPixel(X, Y);
    // A pixel index beyond the palette's end throws EPGInvalidPaletteIndex, unless the kind is
    // pTrueColor, where the value comes back as it is.
    return GetPaletteEntry(static_cast<int32_t>(GetPixel(X, Y)));
}

void TPixelGraphic::SetPixelColor(int32_t X, int32_t Y, TColor Color) {
    if (m_bitCount == pgbc24)
        SetPixel(X, Y, Color);
    else
        SetPixel(X, Y, NearestPaletteIndex(Color));
}

void TPixelGraphic::SetBackGroundColor(TColor Color) {
    // Stored in the form of the current format and not converted when the bit count or palette
    // changes later, so set those first.
    m_backGroundColor = m_bitCount == pgbc24 ? Color : NearestPaletteIndex(Color);
}

TColor TPixelGraphic::BackGroundColorAsColor() const {
    if (m_bitCount == pgbc24) return m_backGroundColor;
    return GetPaletteEntry(static_cast<int32_t>(m_backGroundColor));
}

TColor TPixelGraphic::GetPaletteEntry(int32_t I) const {
    if (m_paletteIdent == pTrueColor) return static_cast<TColor>(I);
    if (I < 0 || I >= PaletteCount())
        throw EPGInvalidPaletteIndex(PGLangStr(pgtInvalidPaletteIndex));
    return m_palette[static_cast<size_t>(I)];
}

void TPixelGraphic::PaletteChanged() {
    m_search.Forget();
}

void TPixelGraphic::SetPaletteEntry(int32_t I, TColor Color) {
    // These two kinds have no entries to edit; a caller that has just made room for some must have
    // the kind at pUnknown first.
    if (m_paletteIdent == pNone || m_paletteIdent == pTrueColor)
        throw EPGNoPalette(PGLangStr(pgtNoPalette));
    if (I < 0 || I >= PaletteCount())
        throw EPGInvalidPaletteIndex(PGLangStr(pgtInvalidPaletteIndex));
    Color &= 0xFFFFFF;
    m_palette[static_cast<size_t>(I)] = Color;
    if (!m_bitmapInfo.empty()) {
        if (I == 0) {
            // A single write would leave those repeated slots with the old colour.
            UpdateColorTable(); // entries past the palette mirror entry 0
        } else if (I < PaletteCapacity()) {
            uint8_t* P = m_bitmapInfo.data() + 40 + 4 * I;
            P[0] = GetBValue(Color), P[1] = GetGValue(Color), P[2] = GetRValue(Color), P[3] = 0;
        }
    }
    // The search treats fixed kinds by their known colours, so an edited palette must not keep
    // such a kind. Even writing the same colour drops it, until IdentifyPalette runs.
    m_paletteIdent = pUnknown;
    PaletteChanged();
}

void TPixelGraphic::SetPaletteCount(int32_t N) {
    if (N < 0 || N > 256) throw EPGInvalidPaletteIndex(PGLangStr(pgtInvalidPaletteIndex));
    if (N != PaletteCount()) {
        // Added entries are black. An unchanged count leaves both entries and kind alone, but the
        // search still forgets.
        m_palette.resize(static_cast<size_t>(N), 0);
        m_paletteIdent = N > 0 ? pUnknown : pNone;
        if (!m_bitmapInfo.empty()) UpdateColorTable();
    }
    PaletteChanged();
}

void TPixelGraphic::SetPaletteIdent(TPaletteIdent Kind) {
    if (Kind == m_paletteIdent) return;
    switch (Kind) {
    case pNone:
    case pTrueColor:
        SetPaletteCount(0);
        // Set after SetPaletteCount, which puts pNone here whenever it empties a palette.
        m_paletteIdent = Kind;
        break;
    case pUnknown:
        m_paletteIdent = pUnknown;
        break;
    case pOptimized252Sys16:
    case pSource:
        // These kinds have no fixed colours to load, so asking for them changes nothing.
        return;
    default: {
        const std::vector<TColor>& P = PaletteOfKind(Kind);
        SetPaletteCount(static_cast<int32_t>(P.size()));
        m_paletteIdent = pUnknown;
        m_palette = P;
        // SetPaletteCount may have rebuilt the table already, but before the new colours were in
        // place.
        if (!m_bitmapInfo.empty()) UpdateColorTable();
        m_paletteIdent = Kind;
        break;
    }
    }
    PaletteChanged();
}

void TPixelGraphic::IdentifyPalette() {
    // The gray flag is worked out only here, so palette edits show in GrayPalette after the next
    // call. Below 24 bits an empty palette counts as gray.
    m_grayPalette = m_bitCount != pgbc24;
    if (m_grayPalette)
        for (TColor C : m_palette)
            if (GetRValue(C) != GetGValue(C) || GetGValue(C) != GetBValue(C)) m_grayPalette = false;
    static constexpr TPaletteIdent Order[] = {pBlackWhite, pGray4,     pSysGray4, pGray16,
                                              pGray236,    pGray256,   pSys16,    pSpecial216,
                                              pSpecial125, pSpecial252};
    TPaletteIdent Kind;
    if (m_palette.empty())
        Kind = m_bitCount == pgbc24 ? pTrueColor : pNone;
    else
        Kind = pUnknown;
    for (TPaletteIdent K : Order)
        if (m_palette == PaletteOfKind(K)) {
            Kind = K;
            break;
        }
    if (Kind != m_paletteIdent) {
        m_paletteIdent = Kind;
        PaletteChanged();
    }
}

void TPixelGraphic::CopyPalette(const TPixelGraphic& Source) {
    SetPaletteCount(Source.PaletteCount());
    // With an unchanged count the old kind would survive, and SetPaletteEntry refuses pNone and
    // pTrueColor.
    if (Source.PaletteCount() > 0 && m_paletteIdent != pUnknown) m_paletteIdent = pUnknown;
    for (int32_t i = 0; i < Source.PaletteCount(); ++i) SetPaletteEntry(i, Source.m_palette[i]);
    IdentifyPalette();
}

int TPixelGraphic::Brightness(TColor Color, bool Weighted) {
    const int R = GetRValue(Color), G = GetGValue(Color), B = GetBValue(Color);
    // The weights add up to 3000, so both forms run from 0 to 765 and can be compared; pure green
    // gives 449 weighted and 255 plain.
    return Weighted ? (897 * R + 1761 * G + 342 * B) / 1000 : R + G + B;
}

uint32_t TPixelGraphic::NearestPaletteIndex(TColor Color) {
    return m_search.Nearest(m_palette, m_paletteIdent, Color);
}

void TPixelGraphic::SetUseColorCache(bool Flag) {
    if (Flag == m_search.UseColorCache()) return;
    m_search.SetUseColorCache(Flag);
    Changed();
}

void TPixelGraphic::SetRGBWeighting(bool Flag) {
    m_search.SetRGBWeighting(Flag);
}

void TPixelGraphic::EndUpdate() {
    // Counted down before the handler is called, so the bracket is closed even if the handler
    // throws.
    --m_updateCount;
    Changed();
}

void TPixelGraphic::Changed() {
    // Changes inside a bracket are not queued: the outermost EndUpdate gives one notice however
    // many there were, even none.
    if (m_updateCount == 0 && onChange) onChange(this);
}

TUpdateBracket::~TUpdateBracket() noexcept(false) {
    // An exception leaving a destructor during stack unwinding ends the program, so the handler's
    // failure is swallowed then; otherwise it reaches the caller.
    if (std::uncaught_exceptions()) {
        try {
            m_picture.EndUpdate();
        } catch (...) {
        }
    } else {
        m_picture.EndUpdate();
    }
}

void TPixelGraphic::Assign(const TPixelGraphic* Source) {
    if (!Source) {
        // Null empties the picture but leaves its palette and settings as they are.
        SetSize(0, 0, pgbc24);
        return;
    }
    // Without this test SetSize would clear the very pixels about to be copied.
    if (Source == this) return;
    TUpdateBracket Bracket(*this);
    SetSize(Source->m_width, Source->m_height, Source->m_bitCount);
    // Size and format are equal by now, hence the row layout too, and one block copy does for all
    // rows.
    if (m_imageSize)
        std::memcpy(m_bits.get(), Source->m_bits.get(), static_cast<size_t>(m_imageSize));
    // The kind comes before the count, because setting pNone or pTrueColor empties the palette.
    SetPaletteIdent(Source->m_paletteIdent);
    SetPaletteCount(Source->PaletteCount());
    m_backGroundColor = Source->m_backGroundColor;
    m_rangeCheck = Source->m_rangeCheck;
    m_gamma = Source->m_gamma;
    m_search.SetRGBWeighting(Source->RGBWeighting());
    m_search.SetUseColorCache(Source->UseColorCache());
    if (Source->PaletteCount() > 0 && (m_paletteIdent == pNone || m_paletteIdent == pTrueColor))
        m_paletteIdent = pUnknown;
    for (int32_t i = 0; i < Source->PaletteCount(); ++i) SetPaletteEntry(i, Source->m_palette[i]);
    // Each SetPaletteEntry above left the kind at pUnknown; this recognises a fixed palette again
    // and refreshes the gray flag.
    IdentifyPalette();
}
