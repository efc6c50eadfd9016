#pragma once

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
    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool GetEmpty() const { return !FBits; }
    bool Empty() const { return !FBits; }
    TPGBitCount BitCount() const { return FBitCount; }
    int BitsPerPixel() const { return BitCountNum(FBitCount); }
    int PaletteCapacity() const { return PaletteCapacityOf(FBitCount); }
    int32_t BytesPerRow() const { return FBytesPerRow; }
    int32_t ImageSize() const { return FImageSize; }
    uint8_t* Bits() { return FBits.get(); }
    const uint8_t* Bits() const { return FBits.get(); }
    // Picture row Y (0 = top); no range check.
    uint8_t* ScanLine(int32_t Y) {
        return FBits.get() +
               static_cast<size_t>(FBytesPerRow) * static_cast<size_t>(FHeight - Y - 1);
    }
    const uint8_t* ScanLine(int32_t Y) const {
        return FBits.get() +
               static_cast<size_t>(FBytesPerRow) * static_cast<size_t>(FHeight - Y - 1);
    }
    // The 40-byte header followed by the colour table (PaletteCapacity entries of blue, green,
    // red, 0); empty when the picture is.
    const std::vector<uint8_t>& BitmapInfo() const { return FBitmapInfo; }

    void SetSize(int32_t AWidth, int32_t AHeight, TPGBitCount ABitCount);
    void SetWidth(int32_t W);
    void SetHeight(int32_t H);
    void SetBitCount(TPGBitCount B);
    void Clear();

    uint32_t GetPixel(int32_t X, int32_t Y) const;
    void SetPixel(int32_t X, int32_t Y, uint32_t Value);
    TColor GetPixelColor(int32_t X, int32_t Y) const;
    void SetPixelColor(int32_t X, int32_t Y, TColor Color);

    uint32_t BackGroundColor() const { return FBackGroundColor; }
    void SetBackGroundColor(TColor Color);
    TColor BackGroundColorAsColor() const;

    // Palette
    int32_t PaletteCount() const { return static_cast<int32_t>(FPalette.size()); }
    const std::vector<TColor>& PaletteEntries() const { return FPalette; }
    TPaletteIdent PaletteIdent() const { return FPaletteIdent; }
    bool GrayPalette() const { return FGrayPalette; }
    TColor GetPaletteEntry(int32_t I) const;
    virtual void SetPaletteEntry(int32_t I, TColor Color);
    virtual void SetPaletteCount(int32_t N);
    virtual void SetPaletteIdent(TPaletteIdent Kind);
    void IdentifyPalette();
    void CopyPalette(const TPixelGraphic& Source);
    virtual uint32_t NearestPaletteIndex(TColor Color);
    virtual void ResetColorCache();
    bool UseColorCache() const { return FUseColorCache; }
    virtual void SetUseColorCache(bool Flag);
    bool RGBWeighting() const { return FRGBWeighting; }
    virtual void SetRGBWeighting(bool Flag);
    static int Brightness(TColor Color, bool Weighted);

    // Loading and storing
    void LoadFromFile(const std::string& FileName) { LoadFromFileIndex(FileName, 0); }
    void LoadFromFileIndex(const std::string& FileName, int32_t Index);
    void LoadFromStream(TStream& Stream) { LoadFromStreamExt(Stream, ""); }
    void LoadFromStreamExt(TStream& Stream, const std::string& Extension);

    // Change notification
    void BeginUpdate() { ++FUpdateCount; }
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

    // Settings
    long double Gamma() const { return FGamma; }
    void SetGamma(long double G) { FGamma = G; }
    TPGWarningAction ReadWarningAction() const { return FReadWarningAction; }
    void SetReadWarningAction(TPGWarningAction A) { FReadWarningAction = A; }
    TPGWarningAction SaveColorResWarningAction() const { return FSaveColorResWarningAction; }
    void SetSaveColorResWarningAction(TPGWarningAction A) { FSaveColorResWarningAction = A; }
    bool RangeCheck() const { return FRangeCheck; }
    void SetRangeCheck(bool F) { FRangeCheck = F; }
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool F) { FTransparent = F; }
    bool FastJPEGDecoding() const { return FFastJPEGDecoding; }
    void SetFastJPEGDecoding(bool F) { FFastJPEGDecoding = F; }
    bool Dither() const { return FDither; }
    void SetDither(bool F) { FDither = F; }
    uint8_t DitherErrorLimit() const { return FDitherErrorLimit; }
    void SetDitherErrorLimit(uint8_t V) { FDitherErrorLimit = V; }
    bool DitherErrorLimitAuto() const { return FDitherErrorLimitAuto; }
    void SetDitherErrorLimitAuto(bool F) { FDitherErrorLimitAuto = F; }
    bool DitherErrorLimitSoft() const { return FDitherErrorLimitSoft; }
    void SetDitherErrorLimitSoft(bool F) { FDitherErrorLimitSoft = F; }
    TStretchMode StretchMode() const { return FStretchMode; }
    void SetStretchMode(TStretchMode M) { FStretchMode = M; }
    bool SkipPaletteRealize() const { return FSkipPaletteRealize; }
    void SetSkipPaletteRealize(bool F) { FSkipPaletteRealize = F; }
    int32_t UpdateCount() const { return FUpdateCount; }

    TNotifyEvent OnChange;
    TNotifyEvent OnProgressStart;
    TPGProgressEvent OnProgress;
    TNotifyEvent OnProgressEnd;

private:
    void UpdateColorTable();
    void PaletteChanged(); // memo, platform palette, colour cache
    uint32_t SearchNearest(TColor Color) const;
    void FillColorCache();

    int32_t FWidth = 0, FHeight = 0;
    TPGBitCount FBitCount = pgbc24;
    TPixelMemory FBits;
    int32_t FBytesPerRow = 0, FImageSize = 0;
    std::vector<uint8_t> FBitmapInfo;
    std::vector<TColor> FPalette;
    TPaletteIdent FPaletteIdent = pTrueColor;
    bool FGrayPalette = false;
    uint32_t FBackGroundColor = 0;
    bool FRangeCheck = false;
    long double FGamma;
    TPGWarningAction FReadWarningAction = pgwaOKCancelBox;
    TPGWarningAction FSaveColorResWarningAction = pgwaOKCancelBox;
    bool FRGBWeighting = true;
    bool FUseColorCache = true;
    bool FTransparent = false;
    bool FFastJPEGDecoding = false;
    bool FDither = true;
    uint8_t FDitherErrorLimit = 32;
    bool FDitherErrorLimitAuto = true;
    bool FDitherErrorLimitSoft = true;
    TStretchMode FStretchMode = smPrecise;
    bool FSkipPaletteRealize = false;
    int32_t FUpdateCount = 0;
    TDitherState FDitherState;

    // NearestPaletteIndex: the last query, and for pUnknown palettes a cache of 32 x 64 x 32
    // cells with a bit table of filled cells.
    TColor FMemoColor = 0;
    uint32_t FMemoResult = 0;
    bool FMemoValid = false;
    std::unique_ptr<uint8_t[]> FCacheIndex, FCacheFilled;

    // Drawing: the platform palette and whether it must be rebuilt.
    std::shared_ptr<const std::vector<TColor>> FPlatformPalette;
    bool FPlatformPaletteValid = false;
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
