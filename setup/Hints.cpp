/*
 * Shows a control's hint in a bubble once the mouse has rested on it. SetHint records the text and
 * makes THints an event filter of the control; enter and hover events then restart a single-shot
 * timer, whose timeout shows the bubble under the pointer. Leaving, clicking, typing, scrolling or
 * hiding the control stops the timer and hides the bubble. One bubble serves all controls, made at
 * first need.
 */
#include "setup/Hints.h"

#include "setup/Fonts.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>

namespace {

constexpr int Padding = 6; // between the text and the bubble's edge
constexpr int TailHeight = 10;
constexpr int Shadow = 3;

} // namespace

// A rounded box with a tail pointing up at the pointer, over a white shadow.
class THintBubble : public QWidget {
public:
    THintBubble() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
        setObjectName(QStringLiteral("HintLista"));
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFont(DialogFont(11)); // 8 points at 96 dots per inch
    }

    void SetText(const QString& Text) {
        m_text = Text;
        m_text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Without a word-wrap flag the lines break just at the line feeds, so the large rectangle
        // only has to be big enough.
        const QRect Box =
            fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft, m_text);
        // A text of 100 by 30 gives a widget of 116 by 56; Body takes the shadow and tail off
        // again and comes to 112 by 42, the text plus padding on both sides.
        resize(Box.width() + 2 * Padding + Shadow + 1,
               Box.height() + 2 * Padding + TailHeight + Shadow + 1);
        // Shaped rather than translucent: X servers without a compositor show no alpha.
        const QPainterPath Outline = Shape();
        setMask(QRegion(
            Outline.united(Outline.translated(Shadow, Shadow)).toFillPolygon().toPolygon()));
    }
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath Path = Shape();
        Painter.fillPath(Path.translated(Shadow, Shadow), Qt::white);
        Painter.fillPath(Path, QColor(255, 255, 225));
        Painter.setPen(Qt::black);
        Painter.drawPath(Path);
        Painter.drawText(Body().adjusted(Padding, Padding, -Padding, -Padding),
                         Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    QRectF Body() const {
        return QRectF(0.5, TailHeight + 0.5, width() - Shadow - 1.0,
                      height() - TailHeight - Shadow - 1.0);
    }
    // The rounded box with its tail pointing up at the pointer.
    QPainterPath Shape() const {
        QPainterPath Path;
        Path.addRoundedRect(Body(), 8, 8);
        QPainterPath Tail;
        // The tail's base reaches half a pixel into the box, so that united() melts both into one
        // outline.
        Tail.moveTo(12, TailHeight + 1);
        Tail.lineTo(4, 0.5);
        Tail.lineTo(24, TailHeight + 1);
        return Path.united(Tail);
    }

    QString m_text;
};

THints::THints(QObject* Parent) : QObject(Parent) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &THints::ShowBubble);
}

THints::~THints() {
    // The bubble is a window without a parent, so Qt does not delete it for us.
    delete m_bubble;
}

void THints::SetHint(QWidget* Control, const QString& Text) {
    m_entries[Control].text = Text;
    Control->installEventFilter(this);
    // With this attribute Qt sends HoverMove even when the control does not track the mouse.
    Control->setAttribute(Qt::WA_Hover);
    connect(Control, &QObject::destroyed, this, [this, Control] { m_entries.remove(Control); });
}

QString THints::Hint(QWidget* Control) const {
    return m_entries.value(Control).text;
}

void THints::SetShowHint(QWidget* Control, bool Show) {
    const auto Entry = m_entries.find(Control);
    if (Entry == m_entries.end()) return;
    Entry->show = Show;
    if (!Show && m_pending == Control) HideBubble();
}

bool THints::ShowHint(QWidget* Control) const {
    const auto Entry = m_entries.find(Control);
    return Entry != m_entries.end() && Entry->show;
}

QWidget* THints::Bubble() const {
    return m_bubble && m_bubble->isVisible() ? m_bubble : nullptr;
}

bool THints::eventFilter(QObject* Watched, QEvent* Event) {
    auto* Control = static_cast<QWidget*>(Watched);
    switch (Event->type()) {
    case QEvent::Enter:
    case QEvent::HoverMove:
        // Each move restarts the countdown, so the pause counts from the last movement.
        if (!Bubble()) Arm(Control);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Hide:
    case QEvent::Wheel:
        HideBubble();
        break;
    default:
        break;
    }
    return false;
}

void THints::Arm(QWidget* Control) {
    m_pending = Control;
    m_timer.start();
}

void THints::ShowBubble() {
    QWidget* Control = m_pending;
    // Things may have changed during the pause: the control may be gone (m_pending is then null),
    // hidden, switched off or left by the mouse.
    if (!Control || !Control->isVisible() || !ShowHint(Control) || !Control->underMouse()) return;
    if (!m_bubble) m_bubble = new THintBubble;
    m_bubble->SetText(m_entries.value(Control).text);
    // The tail's tip lies 4 pixels from the bubble's left edge, so this puts it straight below the
    // pointer.
    QPoint At = QCursor::pos() + QPoint(-4, 18);
    if (const QScreen* Screen = QGuiApplication::screenAt(QCursor::pos())) {
        const QRect Area = Screen->availableGeometry();
        At.setX(std::min(At.x(), Area.right() - m_bubble->width()));
        At.setY(std::min(At.y(), Area.bottom() - m_bubble->height()));
    }
    m_bubble->move(At);
    m_bubble->show();
    m_bubble->raise();
}

void THints::HideBubble() {
    // Stopping the timer also cancels a hint that is still waiting.
    m_timer.stop();
    if (m_bubble) m_bubble->hide();
}
