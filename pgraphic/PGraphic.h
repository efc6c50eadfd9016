#pragma once

#include "PGDecode.h"
#include "PGExceptions.h"
#include "PGLang.h"
#include "PGPixelMemory.h"
#include "PGStream.h"
#include "PGWarning.h"

#include <array>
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

enum TStretchMode : uint8_t { smFast, smMedium, smPrecise };

// How copies and colour reduction into a picture go: palette searches, dithering, scaling.
struct TPGReductionOptions {
    bool rgbWeighting = true;
    bool useColorCache = true;
    bool dither = true;
    uint8_t ditherErrorLimit = 32;
    bool ditherErrorLimitAuto = true;
    bool ditherErrorLimitSoft = true;
    TStretchMode stretchMode = smPrecise;
};

// Library-wide settings, fixed when the library starts and only read afterwards.
extern long double DefaultGamma; // 1.8
extern bool GammaCorrection;     // on
extern bool BMP16BitExpand;      // on
extern bool UseFileBackground;   // on

TPGBitCount BitCountFromNum(int N);   // 1, 4, 8, 24; else EPGInvalidBitCountNum
int BitCountNum(TPGBitCount B);       // 1, 4, 8, 24
int PaletteCapacityOf(TPGBitCount B); // 2, 16, 256, 0

// The colours of the fixed palette kinds (pBlackWhite ... pSpecial252); empty for other kinds.
const std::vector<TColor>& PaletteOfKind(TPaletteIdent Kind);

// Base of everything that can be the Sender of a notification.
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TPGProgressEvent =
    std::function<void(TObject* Sender, int32_t Step, int32_t Max, bool& Abort)>;

// Error-diffusion state of a picture between DitherBegin and DitherEnd: two rows of errors
// in sixteenths (red, green, blue per pixel, pixel X at slot X + 1) and the error limit.
struct TDitherState {
    std::vector<int32_t> Current, Next;
    std::array<int32_t, 511> Limit{};
    bool Active = false;
};

struct TPGRect;    // PGDraw.h
struct TPGSurface; // PGDraw.h

// The decoded picture: rows of 1, 4, 8 or 24 bits per pixel, stored bottom-up and padded to
// 4 bytes, behind a 40-byte bitmap information header and a colour table, with a palette of
// up to 256 colours and its recognised kind.
class TPixelGraphic : public TObject {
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
    virtual void SetPaletteEntry(int32_t I, TColor Color);
    virtual void SetPaletteCount(int32_t N);
    virtual void SetPaletteIdent(TPaletteIdent Kind);
    void IdentifyPalette();
    void CopyPalette(const TPixelGraphic& Source);
    virtual uint32_t NearestPaletteIndex(TColor Color);
    virtual void ResetColorCache();
    bool UseColorCache() const { return m_reduction.useColorCache; }
    virtual void SetUseColorCache(bool Flag);
    bool RGBWeighting() const { return m_reduction.rgbWeighting; }
    virtual void SetRGBWeighting(bool Flag);
    static int Brightness(TColor Color, bool Weighted);

    // Loading and storing
    void LoadFromFile(const std::string& FileName) { LoadFromFileIndex(FileName, 0); }
    void LoadFromFileIndex(const std::string& FileName, int32_t Index);
    void LoadFromStream(TStream& Stream) { LoadFromStreamExt(Stream, ""); }
    void LoadFromStreamExt(TStream& Stream, const std::string& Extension);

    // Change notification
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    virtual void Changed(TObject* Sender);
    void Assign(const TPixelGraphic* Source);

    // Drawing (PGDraw.cpp). The platform palette is a colour table rebuilt lazily after palette
    // changes (a new object each time); none for true-colour pictures or empty palettes.
    std::shared_ptr<const std::vector<TColor>> GetPalette();
    // Puts the whole picture, scaled by nearest pixel, into Rect of Surface.
    void Draw(TPGSurface& Surface, const TPGRect& Rect);

    // Copies into this picture, converting to its format (PGCopy.cpp). StretchRectFrom scales
    // by StretchMode; same-size rectangles go to CopyRectFrom.
    void CopyFrom(const TPixelGraphic& Source);
    void StretchRectFrom(const TPixelGraphic& Source, int32_t SrcLeft, int32_t SrcTop,
                         int32_t SrcWidth, int32_t SrcHeight, int32_t DestLeft, int32_t DestTop,
                         int32_t DestWidth, int32_t DestHeight);
    void CopyRectFrom(const TPixelGraphic& Source, int32_t SrcLeft, int32_t SrcTop,
                      int32_t DestLeft, int32_t DestTop, int32_t Width, int32_t Height);

    // Error-diffusion dithering into this picture's palette (PGColorReduction.cpp): DitherBegin
    // before the first row, DitherNextRow before every row, DitherPixel for every pixel of the
    // row (even rows left to right, odd rows right to left), DitherEnd after the last.
    void DitherBegin();
    void DitherNextRow();
    void DitherPixel(int32_t X, int32_t Y, uint8_t Red, uint8_t Green, uint8_t Blue);
    void DitherEnd();

    // The gamma the pixels are stored with.
    long double Gamma() const { return m_gamma; }
    void SetGamma(long double G) { m_gamma = G; }
    bool RangeCheck() const { return m_rangeCheck; }
    void SetRangeCheck(bool F) { m_rangeCheck = F; }

    // How loads into this picture go (PGDecode.h).
    const TPGDecodeOptions& DecodeOptions() const { return m_decodeOptions; }
    TPGWarningAction ReadWarningAction() const { return m_decodeOptions.warningAction; }
    void SetReadWarningAction(TPGWarningAction A) { m_decodeOptions.warningAction = A; }
    bool FastJPEGDecoding() const { return m_decodeOptions.fastJPEGDecoding; }
    void SetFastJPEGDecoding(bool F) { m_decodeOptions.fastJPEGDecoding = F; }

    // How copies and colour reduction into this picture go.
    const TPGReductionOptions& ReductionOptions() const { return m_reduction; }
    bool Dither() const { return m_reduction.dither; }
    void SetDither(bool F) { m_reduction.dither = F; }
    uint8_t DitherErrorLimit() const { return m_reduction.ditherErrorLimit; }
    void SetDitherErrorLimit(uint8_t V) { m_reduction.ditherErrorLimit = V; }
    bool DitherErrorLimitAuto() const { return m_reduction.ditherErrorLimitAuto; }
    void SetDitherErrorLimitAuto(bool F) { m_reduction.ditherErrorLimitAuto = F; }
    bool DitherErrorLimitSoft() const { return m_reduction.ditherErrorLimitSoft; }
    void SetDitherErrorLimitSoft(bool F) { m_reduction.ditherErrorLimitSoft = F; }
    TStretchMode StretchMode() const { return m_reduction.stretchMode; }
    void SetStretchMode(TStretchMode M) { m_reduction.stretchMode = M; }
    int32_t UpdateCount() const { return m_updateCount; }

    TNotifyEvent OnChange;
    TNotifyEvent OnProgressStart;
    TPGProgressEvent OnProgress;
    TNotifyEvent OnProgressEnd;

private:
    void UpdateColorTable();
    void PaletteChanged(); // memo, platform palette, colour cache
    uint32_t SearchNearest(TColor Color) const;
    void FillColorCache();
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
    TPGDecodeOptions m_decodeOptions;
    TPGReductionOptions m_reduction;
    int32_t m_updateCount = 0;
    TDitherState m_ditherState;

    // NearestPaletteIndex: the last query, and for pUnknown palettes a cache of 32 x 64 x 32
    // cells with a bit table of filled cells.
    TColor m_memoColor = 0;
    uint32_t m_memoResult = 0;
    bool m_memoValid = false;
    std::unique_ptr<uint8_t[]> m_cacheIndex, m_cacheFilled;

    // Drawing: the platform palette and whether it must be rebuilt.
    std::shared_ptr<const std::vector<TColor>> m_platformPalette;
    bool m_platformPaletteValid = false;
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
