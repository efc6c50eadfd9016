#include "PGImage.h"

#include "PGColorReduction.h"
#include "PGImageDraw.h"
#include "platform/Input.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>

#include <chrono>
#include <cmath>

namespace {

QColor QtColor(TColor C) {
    return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

int64_t ProgressTick() {
    using namespace std::chrono;
    static const steady_clock::time_point Start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - Start).count() / 50;
}

} // namespace

bool HasFileNamePart(const std::string& Path) {
    const auto Slash = Path.find_last_of('/');
    return Slash == std::string::npos ? !Path.empty() : Slash + 1 < Path.size();
}

TPGImage::TPGImage(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A change of the screen mode may ask for another display copy.
    if (QScreen* Screen = QGuiApplication::primaryScreen()) {
        connect(Screen, &QScreen::geometryChanged, this, [this] {
            RequestRebuild();
            update();
        });
    }
}

TPGImage::~TPGImage() {
    StopDisplayWork();
}

void TPGImage::SetFileName(const std::string& Value) {
    SetPicture({}, nullptr);
    if (!HasFileNamePart(Value)) return;
    auto Picture = std::make_shared<TPixelGraphic>();
    Picture->SetReadWarningAction(FReadWarningAction);
    Picture->LoadFromFile(Value);
    SetPicture(Value, std::move(Picture));
}

void TPGImage::SetPicture(const std::string& Name, std::shared_ptr<TPixelGraphic> Picture) {
    StopDisplayWork();
    FDisplayCopy.reset();
    FPicture = std::move(Picture);
    FCopyFailed = false;
    FFileName = FPicture ? Name : std::string();
    FDrawnValid = false;
    RequestRebuild();
    update();
}

void TPGImage::SetCenter(bool Value) {
    if (FCenter == Value) return;
    FCenter = Value;
    RequestRebuild();
    update();
}

void TPGImage::SetStretch(TStretch Value) {
    if (FStretch == Value) return;
    FStretch = Value;
    RequestRebuild();
    update();
}

void TPGImage::SetColor(TColor Value) {
    FColor = Value;
    update();
}

int TPGImage::ScreenDepth() const {
    return FScreenDepth > 0 ? FScreenDepth : ::ScreenDepth();
}

void TPGImage::SetScreenDepth(int Depth) {
    FScreenDepth = Depth;
    RequestRebuild();
    update();
}

#define TPGIMAGE_SETTING(Setter, Field, Type)                                                      \
    void TPGImage::Setter(Type Value) {                                                            \
        if (Field == Value) return;                                                                \
        Field = Value;                                                                             \
        RequestRebuild();                                                                          \
        update();                                                                                  \
    }
TPGIMAGE_SETTING(SetStretchMode, FStretchMode, TStretchMode)
TPGIMAGE_SETTING(SetPalette8BitSys24BitGraphic, FPalette8BitSys24BitGraphic, TPaletteIdent)
TPGIMAGE_SETTING(SetPalette8BitSys8BitGraphic, FPalette8BitSys8BitGraphic, TPaletteIdent)
TPGIMAGE_SETTING(SetDither, FDither, bool)
TPGIMAGE_SETTING(SetDitherErrorLimit, FDitherErrorLimit, uint8_t)
TPGIMAGE_SETTING(SetDitherErrorLimitAuto, FDitherErrorLimitAuto, bool)
TPGIMAGE_SETTING(SetDitherErrorLimitSoft, FDitherErrorLimitSoft, bool)
TPGIMAGE_SETTING(SetRGBWeighting, FRGBWeighting, bool)
TPGIMAGE_SETTING(SetAllow24BitStretch, FAllow24BitStretch, bool)
TPGIMAGE_SETTING(SetReduceOnLoad, FReduceOnLoad, bool)
#undef TPGIMAGE_SETTING

TPGFitRect TPGImage::PictureRect() const {
    if (!FPicture || FPicture->Empty()) return {};
    return FitPicture(FPicture->Width(), FPicture->Height(), width(), height(), FStretch, FCenter);
}

QSize TPGImage::CopyFrameSize() const {
    const TPGFitRect R = PictureRect();
    return {R.Width, R.Height};
}

bool TPGImage::NeedsDisplayCopy() const {
    if (!FPicture || FPicture->Empty()) return false;
    const int D = ScreenDepth();
    const int P = FPicture->BitsPerPixel();
    const bool Scaled =
        FStretchMode != smFast && CopyFrameSize() != QSize(FPicture->Width(), FPicture->Height());
    if ((D < P && D <= 8) || Scaled) return true;
    if (P <= 8 && D <= 8 && (!FReduceOnLoad || FRebuildRequested)) {
        if (D == 4) return FPicture->PaletteIdent() != pSys16;
        if (D == 8)
            return FPalette8BitSys8BitGraphic != pSource &&
                   FPalette8BitSys8BitGraphic != FPicture->PaletteIdent();
    }
    return false;
}

void TPGImage::RequestRebuild() {
    FRebuildRequested = true;
    FCopyFailed = false;
    FDrawnValid = false;
}

void TPGImage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Hidden views may be told their size more than once.
    if (Event->size() == FLaidOutSize) return;
    FLaidOutSize = Event->size();
    RequestRebuild();
}

void TPGImage::StopDisplayWork() {
    if (FWorker.joinable()) {
        FWorker.request_stop();
        FWorker.join();
    }
    FWorker = std::jthread();
    ++FGeneration; // whatever a stopped worker has posted is dropped
    FCopyPending = false;
}

void TPGImage::PrepareDisplayCopy() {
    const bool SizeChanged =
        FStretchMode != smFast && !FReduceOnLoad && FDisplayCopyFrameSize != CopyFrameSize();
    if (FDisplayCopy && !FRebuildRequested && !SizeChanged) return;
    if (FCopyPending && !FRebuildRequested && !SizeChanged) return;
    StartDisplayCopy();
}

namespace {

// A picture of Width x Height, or of 1 x 1 when that cannot be had.
void SetSizeOrOnePixel(TPixelGraphic& Picture, int Width, int Height, TPGBitCount BitCount) {
    try {
        Picture.SetSize(std::max(Width, 1), std::max(Height, 1), BitCount);
    } catch (const std::exception&) {
        Picture.SetSize(1, 1, BitCount);
    }
}

} // namespace

void TPGImage::StartDisplayCopy() {
    StopDisplayWork();
    if (FRebuildRequested) FDisplayCopy.reset();
    FRebuildRequested = false;
    FDrawnValid = false;

    const int D = ScreenDepth();
    const QSize FrameSize = CopyFrameSize();
    const bool Scaled =
        FStretchMode != smFast && FrameSize != QSize(FPicture->Width(), FPicture->Height());

    std::shared_ptr<TPixelGraphic> Intermediate;
    if (FAllow24BitStretch && Scaled && D == 8 &&
        FPalette8BitSys24BitGraphic == pOptimized252Sys16) {
        Intermediate = std::make_shared<TPixelGraphic>();
        Intermediate->SetStretchMode(FStretchMode);
        SetSizeOrOnePixel(*Intermediate, FrameSize.width(), FrameSize.height(), pgbc24);
    }
    const TPixelGraphic& Source = Intermediate ? *Intermediate : *FPicture;

    auto Copy = std::make_shared<TPixelGraphic>();
    bool Fitted = false;
    const int Width = FStretchMode != smFast ? FrameSize.width() : FPicture->Width();
    const int Height = FStretchMode != smFast ? FrameSize.height() : FPicture->Height();
    if (D <= 7) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc4);
        Copy->SetPaletteIdent(pSys16);
    } else if (D > 8) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc24);
    } else {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc8);
        if (Source.BitCount() == pgbc24) {
            if (FPalette8BitSys24BitGraphic == pOptimized252Sys16)
                Fitted = true;
            else
                Copy->SetPaletteIdent(FPalette8BitSys24BitGraphic);
        } else if (FPalette8BitSys8BitGraphic <= pSpecial252) {
            Copy->SetPaletteIdent(FPalette8BitSys8BitGraphic);
        } else if (FPalette8BitSys8BitGraphic == pOptimized252Sys16) {
            Fitted = true;
        } else {
            Copy->CopyPalette(Source);
        }
    }
    Copy->SetStretchMode(FStretchMode);
    Copy->SetDither(FDither);
    Copy->SetDitherErrorLimit(FDitherErrorLimit);
    Copy->SetDitherErrorLimitAuto(FDitherErrorLimitAuto);
    Copy->SetDitherErrorLimitSoft(FDitherErrorLimitSoft);
    Copy->SetRGBWeighting(FRGBWeighting);
    FDisplayCopyFrameSize = FrameSize;

    const uint64_t Generation = FGeneration;
    const TPixelGraphic* Picture = FPicture.get();
    const bool Threaded = FUseThread;
    QPointer<TPGImage> View(this);
    auto Work = [View, Generation, Picture, Intermediate, Copy, Fitted,
                 Threaded](std::stop_token Stop) {
        int Phase = 1;
        int LastPercent = -1;
        int64_t LastTick = -1;
        const TPGProgressEvent Progress = [&](TObject*, int32_t Step, int32_t Max, bool& Abort) {
            const int Percent = Max == 0 ? 100 : static_cast<int>(int64_t(Step) * 100 / Max);
            const int64_t Tick = ProgressTick();
            if (Threaded && Percent != LastPercent && Tick != LastTick) {
                LastPercent = Percent;
                LastTick = Tick;
                const int P = Phase;
                QMetaObject::invokeMethod(
                    View.data(),
                    [View, Generation, P, Percent] {
                        if (View) View->AcceptProgress(Generation, P, Percent);
                    },
                    Qt::QueuedConnection);
            }
            if (Stop.stop_requested()) Abort = true;
        };
        std::shared_ptr<TPixelGraphic> Result;
        try {
            Copy->OnProgress = Progress;
            if (Intermediate) {
                Intermediate->OnProgress = Progress;
                Intermediate->CopyFrom(*Picture);
            }
            const TPixelGraphic& Source = Intermediate ? *Intermediate : *Picture;
            Phase = 2;
            if (Fitted) BuildOptimizedPalette(*Copy, Source, 252, true);
            Phase = 3;
            if (Fitted && Source.BitCount() == pgbc8 && Source.Width() == Copy->Width() &&
                Source.Height() == Copy->Height())
                MapPaletteIndicesFrom(*Copy, Source);
            else
                Copy->CopyFrom(Source);
            Copy->OnProgress = nullptr;
            if (!Stop.stop_requested()) Result = Copy;
        } catch (...) {
            // The view goes on drawing what it has.
        }
        if (Stop.stop_requested()) return;
        if (Threaded) {
            QMetaObject::invokeMethod(
                View.data(),
                [View, Generation, Result] {
                    if (View) View->AcceptDisplayCopy(Generation, Result);
                },
                Qt::QueuedConnection);
        } else if (View) {
            View->AcceptDisplayCopy(Generation, Result);
        }
    };
    FCopyPending = true;
    FPhase = 0;
    FPercent = 0;
    if (FUseThread)
        FWorker = std::jthread(Work);
    else
        Work(std::stop_token());
}

void TPGImage::AcceptProgress(uint64_t Generation, int Phase, int Percent) {
    if (Generation != FGeneration || !FCopyPending) return;
    FPhase = Phase;
    FPercent = Percent;
    update();
}

void TPGImage::AcceptDisplayCopy(uint64_t Generation, std::shared_ptr<TPixelGraphic> Copy) {
    if (Generation != FGeneration || !FCopyPending) return;
    if (FWorker.joinable()) FWorker.join(); // it has posted its last word
    FCopyPending = false;
    FDrawnValid = false;
    if (Copy) {
        FDisplayCopy = std::move(Copy);
        if (FReduceOnLoad) FPicture = std::move(FDisplayCopy);
    } else {
        FCopyFailed = true;
    }
    update();
    emit DisplayCopyReady();
}

TPixelGraphic* TPGImage::Shown() {
    if (!FPicture || FPicture->Empty()) return nullptr;
    try {
        if (!NeedsDisplayCopy() || FCopyFailed) return FPicture.get();
        PrepareDisplayCopy();
    } catch (const std::exception&) {
        // A copy that cannot be prepared leaves the view drawing what it has.
        return FDisplayCopy ? FDisplayCopy.get() : FPicture.get();
    }
    return FCopyPending ? nullptr : FDisplayCopy.get();
}

void TPGImage::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), QtColor(FColor));
    const TPGFitRect R = PictureRect();
    if (R.Width <= 0 || R.Height <= 0) return;
    TPixelGraphic* Picture = Shown();
    if (!Picture) {
        PaintPlaceholder(Painter, R);
        return;
    }
    if (!FDrawnValid || FDrawn.size() != QSize(R.Width, R.Height)) {
        FDrawn = DrawToImage(*Picture, R.Width, R.Height);
        FDrawnValid = true;
    }
    Painter.drawImage(R.Left, R.Top, FDrawn);
}

namespace {

// A small clock face whose hand shows how far the work has come.
void PaintClock(QPainter& Painter, QPoint Centre, const QColor& Ink, int Percent) {
    const int Radius = 7;
    Painter.setPen(QPen(Ink, 1));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawEllipse(Centre, Radius, Radius);
    const double Angle = 2 * M_PI * Percent / 100.0;
    Painter.drawLine(Centre, Centre + QPoint(static_cast<int>(std::lround(5 * std::sin(Angle))),
                                             static_cast<int>(std::lround(-5 * std::cos(Angle)))));
    Painter.drawLine(Centre, Centre + QPoint(0, -3));
}

} // namespace

void TPGImage::PaintPlaceholder(QPainter& Painter, const TPGFitRect& R) {
    const QColor Ink = TPixelGraphic::Brightness(FColor, false) > 382 ? Qt::black : Qt::white;
    Painter.setPen(QPen(Ink, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(R.Left, R.Top, R.Width - 1, R.Height - 1);
    if (!FProgressClock) return;
    PaintClock(Painter, QPoint(R.Left + R.Width / 2, R.Top + R.Height / 2), Ink, FPercent);
    if (FCornerClocks && R.Width >= 101 && R.Height >= 101) {
        const int In = 10;
        const int Right = R.Left + R.Width - 1 - In, Bottom = R.Top + R.Height - 1 - In;
        for (const QPoint& P : {QPoint(R.Left + In, R.Top + In), QPoint(Right, R.Top + In),
                                QPoint(R.Left + In, Bottom), QPoint(Right, Bottom)})
            PaintClock(Painter, P, Ink, FPercent);
    }
}
