#pragma once

// The saver window: the background colour, on every monitor (or on the primary one alone, as
// the settings say) five picture frames that the play list rotates through, the display size
// and the looping sound while it runs, the Pause key, and the exit rules (full screen, any
// input ends it; it never asks for a password: with one, the lock runs it embedded and checks
// the password itself).

#include "PGImage.h"
#include "platform/DisplayMode.h"
#include "platform/EndInput.h"
#include "platform/Monitors.h"
#include "platform/Wave.h"
#include "slideshow/ImageFrame.h"
#include "slideshow/PictureDecoder.h"
#include "slideshow/PlayList.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QEventLoop;
class QTimer;

// What a test run from the setup dialog takes from it: a copy of its settings as its
// controls stand, the picture list with its check marks, the sound list and the "Musiikki"
// check box.
struct TTestRun {
    TSaverSettings settings;
    std::vector<TCheckedEntry> pictures;
    TStringList sounds;
    bool backgroundSound = false;
};

// The frames' places on a W x H screen (any size), in the play list's rotation order: centre,
// top left, top right, bottom left, bottom right; in single-picture mode only the centre frame
// is used and the others are hidden.
std::array<QRect, 5> FrameLayout(int W, int H, bool SinglePicture);

// The areas of a window that each get their own five frames, in the order they take the
// pictures, in the window's coordinates. Window is the window's place on the screen and
// Monitors the screen's monitors; the primary one comes first, the others in the server's
// order. Full screen, every monitor is an area, or the primary one alone when AllMonitors is
// off. Embedded in another program's window, the monitors' parts of the window are the areas
// when it spans more than one monitor and AllMonitors is on; else the whole window is the one
// area. Monitors of the same place (cloned outputs) are one area. Never empty: without monitors
// the whole window is the area.
std::vector<QRect> ShowAreas(const QRect& Window, std::vector<TMonitor> Monitors, bool AllMonitors,
                             bool FullScreen);

// Where the saver window shows. Full screen it is the saver itself: it covers the screen and
// stays above, holds the keyboard and the pointer, hides the cursor, switches the display
// size and ends on input. Embedded it is the display of another program (a screen-saver host
// or a locker), whose window it is placed in: it takes the size it is given, follows it, and
// leaves the screen, the input and the end to that program; Pause still freezes the show.
enum class TSaverPlacement { FullScreen, Embedded };

class TSaverWindow : public QWidget, private TSlideshowHost {
public:
    // The real saver: its settings and lists come from the files. Full screen any input ends
    // it (with a password the lock process runs the show embedded in its own window and asks
    // the password itself); embedded, only its host ends it.
    explicit TSaverWindow(QWidget* Parent = nullptr,
                          TSaverPlacement Placement = TSaverPlacement::FullScreen);
    // A test run from the setup dialog, full screen: settings and lists from Run, the show's
    // state from the dialog, and any input ends it.
    TSaverWindow(const TTestRun& Run, TShowState& State, QWidget* Parent = nullptr);
    ~TSaverWindow() override;

    // The five frames of the first monitor (the primary one) in the play list's rotation
    // order, and the interval timer.
    TPGImage* CenterFrame() const { return Frame(0, 0); }
    TPGImage* TopLeftFrame() const { return Frame(0, 1); }
    TPGImage* TopRightFrame() const { return Frame(0, 2); }
    TPGImage* BottomLeftFrame() const { return Frame(0, 3); }
    TPGImage* BottomRightFrame() const { return Frame(0, 4); }
    // Frame Index (rotation order) of monitor Monitor (the play list's order).
    TPGImage* Frame(size_t Monitor, size_t Index) const { return m_shows[Monitor]->images[Index]; }
    size_t MonitorCount() const { return m_shows.size(); }
    // The area of each monitor's frames, in the window's coordinates.
    std::vector<QRect> MonitorAreas() const;
    QTimer* IntervalTimer() const { return m_intervalTimer; }

    // The play list as found so far, in play order as far as it is decided.
    TStringList Pictures() const { return m_playList.Pictures(); }
    // Whether every picture of the list has been found (folders read to their end).
    bool AllPicturesFound() const { return m_playList.AllFound(); }

    // True from creation until the first activation has started the show.
    bool FirstActivation() const { return m_firstActivation; }

    // Whether the show is paused in the Pause key's wait now.
    bool Paused() const { return m_pauseLoop != nullptr; }

    // Whether the next tick's pictures are being decoded (the list's folders may still be read
    // for them), and whether a tick of the timer waits for them.
    bool DecodingAhead() const;
    bool TickWaiting() const { return m_tickWaiting; }
    // Whether the run's first pictures are being decoded; the window shows its colour alone
    // until they are.
    bool FirstPicturesDecoding() const;

    // The size of the first monitor's area (the primary monitor's full screen; embedded the
    // whole window when it lies on one monitor).
    QSize ScreenSize() const { return m_shows.front()->size; }

    // The run's settings.
    const TSaverSettings& Settings() const { return m_settings; }

    void PrepareShow(const TTestRun* Run);
    void StartOnFirstActivation();
    void StopShow();
    void RestoreOnDestroy();
    void EndOrPauseOnKey(int Key);
    void EndOnClick();
    void EndOnMouseMove(int X, int Y);
    // One step of the slideshow now; a picture still being decoded for it is waited for. The
    // interval timer calls it only once that picture is there.
    void IntervalTimerTick();
    // An end request: full screen the window closes; embedded, the host ends the show.
    void TryClose();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TSaverWindow(const TTestRun* Run, TShowState* State, TSaverPlacement Placement,
                 QWidget* Parent);

    // The slideshow's needs of its window.
    void StopTimer() override;
    void ShowMessage(const std::string& Text) override;
    void StartSound(const std::string& Path) override;
    int ScreenWidth(size_t Monitor) const override { return m_shows[Monitor]->size.width(); }
    int ScreenHeight(size_t Monitor) const override { return m_shows[Monitor]->size.height(); }

    // One monitor's part of the show: its stage (the frames' parent, over the monitor), its
    // five frames and the picture its centre gets at the next tick, decoded ahead.
    struct TMonitorShow {
        ~TMonitorShow() { delete stage; } // a monitor gone takes its frames along
        QWidget* stage = nullptr;
        std::array<TPGImage*, 5> images{};
        std::array<TImageFrame, 5> frames;
        TDecodeAhead ahead;
        QSize size;
    };
    std::unique_ptr<TMonitorShow> MakeShow();

    // Full screen, covers the whole screen; lays the frames out on every monitor (or the
    // primary alone) as they are now, with a show for each; embedded, the same over the
    // window. Called again whenever the monitors change, and at every tick.
    void LayoutFrames();
    void MonitorsChanged();
    void SetTimerEnabled(bool Enabled);
    bool FullScreen() const { return m_placement == TSaverPlacement::FullScreen; }
    void IntervalTimerFired();
    void DecodeAheadDone();
    void DecodeNext();
    // Whether a tick of the timer waits: for a picture decoded ahead, or one not found yet.
    bool TickHeld();
    // Pictures the show waited for have been found (the run's first ones: the set-up is done).
    void PicturesArrived();
    // Starts decoding the run's first pictures, as far as they are found; whether any is still
    // being decoded.
    bool DecodeFirstPictures();

    const TSaverPlacement m_placement;
    // Made first, so that the frames and the play list can hold them.
    const bool m_testRun;
    TSaverSettings m_settings;
    TShowState m_ownState; // a real run's; a test run's is the setup dialog's
    TShowState& m_state;
    std::vector<std::unique_ptr<TMonitorShow>> m_shows; // never empty once laid out
    TPlayList m_playList;
    TMonitorWatch m_monitorWatch;

    QTimer* m_intervalTimer = nullptr;
    TWave m_backgroundSound;
    // Switches the display size and sets back what it was at creation; full screen only.
    std::optional<TPrimaryOutputMode> m_modeSetter;
    bool m_firstActivation = false;
    TEndInput m_endInput;
    QColor m_color;
    QEventLoop* m_pauseLoop = nullptr;
    bool m_timerEnabled = false;
    bool m_tickWaiting = false; // the timer fired while the next picture was being decoded
    bool m_ticking = false;
    bool m_layoutWaiting = false; // the monitors changed during a tick
    bool m_closed = false;
};
