/*
 * Shows one picture fitted into a widget, with two cached results in front of it: the display copy
 * for the screen and m_drawn, the image last painted. Setters that change the picture's place or
 * its copy go through RequestRebuild, which voids both, and then ask for a repaint. paintEvent
 * gets its source from Shown, which may start a copy and yield nothing yet; a placeholder is
 * painted until the Finished signal reaches AcceptDisplayCopy and brings another repaint.
 */
#include "PGImage.h"

#include "PGImageDraw.h"
#include "PGReaders.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <cmath>

namespace {

QColor QtColor(TColor C) {
    return QColor(GetRValue(C), GetGValue(C), GetBValue(C));
}

} // namespace

bool HasFileNamePart(const std::string& Path) {
    const auto Slash = Path.find_last_of('/');
    // "/a/b.bmp" has text after its last slash; "/a/" has none, as 3 < 3 fails.
    return Slash == std::string::npos ? !Path.empty() : Slash + 1 < Path.size();
}

TPGImage::TPGImage(QWidget* Parent) : QWidget(Parent) {
    // Qt no longer clears the background, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A change of the screen mode may ask for another display copy.
    if (QScreen* Screen = QGuiApplication::primaryScreen()) {
        connect(Screen, &QScreen::geometryChanged, this, [this] {
            RequestRebuild();
            update();
        });
    }
    connect(&m_displayCopy, &TPGDisplayCopy::Progressed, this, [this] { update(); });
    connect(&m_displayCopy, &TPGDisplayCopy::Finished, this, &TPGImage::AcceptDisplayCopy);
}

TPGImage::~TPGImage() {
    m_displayCopy.Stop();
}

void TPGImage::SetFileName(const std::string& Value) {
    // Emptied first, so that a throw from ReadFromFile leaves the view without a picture or a
    // name.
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
    // Stored after SetPicture, because that call clears the warnings.
    m_warnings = std::move(Warnings);
}

TPGShowOptions TPGImage::ShowOptions() const {
    TPGShowOptions Show;
    Show.asShown = m_loadAsShown;
    // A frame is given only for sShrinkKAR and a view that already has a size; otherwise the frame
    // fields keep their defaults.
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
    // Stops the worker before the picture changes, so that no copy of the old one can be accepted
    // for the new.
    m_displayCopy.Clear();
    m_picture = std::move(Picture);
    m_shownSize = m_picture ? Shown : TPGShownSize{};
    m_warnings.clear();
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
    // SetPicture has just marked m_drawn invalid; the other view's drawing replaces it only when
    // it has exactly the size needed here.
    if (Source.m_drawn.size() != QSize(R.width, R.height)) return;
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
    // m_drawn holds none of this colour, so a repaint is enough and nothing is rebuilt.
    m_color = Value;
    update();
}

int TPGImage::ScreenDepth() const {
    if (m_screenDepth > 0) return m_screenDepth;
    if (qGuiApp && qGuiApp->primaryScreen()) return qGuiApp->primaryScreen()->depth();
    return 24;
}

void TPGImage::SetScreenDepth(int Depth) {
    m_screenDepth = Depth;
    RequestRebuild();
    update();
}

void TPGImage::SetDisplayCopyOptions(const TPGDisplayCopyOptions& Value) {
    if (!m_displayCopy.SetOptions(Value)) return;
    // SetOptions has already requested a new copy; this call also voids m_drawn.
    RequestRebuild();
    update();
}

TPGFitRect TPGImage::PictureRect() const {
    if (!m_picture || m_picture->Empty()) return {};
    const TPGShownSize Shown = ShownSize();
    return FitPicture(Shown.width, Shown.height, width(), height(), m_stretch, m_center);
}

QSize TPGImage::CopyFrameSize() const {
    const TPGFitRect R = PictureRect();
    return {R.width, R.height};
}

bool TPGImage::NeedsDisplayCopy() const {
    return m_picture && m_displayCopy.Needed(*m_picture, CopyFrameSize(), ScreenDepth());
}

void TPGImage::RequestRebuild() {
    m_displayCopy.RequestRebuild();
    m_drawnValid = false;
}

void TPGImage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Hidden views may be told their size more than once.
    if (Event->size() == m_laidOutSize) return;
    m_laidOutSize = Event->size();
    RequestRebuild();
}

void TPGImage::AcceptDisplayCopy(bool Made) {
    m_drawnValid = false;
    // TakeCopy empties the display copy, and from here on the reduced pixels are the picture,
    // which Needed allows for.
    if (Made && m_displayCopy.Options().reduceOnLoad) m_picture = m_displayCopy.TakeCopy();
    update();
    emit DisplayCopyReady();
}

const TPixelGraphic* TPGImage::Shown() {
    if (!m_picture || m_picture->Empty()) return nullptr;
    if (!NeedsDisplayCopy()) return m_picture.get();
    return m_displayCopy.Shown(m_picture, CopyFrameSize(), ScreenDepth());
}

void TPGImage::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), QtColor(m_color));
    const TPGFitRect R = PictureRect();
    if (R.width <= 0 || R.height <= 0) return;
    const TPixelGraphic* Picture = Shown();
    if (!Picture) {
        PaintPlaceholder(Painter, R);
        return;
    }
    // Tested after Shown: without a worker thread that call can finish a copy and void m_drawn on
    // the way.
    if (!m_drawnValid || m_drawn.size() != QSize(R.width, R.height)) {
        m_drawn = DrawToImage(*Picture, R.width, R.height);
        m_drawnValid = true;
    }
    Painter.drawImage(R.left, R.top, m_drawn);
}

namespace {

// A small clock face whose hand shows how far the work has come.
void PaintClock(QPainter& Painter, QPoint Center, const QColor& Ink, int Percent) {
    const int Radius = 7;
    Painter.setPen(QPen(Ink, 1));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawEllipse(Center, Radius, Radius);
    // A full turn is 100 percent, clockwise from twelve o'clock. At 25 the angle is pi / 2 and the
    // hand ends at (5, 0), pointing right; y grows downwards, hence the minus before the cosine.
    const double Angle = 2 * M_PI * Percent / 100.0;
    Painter.drawLine(Center, Center + QPoint(static_cast<int>(std::lround(5 * std::sin(Angle))),
                                             static_cast<int>(std::lround(-5 * std::cos(Angle)))));
    // A fixed short hand at twelve marks where the turn begins.
    Painter.drawLine(Center, Center + QPoint(0, -3));
}

} // namespace

void TPGImage::PaintPlaceholder(QPainter& Painter, const TPGFitRect& R) {
    const QColor Ink = TPixelGraphic::Brightness(m_color, false) > 382 ? Qt::black : Qt::white;
    Painter.setPen(QPen(Ink, 1, Qt::DotLine));
    Painter.setBrush(Qt::NoBrush);
    // The one-pixel outline reaches one past the given size: 99 is passed for a width of 100 to
    // cover exactly 100.
    Painter.drawRect(R.left, R.top, R.width - 1, R.height - 1);
    if (!m_progressClock) return;
    PaintClock(Painter, QPoint(R.left + R.width / 2, R.top + R.height / 2), Ink,
               m_displayCopy.Percent());
    if (m_cornerClocks && R.width >= 101 && R.height >= 101) {
        const int In = 10;
        // At the smallest size, 101 from 0, the centres fall on 10, 50 and 90; with a radius of 7
        // the clocks stay apart and inside the frame.
        const int Right = R.left + R.width - 1 - In, Bottom = R.top + R.height - 1 - In;
        for (const QPoint& P : {QPoint(R.left + In, R.top + In), QPoint(Right, R.top + In),
                                QPoint(R.left + In, Bottom), QPoint(Right, Bottom)})
            PaintClock(Painter, P, Ink, m_displayCopy.Percent());
    }
}
