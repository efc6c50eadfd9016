#pragma once

// The saver window: the background colour, five picture frames that the play list rotates
// through, the display size and the looping sound while it runs, the Pause key, and the exit
// rules (any input, after the screen-saver password when the user has one).

#include "PGImage.h"
#include "platform/DisplayMode.h"
#include "platform/EndInput.h"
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

    // The five frames in the play list's rotation order, and the interval timer.
    TPGImage* CentreFrame() const { return m_centreFrame; }
    TPGImage* TopLeftFrame() const { return m_topLeftFrame; }
    TPGImage* TopRightFrame() const { return m_topRightFrame; }
    TPGImage* BottomLeftFrame() const { return m_bottomLeftFrame; }
    TPGImage* BottomRightFrame() const { return m_bottomRightFrame; }
    QTimer* IntervalTimer() const { return m_intervalTimer; }

    // The play list as found so far, in play order as far as it is decided.
    TStringList Pictures() const { return m_playList.Pictures(); }
    // Whether every picture of the list has been found (folders read to their end).
    bool AllPicturesFound() const { return m_playList.AllFound(); }

    // True from creation until the first activation has started the show.
    bool FirstActivation() const { return m_firstActivation; }

    // Whether the show is paused in the Pause key's wait now.
    bool Paused() const { return m_pauseLoop != nullptr; }

    // Whether the next tick's picture is being decoded (or still being looked for in a folder),
    // and whether a tick of the timer waits for it.
    bool DecodingAhead() const { return m_decodeAhead.Busy(); }
    bool TickWaiting() const { return m_tickWaiting; }

    // The size of the area the frames were laid out in: full screen the primary monitor (the
    // window covers every monitor), embedded the whole window.
    QSize ScreenSize() const { return m_screenSize; }

    // The run's settings.
    const TSaverSettings& Settings() const { return m_settings; }

    void FormCreate(const TTestRun* Run);
    void FormActivate();
    void FormClose();
    void FormDestroy();
    void FormKeyDown(int Key);
    void FormMouseDown();
    void FormMouseMove(int X, int Y);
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
    int ScreenWidth() const override { return m_screenSize.width(); }
    int ScreenHeight() const override { return m_screenSize.height(); }

    // Full screen, covers the whole screen and lays the frames out on the primary monitor as
    // they are now; embedded, lays them out over the whole window.
    void LayoutFrames();
    void SetTimerEnabled(bool Enabled);
    bool FullScreen() const { return m_placement == TSaverPlacement::FullScreen; }
    void IntervalTimerFired();
    void DecodeAheadDone();
    void DecodeNext();
    // Pictures the show waited for have been found.
    void PicturesArrived();

    const TSaverPlacement m_placement;
    // Made first, so that the frames and the play list can hold them.
    const bool m_testRun;
    TSaverSettings m_settings;
    TShowState m_ownState; // a real run's; a test run's is the setup dialog's
    TShowState& m_state;
    TDecodeAhead m_decodeAhead;
    std::array<TImageFrame, 5> m_frames;
    TPlayList m_playList;

    QWidget* m_stage = nullptr; // the frames' parent, over the primary monitor
    TPGImage* m_centreFrame = nullptr;
    TPGImage* m_topLeftFrame = nullptr;
    TPGImage* m_topRightFrame = nullptr;
    TPGImage* m_bottomLeftFrame = nullptr;
    TPGImage* m_bottomRightFrame = nullptr;
    QTimer* m_intervalTimer = nullptr;
    TWave m_backgroundSound;
    // Switches the display size and sets back what it was at creation; full screen only.
    std::optional<TDesktop> m_modeSetter;
    bool m_firstActivation = false;
    TEndInput m_endInput;
    QColor m_color;
    QSize m_screenSize;
    QEventLoop* m_pauseLoop = nullptr;
    bool m_timerEnabled = false;
    bool m_tickWaiting = false; // the timer fired while the next picture was being decoded
    bool m_ticking = false;
    bool m_closed = false;
};
