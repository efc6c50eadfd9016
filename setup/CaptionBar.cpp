/*
 * Paints a caption bar and lets it drag its window, standing in for the frame that
 * MakeCaptionedWindow takes away. A left press records where the window lies from the pointer,
 * moves apply that offset and the release ends the drag. CenterOnScreen uses the window's current
 * size, so it belongs after MakeCaptionedWindow has fixed that size.
 */
#include "setup/CaptionBar.h"

#include "setup/Fonts.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TCaptionBar::TCaptionBar(const QString& Caption, QWidget* Parent)
    : QWidget(Parent), m_caption(Caption) {
    setObjectName(QStringLiteral("caption"));
    setFixedHeight(BarHeight);
}

void TCaptionBar::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // Active-caption blue fading to the light blue of the dialog's own colour family.
    QLinearGradient Gradient(0, 0, width(), 0);
    Gradient.setColorAt(0, QColor(0, 0, 128));
    Gradient.setColorAt(1, QColor(16, 132, 208));
    Painter.fillRect(rect(), Gradient);
    Painter.setFont(DialogFont(12, true));
    Painter.setPen(Qt::white);
    Painter.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
}

void TCaptionBar::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    m_dragging = true;
    // With the window at (100,100) and a press at (130,110) the offset is (-30,-10); a move to
    // (150,120) then puts the window at (120,110). Screen coordinates are used because the bar's
    // own shift along with the window.
    m_grabOffset = window()->frameGeometry().topLeft() - Event->globalPosition().toPoint();
}

void TCaptionBar::mouseMoveEvent(QMouseEvent* Event) {
    if (m_dragging && (Event->buttons() & Qt::LeftButton))
        window()->move(Event->globalPosition().toPoint() + m_grabOffset);
}

void TCaptionBar::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) m_dragging = false;
}

QWidget* MakeCaptionedWindow(QWidget* Window, const QString& Caption, int ClientWidth,
                             int ClientHeight) {
    Window->setWindowFlags(Window->windowFlags() | Qt::FramelessWindowHint);
    Window->setWindowTitle(Caption);
    Window->setFixedSize(ClientWidth, TCaptionBar::BarHeight + ClientHeight);
    auto* Bar = new TCaptionBar(Caption, Window);
    Bar->setGeometry(0, 0, ClientWidth, TCaptionBar::BarHeight);
    // The client area starts below the bar, so controls placed in it count from 0 without allowing
    // for BarHeight. Window owns both children.
    auto* Client = new QWidget(Window);
    Client->setObjectName(QStringLiteral("client"));
    Client->setGeometry(0, TCaptionBar::BarHeight, ClientWidth, ClientHeight);
    return Client;
}

void CenterOnScreen(QWidget* Window) {
    const QScreen* Screen = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Area = Screen->geometry();
    // The screen's own corner is added because a second monitor need not start at (0,0).
    Window->move(Area.left() + (Area.width() - Window->width()) / 2,
                 Area.top() + (Area.height() - Window->height()) / 2);
}
