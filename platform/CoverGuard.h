#pragma once
// What keeps a lock's cover whole besides KeepAbove (platform/Input.h): its shape and the part
// of the screen that is not there yet.
//
// - The cover's shape (its bounding and input regions) is the whole window: a shape another
//   client sets is undone as soon as its ShapeNotify comes, and any left from before is undone
//   when the cover is shown.
// - The backdrop, a plain window of the cover's colour that the X server draws itself, spans
//   the largest screen RandR can make (from the start) just below the cover, so that a screen
//   that grows shows the colour in its new part at once, before the cover has followed. It is
//   guarded like the cover: mapped, made anew, whole, in its place.
// - Both windows carry a mark (the property _TUIKELO_COVER). Another lock's marked window above
//   the cover is left there (IsOtherCover): two locks would else raise their covers above each
//   other without end. Anyone can set the mark on a window of theirs and so stay above the
//   cover, as anyone can draw over it through the composite overlay window; the grabs stay the
//   lock's either way.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>

class QWidget;

class TCoverGuard : public QObject {
public:
    // Guards `Cover` from now on; lives as its child.
    explicit TCoverGuard(QWidget* Cover);
    ~TCoverGuard() override; // the backdrop goes

    void SetColor(const QColor& Colour);
    // The backdrop's size: RandR's largest screen, else the screen's size now.
    QSize BackdropSize() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    class TNativeEvents;
    void Check();
    void CoverShown();
    void MakeBackdrop();

    QPointer<QWidget> m_cover;
    TNativeEvents* m_events = nullptr;
    unsigned long m_coverId = 0, m_backdrop = 0;
    unsigned long m_pixel = 0;
    QSize m_size;
    int m_shapeEvent = -1; // the first event number of the shape extension, -1 without it
    long m_rootMask = 0;
    bool m_checkQueued = false;
};

// Whether `WindowId` (a top-level window of another client) is another lock's marked cover or
// backdrop.
bool IsOtherCover(unsigned long WindowId);
