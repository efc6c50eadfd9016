#include "PGImage.h"

#include "PGColorReduction.h"
#include "PGCopy.h"
#include "PGImageDraw.h"
#include "PGReaders.h"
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
    TPGLoadOptions Load;
    Load.decode.warningAction = m_readWarningAction;
    Load.decode.warningBox = m_warningBox;
    Load.show = ShowOptions();
    TPGShownSize Shown;
    std::vector<TPGWarning> Warnings;
    ReadFromFile(*Picture, Value, 0, Load, &Shown, &Warnings);
    SetPicture(Value, std::move(Picture), Shown);
    m_warnings = std::move(Warnings);
}

TPGShowOptions TPGImage::ShowOptions() const {
    TPGShowOptions Show;
    Show.asShown = m_loadAsShown;
    if (m_loadAsShown && m_loadFitted && m_stretch == sShrinkKAR && width() > 0 && height() > 0) {
        Show.frameWidth = width();
        Show.frameHeight = height();
    }
    return Show;
}

TPGShownSize TPGImage::ShownSize() const {
    if (m_shownSize.width > 0 && m_shownSize.height > 0) return m_shownSize;
    if (!m_picture) return {};
    return {m_picture->Width(), m_picture->Height()};
}

void TPGImage::SetPicture(const std::string& Name, std::shared_ptr<TPixelGraphic> Picture,
                          TPGShownSize Shown) {
    StopDisplayWork();
    m_displayCopy.reset();
    m_picture = std::move(Picture);
    m_shownSize = m_picture ? Shown : TPGShownSize{};
    m_warnings.clear();
    m_copyFailed = false;
    m_fileName = m_picture ? Name : std::string();
    m_drawnValid = false;
    RequestRebuild();
    update();
}

void TPGImage::TakePictureFrom(const TPGImage& Source) {
    SetPicture(Source.m_fileName, Source.m_picture, Source.m_shownSize);
    // A display copy belongs to its view; only a drawing of the picture itself comes along.
    if (!m_picture || !Source.m_drawnValid || NeedsDisplayCopy() || Source.NeedsDisplayCopy())
        return;
    const TPGFitRect R = PictureRect();
    if (Source.m_drawn.size() != QSize(R.Width, R.Height)) return;
    m_drawn = Source.m_drawn;
    m_drawnValid = true;
}

void TPGImage::SetCenter(bool Value) {
    if (m_center == Value) return;
    m_center = Value;
    RequestRebuild();
    update();
}

void TPGImage::SetStretch(TStretch Value) {
    if (m_stretch == Value) return;
    m_stretch = Value;
    RequestRebuild();
    update();
}

void TPGImage::SetColor(TColor Value) {
    m_color = Value;
    update();
}

int TPGImage::ScreenDepth() const {
    return m_screenDepth > 0 ? m_screenDepth : ::ScreenDepth();
}

void TPGImage::SetScreenDepth(int Depth) {
    m_screenDepth = Depth;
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
TPGIMAGE_SETTING(SetStretchMode, m_stretchMode, TStretchMode)
TPGIMAGE_SETTING(SetPalette8BitSys24BitGraphic, m_palette8BitSys24BitGraphic, TPaletteIdent)
TPGIMAGE_SETTING(SetPalette8BitSys8BitGraphic, m_palette8BitSys8BitGraphic, TPaletteIdent)
TPGIMAGE_SETTING(SetDither, m_dither, bool)
TPGIMAGE_SETTING(SetDitherErrorLimit, m_ditherErrorLimit, uint8_t)
TPGIMAGE_SETTING(SetDitherErrorLimitAuto, m_ditherErrorLimitAuto, bool)
TPGIMAGE_SETTING(SetDitherErrorLimitSoft, m_ditherErrorLimitSoft, bool)
TPGIMAGE_SETTING(SetRGBWeighting, m_rgbWeighting, bool)
TPGIMAGE_SETTING(SetAllow24BitStretch, m_allow24BitStretch, bool)
TPGIMAGE_SETTING(SetReduceOnLoad, m_reduceOnLoad, bool)
#undef TPGIMAGE_SETTING

TPGFitRect TPGImage::PictureRect() const {
    if (!m_picture || m_picture->Empty()) return {};
    const TPGShownSize Shown = ShownSize();
    return FitPicture(Shown.width, Shown.height, width(), height(), m_stretch, m_center);
}

QSize TPGImage::CopyFrameSize() const {
    const TPGFitRect R = PictureRect();
    return {R.Width, R.Height};
}

bool TPGImage::NeedsDisplayCopy() const {
    if (!m_picture || m_picture->Empty()) return false;
    const int D = ScreenDepth();
    const int P = m_picture->BitsPerPixel();
    const bool Scaled = m_stretchMode != smFast &&
                        CopyFrameSize() != QSize(m_picture->Width(), m_picture->Height());
    if ((D < P && D <= 8) || Scaled) return true;
    if (P <= 8 && D <= 8 && (!m_reduceOnLoad || m_rebuildRequested)) {
        if (D == 4) return m_picture->PaletteIdent() != pSys16;
        if (D == 8)
            return m_palette8BitSys8BitGraphic != pSource &&
                   m_palette8BitSys8BitGraphic != m_picture->PaletteIdent();
    }
    return false;
}

void TPGImage::RequestRebuild() {
    m_rebuildRequested = true;
    m_copyFailed = false;
    m_drawnValid = false;
}

void TPGImage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Hidden views may be told their size more than once.
    if (Event->size() == m_laidOutSize) return;
    m_laidOutSize = Event->size();
    RequestRebuild();
}

void TPGImage::StopDisplayWork() {
    if (m_worker.joinable()) {
        m_worker.request_stop();
        m_worker.join();
    }
    m_worker = std::jthread();
    ++m_generation; // whatever a stopped worker has posted is dropped
    m_copyPending = false;
}

void TPGImage::PrepareDisplayCopy() {
    const bool SizeChanged =
        m_stretchMode != smFast && !m_reduceOnLoad && m_displayCopyFrameSize != CopyFrameSize();
    if (m_displayCopy && !m_rebuildRequested && !SizeChanged) return;
    if (m_copyPending && !m_rebuildRequested && !SizeChanged) return;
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
    if (m_rebuildRequested) m_displayCopy.reset();
    m_rebuildRequested = false;
    m_drawnValid = false;

    const int D = ScreenDepth();
    const QSize FrameSize = CopyFrameSize();
    const bool Scaled =
        m_stretchMode != smFast && FrameSize != QSize(m_picture->Width(), m_picture->Height());

    std::shared_ptr<TPixelGraphic> Intermediate;
    if (m_allow24BitStretch && Scaled && D == 8 &&
        m_palette8BitSys24BitGraphic == pOptimized252Sys16) {
        Intermediate = std::make_shared<TPixelGraphic>();
        SetSizeOrOnePixel(*Intermediate, FrameSize.width(), FrameSize.height(), pgbc24);
    }
    const TPixelGraphic& Source = Intermediate ? *Intermediate : *m_picture;

    auto Copy = std::make_shared<TPixelGraphic>();
    bool Fitted = false;
    const int Width = m_stretchMode != smFast ? FrameSize.width() : m_picture->Width();
    const int Height = m_stretchMode != smFast ? FrameSize.height() : m_picture->Height();
    if (D <= 7) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc4);
        Copy->SetPaletteIdent(pSys16);
    } else if (D > 8) {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc24);
    } else {
        SetSizeOrOnePixel(*Copy, Width, Height, pgbc8);
        if (Source.BitCount() == pgbc24) {
            if (m_palette8BitSys24BitGraphic == pOptimized252Sys16)
                Fitted = true;
            else
                Copy->SetPaletteIdent(m_palette8BitSys24BitGraphic);
        } else if (m_palette8BitSys8BitGraphic <= pSpecial252) {
            Copy->SetPaletteIdent(m_palette8BitSys8BitGraphic);
        } else if (m_palette8BitSys8BitGraphic == pOptimized252Sys16) {
            Fitted = true;
        } else {
            Copy->CopyPalette(Source);
        }
    }
    Copy->SetRGBWeighting(m_rgbWeighting);
    TPGReductionOptions Reduction;
    Reduction.dither = m_dither;
    Reduction.ditherErrorLimit = m_ditherErrorLimit;
    Reduction.ditherErrorLimitAuto = m_ditherErrorLimitAuto;
    Reduction.ditherErrorLimitSoft = m_ditherErrorLimitSoft;
    Reduction.stretchMode = m_stretchMode;
    m_displayCopyFrameSize = FrameSize;

    const uint64_t Generation = m_generation;
    const TPixelGraphic* Picture = m_picture.get();
    const bool Threaded = m_useThread;
    QPointer<TPGImage> View(this);
    auto Work = [View, Generation, Picture, Intermediate, Copy, Fitted, Threaded,
                 Reduction](std::stop_token Stop) {
        int Phase = 1;
        int LastPercent = -1;
        int64_t LastTick = -1;
        TPGProgressHandlers Progress;
        Progress.step = [&](TObject*, int32_t Step, int32_t Max, bool& Abort) {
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
            if (Intermediate) CopyPicture(*Intermediate, *Picture, Reduction, Progress);
            const TPixelGraphic& Source = Intermediate ? *Intermediate : *Picture;
            Phase = 2;
            if (Fitted) BuildOptimizedPalette(*Copy, Source, 252, true, Progress);
            Phase = 3;
            if (Fitted && Source.BitCount() == pgbc8 && Source.Width() == Copy->Width() &&
                Source.Height() == Copy->Height())
                MapPaletteIndicesFrom(*Copy, Source);
            else
                CopyPicture(*Copy, Source, Reduction, Progress);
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
    m_copyPending = true;
    m_phase = 0;
    m_percent = 0;
    if (m_useThread)
        m_worker = std::jthread(Work);
    else
        Work(std::stop_token());
}

void TPGImage::AcceptProgress(uint64_t Generation, int Phase, int Percent) {
    if (Generation != m_generation || !m_copyPending) return;
    m_phase = Phase;
    m_percent = Percent;
    update();
}

void TPGImage::AcceptDisplayCopy(uint64_t Generation, std::shared_ptr<TPixelGraphic> Copy) {
    if (Generation != m_generation || !m_copyPending) return;
    if (m_worker.joinable()) m_worker.join(); // it has posted its last word
    m_copyPending = false;
    m_drawnValid = false;
    if (Copy) {
        m_displayCopy = std::move(Copy);
        if (m_reduceOnLoad) m_picture = std::move(m_displayCopy);
    } else {
        m_copyFailed = true;
    }
    update();
    emit DisplayCopyReady();
}

TPixelGraphic* TPGImage::Shown() {
    if (!m_picture || m_picture->Empty()) return nullptr;
    try {
        if (!NeedsDisplayCopy() || m_copyFailed) return m_picture.get();
        PrepareDisplayCopy();
    } catch (const std::exception&) {
        // A copy that cannot be prepared leaves the view drawing what it has.
        return m_displayCopy ? m_displayCopy.get() : m_picture.get();
    }
    return m_copyPending ? nullptr : m_displayCopy.get();
}

void TPGImage::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), QtColor(m_color));
    const TPGFitRect R = PictureRect();
    if (R.Width <= 0 || R.Height <= 0) return;
    TPixelGraphic* Picture = Shown();
    if (!Picture) {
        PaintPlaceholder(Painter, R);
        return;
    }
    if (!m_drawnValid || m_drawn.size() != QSize(R.Width, R.Height)) {
        m_drawn = DrawToImage(*Picture, R.Width, R.Height);
        m_drawnValid = true;
    }
    Painter.drawImage(R.Left, R.Top, m_drawn);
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
    const QColor Ink = TPixelGraphic::Brightness(m_color, false) > 382 ? Qt::black : Qt::white;
    Painter.setPen(QPen(Ink, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(R.Left, R.Top, R.Width - 1, R.Height - 1);
    if (!m_progressClock) return;
    PaintClock(Painter, QPoint(R.Left + R.Width / 2, R.Top + R.Height / 2), Ink, m_percent);
    if (m_cornerClocks && R.Width >= 101 && R.Height >= 101) {
        const int In = 10;
        const int Right = R.Left + R.Width - 1 - In, Bottom = R.Top + R.Height - 1 - In;
        for (const QPoint& P : {QPoint(R.Left + In, R.Top + In), QPoint(Right, R.Top + In),
                                QPoint(R.Left + In, Bottom), QPoint(Right, Bottom)})
            PaintClock(Painter, P, Ink, m_percent);
    }
}
