#pragma once
// The windows of the setup process have a fixed border and no title-bar buttons, and their
// caption is painted with a colour gradient. They are made frameless and carry this bar of
// their own above the client area: it shows the caption over the gradient, and dragging it
// moves the window.

#include <QPoint>
#include <QWidget>

class TCaptionBar : public QWidget {
public:
    static constexpr int BarHeight = 20;

    TCaptionBar(const QString& Caption, QWidget* Parent);
    QString Caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    QString m_caption;
    bool m_dragging = false;
    QPoint m_grabOffset; // where the window's corner lies from the pointer while dragging
};

// Makes Window a frameless top-level window of the client size ClientWidth x ClientHeight
// below a caption bar, and returns the client area, where the window's controls go at their
// client coordinates.
QWidget* MakeCaptionedWindow(QWidget* Window, const QString& Caption, int ClientWidth,
                             int ClientHeight);

// Places a top-level window in the middle of the screen it is on.
void CenterOnScreen(QWidget* Window);
