#pragma once
// Input and the saver window's place on the screen, over the X server Qt is connected to.
// Without an X connection (other Qt platforms) the grabs do nothing and report false.

#include <QObject>
#include <QPointer>
#include <QRect>

class QWidget;

// While the saver runs it holds a keyboard grab, so no other client and no window-manager
// shortcut gets keys. The grab goes to `window` (default: the active window, else the first
// visible top-level window). A grab the server refuses (window not yet viewable, another
// client's grab) is retried until it is had, and a grab lost because its window was unmapped
// or destroyed is taken again. Returns whether the grab is held now.
bool SetScreenSaverRunning(bool Running, QWidget* Widget = nullptr);
bool KeyboardGrabbed();

// Mouse capture: a pointer grab for `window`'s top-level window. Our own other windows
// (message boxes) still get their pointer events.
bool SetCapture(QWidget* Widget);
void ReleaseCapture();
bool PointerGrabbed();

// Takes every wanted grab afresh (after a prompt that moved the keyboard grab); a refusal is
// retried as above. Returns whether all wanted grabs are held now.
bool RetakeGrabs();

// The cursor display counter: the cursor shows while the counter is >= 0 and is blank while
// it is below. Starts at 0; returns the new count.
int ShowCursor(bool Show);

// Bits per pixel of the screen: TUIKELO_SCREEN_DEPTH or SetScreenDepthOverride when given
// (for tests), else the X server's default depth, else Qt's primary screen depth.
int ScreenDepth();
void SetScreenDepthOverride(int Depth); // 0 clears it

// While a TGrabPause lives, a dialog of ours takes the input the saver holds: once `Dialog` is
// shown it has the keyboard focus and the saver's grabs report to it (they stay on the saver
// window, so that no other client can take the keyboard as the dialog comes and goes). When
// the saver holds nothing, nothing is grabbed.
class TGrabPause {
public:
    explicit TGrabPause(QWidget* Dialog = nullptr);
    ~TGrabPause();
    TGrabPause(const TGrabPause&) = delete;
    TGrabPause& operator=(const TGrabPause&) = delete;

private:
    QObject* m_handOver = nullptr;
};

// The saver window: borderless, override-redirect (bypassing the window manager), kept above
// every other window. Call before the window is shown.
void MakeSaverWindow(QWidget* Widget);

// Whether a saver window of this process exists (made by MakeSaverWindow, not yet destroyed).
bool SaverWindowExists();

// Puts `window` over the given part of the screen (the whole screen: every monitor; the guard
// of KeepAbove makes a saver window the root window's place and size again when they differ).
void CoverScreen(QWidget* Widget, const QRect& Screen);

// Raises `window` over every window of other clients, then our own other windows over it.
void RaiseAboveOthers(QWidget* Widget);

// Keeps `window` above the windows of other clients: whenever its visibility changes or a
// window is mapped or restacked, it is raised again (our own boxes stay above it). While it is
// shown it is also mapped again when another client unmaps it, made anew when another client
// destroys it, and kept at (0, 0) with the root window's size, also after RandR changes the
// screen size. Lives as a child of `window`.
void KeepAbove(QWidget* Widget);

// Whether the window `id` of another client lies above `window` (for tests).
bool ForeignWindowAbove(QWidget* Widget);
