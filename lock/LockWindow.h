#pragma once
// The lock of a password-protected saver: a cover over every monitor in the background colour,
// kept above every other client's window, whole and at the screen's size, holding the keyboard
// and the pointer from before anything can fail, with the cursor hidden. The slideshow runs in
// a process of its own (TSlideshowProcess) and draws into the stage, a window of the lock over
// the whole screen (every monitor), or over the primary monitor when the show runs there alone;
// the lock reads the settings for the colour, the display size and that only, and no list or
// picture. Input ends it by the saver's rules, through the password: an end request brings the
// prompt up (TPasswordEntry), and every key goes to it while it is up; Pause goes to the
// slideshow, and the slideshow's boxes are shown here, above the cover.

#include "lock/PasswordEntry.h"
#include "lock/SlideshowProcess.h"
#include "platform/DisplayMode.h"
#include "platform/EndInput.h"

#include <QColor>
#include <QWidget>

#include <deque>
#include <functional>
#include <utility>

class TPasswordLock;

class TLockWindow : public QWidget {
public:
    explicit TLockWindow(const TPasswordLock& Password);
    ~TLockWindow() override; // the slideshow ended, the display size set back

    // Where the slideshow draws.
    QWidget* Stage() const { return m_stage; }

    // An end request: brings the password prompt up.
    void TryClose();

protected:
    // Input, close requests, showing and the screen's changes.
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void Closing(QCloseEvent* Event);
    void Ask(const QString& First);
    void PlaceStage();
    void ShowBoxes();

    TPrimaryOutputMode m_outputMode; // notes the display size before it is switched
    QColor m_color;
    QWidget* m_stage = nullptr;
    bool m_allMonitors = true; // the stage spans every monitor
    TSlideshowProcess m_slideshow;
    TEndInput m_endInput;
    TPasswordEntry m_entry;
    // Boxes of the slideshow wait while the password is asked or another box is up.
    std::deque<std::pair<TBoxRequest, TSlideshowProcess::TAnswer>> m_boxes;
    bool m_busy = false;
    bool m_closed = false;
};
