#pragma once

// The image view: a widget that loads one picture file by name and shows it fitted into
// itself over its own colour. On screens of 8 bits per pixel or fewer it shows a
// colour-reduced display copy, prepared on a worker thread of its own.

#include "PGFit.h"
#include "PGraphic.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// Whether Path has a file-name part (something after its last "/"): only such a name is read.
bool HasFileNamePart(const std::string& Path);

class TPGImage : public QWidget {
    Q_OBJECT

public:
    explicit TPGImage(QWidget* Parent = nullptr);
    ~TPGImage() override;

    // Assigning stops any display work, frees the picture shown and, unless the file-name part
    // of Value is empty, loads Value synchronously with ReadWarningAction. A failed load is
    // raised to the assigner and leaves the view empty, FileName reading "".
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& Value);

    // Shows Picture, read from the file Name elsewhere, as if SetFileName(Name) had loaded it;
    // an empty Picture only empties the view. Views may share one picture.
    void SetPicture(const std::string& Name, std::shared_ptr<TPixelGraphic> Picture);

    // The picture shown, or nullptr.
    const TPixelGraphic* Picture() const { return FPicture.get(); }
    const std::shared_ptr<TPixelGraphic>& SharedPicture() const { return FPicture; }

    bool Center() const { return FCenter; }
    void SetCenter(bool Value);
    TStretch Stretch() const { return FStretch; }
    void SetStretch(TStretch Value);
    // The view's colour, 0x00BBGGRR: everything the picture does not cover.
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TPGWarningAction ReadWarningAction() const { return FReadWarningAction; }
    void SetReadWarningAction(TPGWarningAction Value) { FReadWarningAction = Value; }

    // While a display copy is prepared: a clock in the middle of the picture's place, and
    // four more in its corners when that place is at least 101 x 101.
    bool ProgressClock() const { return FProgressClock; }
    void SetProgressClock(bool Value) { FProgressClock = Value; }
    bool CornerClocks() const { return FCornerClocks; }
    void SetCornerClocks(bool Value) { FCornerClocks = Value; }

    // Bits per pixel of the screen; 0 asks the platform.
    int ScreenDepth() const;
    void SetScreenDepth(int Depth);

    // Display-copy settings.
    TStretchMode StretchMode() const { return FStretchMode; }
    void SetStretchMode(TStretchMode Value);
    TPaletteIdent Palette8BitSys24BitGraphic() const { return FPalette8BitSys24BitGraphic; }
    void SetPalette8BitSys24BitGraphic(TPaletteIdent Value);
    TPaletteIdent Palette8BitSys8BitGraphic() const { return FPalette8BitSys8BitGraphic; }
    void SetPalette8BitSys8BitGraphic(TPaletteIdent Value);
    bool Dither() const { return FDither; }
    void SetDither(bool Value);
    uint8_t DitherErrorLimit() const { return FDitherErrorLimit; }
    void SetDitherErrorLimit(uint8_t Value);
    bool DitherErrorLimitAuto() const { return FDitherErrorLimitAuto; }
    void SetDitherErrorLimitAuto(bool Value);
    bool DitherErrorLimitSoft() const { return FDitherErrorLimitSoft; }
    void SetDitherErrorLimitSoft(bool Value);
    bool RGBWeighting() const { return FRGBWeighting; }
    void SetRGBWeighting(bool Value);
    bool Allow24BitStretch() const { return FAllow24BitStretch; }
    void SetAllow24BitStretch(bool Value);
    bool ReduceOnLoad() const { return FReduceOnLoad; }
    void SetReduceOnLoad(bool Value);
    bool UseThread() const { return FUseThread; }
    void SetUseThread(bool Value) { FUseThread = Value; }

    // Where the picture goes in the view now.
    TPGFitRect PictureRect() const;
    // Whether the picture must be shown through a display copy on this screen.
    bool NeedsDisplayCopy() const;
    // The display copy in use, or nullptr; and whether one is being prepared.
    const TPixelGraphic* DisplayCopy() const { return FDisplayCopy.get(); }
    bool DisplayCopyPending() const { return FCopyPending; }

signals:
    // A display copy was taken into use.
    void DisplayCopyReady();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void StopDisplayWork();
    void RequestRebuild();
    void PrepareDisplayCopy();
    void StartDisplayCopy();
    void AcceptDisplayCopy(uint64_t Generation, std::shared_ptr<TPixelGraphic> Copy);
    void AcceptProgress(uint64_t Generation, int Phase, int Percent);
    void PaintPlaceholder(class QPainter& Painter, const TPGFitRect& R);
    TPixelGraphic* Shown();
    QSize CopyFrameSize() const;

    std::string FFileName;
    std::shared_ptr<TPixelGraphic> FPicture;
    std::shared_ptr<TPixelGraphic> FDisplayCopy;
    QSize FDisplayCopyFrameSize;
    QSize FLaidOutSize;
    bool FRebuildRequested = true;

    bool FCenter = true;
    TStretch FStretch = sShrinkKAR;
    TColor FColor = 0;
    TPGWarningAction FReadWarningAction = pgwaOKCancelBox;
    bool FProgressClock = true;
    bool FCornerClocks = false;
    int FScreenDepth = 0;

    TStretchMode FStretchMode = smFast;
    TPaletteIdent FPalette8BitSys24BitGraphic = pOptimized252Sys16;
    TPaletteIdent FPalette8BitSys8BitGraphic = pOptimized252Sys16;
    bool FDither = true;
    uint8_t FDitherErrorLimit = 32;
    bool FDitherErrorLimitAuto = true;
    bool FDitherErrorLimitSoft = true;
    bool FRGBWeighting = true;
    bool FAllow24BitStretch = false;
    bool FReduceOnLoad = false;
    bool FUseThread = true;

    // The copy's worker; a generation number tells the results of a stopped worker apart.
    std::jthread FWorker;
    uint64_t FGeneration = 0;
    bool FCopyPending = false;
    bool FCopyFailed = false;
    int FPhase = 0;
    int FPercent = 0;

    // The picture as last drawn at its fitted size, redrawn when either changes.
    QImage FDrawn;
    bool FDrawnValid = false;
};
