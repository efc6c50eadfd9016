#pragma once

#include "PGDecode.h"
#include "PGExceptions.h"
#include "PGLang.h"
#include "PGPixelMemory.h"
#include "PGStream.h"
#include "PGWarning.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A colour: 0x00BBGGRR, red in the low byte.
using TColor = uint32_t;

constexpr TColor RGB(uint32_t R, uint32_t G, uint32_t B) {
    return R | G << 8 | B << 16;
}
constexpr uint8_t GetRValue(TColor C) {
    return static_cast<uint8_t>(C);
}
constexpr uint8_t GetGValue(TColor C) {
    return static_cast<uint8_t>(C >> 8);
}
constexpr uint8_t GetBValue(TColor C) {
    return static_cast<uint8_t>(C >> 16);
}

enum TPGBitCount : uint8_t { pgbc1, pgbc4, pgbc8, pgbc24 };

enum TPaletteIdent : uint8_t {
    pNone,
    pTrueColor,
    pUnknown,
    pBlackWhite,
    pSysGray4,
    pSys16,
    pGray4,
    pGray16,
    pGray236,
    pGray256,
    pSpecial125,
    pSpecial216,
    pSpecial252,
    pOptimized252Sys16,
    pSource
};

TPGBitCount BitCountFromNum(int N);   // 1, 4, 8, 24; else EPGInvalidBitCountNum
int BitCountNum(TPGBitCount B);       // 1, 4, 8, 24
int PaletteCapacityOf(TPGBitCount B); // 2, 16, 256, 0

// The colours of the fixed palette kinds (pBlackWhite ... pSpecial252); empty for other kinds.
const std::vector<TColor>& PaletteOfKind(TPaletteIdent Kind);

// The search for a colour's nearest palette entry: the fixed kinds by arithmetic or a table,
// other palettes by a full search (the lowest index on a tie), remembering the last query and,
// with the colour cache, the answer for each of 32 x 64 x 32 cells (PGPaletteSearch.cpp).
class TPaletteSearch {
public:
    uint32_t Nearest(const std::vector<TColor>& Palette, TPaletteIdent Kind, TColor Color);
    // The palette changed: what was remembered goes.
    void Forget();
    bool UseColorCache() const { return m_useColorCache; }
    void SetUseColorCache(bool Flag);
    // Brightness weighted by the eye's sensitivity for the grey kinds.
    bool RGBWeighting() const { return m_rgbWeighting; }
    void SetRGBWeighting(bool Flag);

private:
    void FillColorCache(const std::vector<TColor>& Palette);

    bool m_rgbWeighting = true;
    bool m_useColorCache = true;
    TColor m_memoColor = 0;
    uint32_t m_memoResult = 0;
    bool m_memoValid = false;
    std::unique_ptr<uint8_t[]> m_cacheIndex, m_cacheFilled; // cells and a bit table of filled
};

// Base of everything that tells of its changes or of the progress of its work.
class TNotifier {
public:
    virtual ~TNotifier() = default;
};

using TNotifyEvent = std::function<void(TNotifier* Notifier)>;

// The decoded picture: rows of 1, 4, 8 or 24 bits per pixel, stored bottom-up and padded to
// 4 bytes, behind a 40-byte bitmap information header and a colour table, with a palette of
// up to 256 colours, its recognised kind and the search for a colour's nearest entry. Loading
// is PGReaders.h, drawing PGDraw.h, copies PGCopy.h, colour reduction PGColorReduction.h; a
// picture only tells of its own changes (OnChange).
class TPixelGraphic : public TNotifier {
public:
    TPixelGraphic();
    ~TPixelGraphic() override;
    TPixelGraphic(const TPixelGraphic&) = delete;
    TPixelGraphic& operator=(const TPixelGraphic&) = delete;

    // Size and pixels
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    bool Empty() const { return !m_bits; }
    TPGBitCount BitCount() const { return m_bitCount; }
    int BitsPerPixel() const { return BitCountNum(m_bitCount); }
    int PaletteCapacity() const { return PaletteCapacityOf(m_bitCount); }
    int32_t BytesPerRow() const { return m_bytesPerRow; }
    int32_t ImageSize() const { return m_imageSize; }
    uint8_t* Bits() { return m_bits.get(); }
    const uint8_t* Bits() const { return m_bits.get(); }
    // Picture row Y (0 = top); no range check.
    uint8_t* ScanLine(int32_t Y) {
        return m_bits.get() +
               static_cast<size_t>(m_bytesPerRow) * static_cast<size_t>(m_height - Y - 1);
    }
    const uint8_t* ScanLine(int32_t Y) const {
        return m_bits.get() +
               static_cast<size_t>(m_bytesPerRow) * static_cast<size_t>(m_height - Y - 1);
    }
    // The 40-byte header followed by the colour table (PaletteCapacity entries of blue, green,
    // red, 0); empty when the picture is.
    const std::vector<uint8_t>& BitmapInfo() const { return m_bitmapInfo; }

    void SetSize(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount);
    // SetSize for a reader that writes every byte of the pixels, or clears what it leaves
    // (TUnwrittenCleared): true when the new pixel memory may hold old bytes.
    bool SetSizeForOverwrite(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount);
    void SetWidth(int32_t W);
    void SetHeight(int32_t H);
    void SetBitCount(TPGBitCount B);
    void Clear();

    uint32_t GetPixel(int32_t X, int32_t Y) const;
    void SetPixel(int32_t X, int32_t Y, uint32_t Value);
    TColor GetPixelColor(int32_t X, int32_t Y) const;
    void SetPixelColor(int32_t X, int32_t Y, TColor Color);

    uint32_t BackGroundColor() const { return m_backGroundColor; }
    void SetBackGroundColor(TColor Color);
    TColor BackGroundColorAsColor() const;

    // Palette
    int32_t PaletteCount() const { return static_cast<int32_t>(m_palette.size()); }
    const std::vector<TColor>& PaletteEntries() const { return m_palette; }
    TPaletteIdent PaletteIdent() const { return m_paletteIdent; }
    bool GrayPalette() const { return m_grayPalette; }
    TColor GetPaletteEntry(int32_t I) const;
    void SetPaletteEntry(int32_t I, TColor Color);
    void SetPaletteCount(int32_t N);
    void SetPaletteIdent(TPaletteIdent Kind);
    void IdentifyPalette();
    void CopyPalette(const TPixelGraphic& Source);
    uint32_t NearestPaletteIndex(TColor Color);
    bool UseColorCache() const { return m_search.UseColorCache(); }
    void SetUseColorCache(bool Flag);
    bool RGBWeighting() const { return m_search.RGBWeighting(); }
    void SetRGBWeighting(bool Flag);
    static int Brightness(TColor Color, bool Weighted);

    // Change notification
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    void Changed();
    void Assign(const TPixelGraphic* Source);

    // The gamma the pixels are stored with.
    long double Gamma() const { return m_gamma; }
    void SetGamma(long double G) { m_gamma = G; }
    bool RangeCheck() const { return m_rangeCheck; }
    void SetRangeCheck(bool F) { m_rangeCheck = F; }

    // Called with the picture as notifier after a change of size, format or search settings, and
    // once at the end of an outermost BeginUpdate/EndUpdate; pixel writes are not reported.
    TNotifyEvent onChange;

private:
    void UpdateColorTable();
    void PaletteChanged(); // the search forgets
    bool Resize(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount, bool Zeroed);

    int32_t m_width = 0, m_height = 0;
    TPGBitCount m_bitCount = pgbc24;
    TPixelMemory m_bits;
    int32_t m_bytesPerRow = 0, m_imageSize = 0;
    std::vector<uint8_t> m_bitmapInfo;
    std::vector<TColor> m_palette;
    TPaletteIdent m_paletteIdent = pTrueColor;
    bool m_grayPalette = false;
    uint32_t m_backGroundColor = 0;
    bool m_rangeCheck = false;
    long double m_gamma;
    int32_t m_updateCount = 0;
    TPaletteSearch m_search;
};

// BeginUpdate now, EndUpdate however the scope ends; a failing OnChange handler then gives way
// to the failure already on its way.
class TUpdateBracket {
public:
    explicit TUpdateBracket(TPixelGraphic& Picture) : m_picture(Picture) { Picture.BeginUpdate(); }
    ~TUpdateBracket() noexcept(false);
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

private:
    TPixelGraphic& m_picture;
};
