#include "slideshow/SaverWindow.h"

#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Monitors.h"
#include "platform/SettingColour.h"
#include "settings/Settings.h"
#include "settings/SysUtils.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

std::array<QRect, 5> FrameLayout(int W, int H, bool SinglePicture) {
    if (SinglePicture) return {QRect(0, 0, W, H), QRect(), QRect(), QRect(), QRect()};
    const int CentreWidth = W / 3;
    const int CentreLeft = (W - CentreWidth) / 2;
    const int RightLeft = CentreLeft + CentreWidth;
    const int RightWidth = W - RightLeft;
    const int Half = H / 2;
    return {QRect(CentreLeft, (H - H) / 2, CentreWidth, H), QRect(0, 0, CentreLeft, Half),
            QRect(RightLeft, 0, RightWidth, Half), QRect(0, Half, CentreLeft, Half),
            QRect(RightLeft, Half, RightWidth, Half)};
}

TSaverWindow::TSaverWindow(QWidget* Parent, TSaverPlacement Placement)
    : TSaverWindow(nullptr, nullptr, Placement, Parent) {}

TSaverWindow::TSaverWindow(const TTestRun& Run, TShowState& State, QWidget* Parent)
    : TSaverWindow(&Run, &State, TSaverPlacement::FullScreen, Parent) {}

TSaverWindow::TSaverWindow(const TTestRun* Run, TShowState* State, TSaverPlacement Placement,
                           QWidget* Parent)
    : QWidget(Parent), m_placement(Placement), m_testRun(Run != nullptr),
      m_settings(Run ? Run->settings : TSaverSettings{}), m_state(State ? *State : m_ownState),
      m_playList(m_frames[0], m_frames[1], m_frames[2], m_frames[3], m_frames[4], *this, m_settings,
                 m_state) {
    // Only the full-screen saver is a cover, kept whole and on top by the platform's guard.
    if (FullScreen()) {
        MakeSaverWindow(this);
        m_modeSetter.emplace();
    } else {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);

    // The frames live in an area over the primary monitor; the window paints the rest.
    m_stage = new QWidget(this);
    m_stage->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_intervalTimer = new QTimer(this);
    connect(m_intervalTimer, &QTimer::timeout, this, &TSaverWindow::IntervalTimerFired);
    connect(&m_decodeAhead, &TDecodeAhead::Done, this, &TSaverWindow::DecodeAheadDone);

    // Frames are made in the order of their names; all of them leave the mouse to the window.
    const auto MakeFrame = [this](TPGWarningAction Warnings, bool Clock, bool CornerClocks) {
        auto* Frame = new TPGImage(m_stage);
        Frame->SetCenter(true);
        Frame->SetStretch(sShrinkKAR);
        Frame->SetReadWarningAction(Warnings);
        Frame->SetProgressClock(Clock);
        Frame->SetCornerClocks(CornerClocks);
        // Only the picture at the size of its frame is kept.
        Frame->SetLoadFitted(true);
        Frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return Frame;
    };
    m_centreFrame = MakeFrame(pgwaOKCancelBox, true, true);
    m_topLeftFrame = MakeFrame(pgwaRaise, false, false);
    m_topRightFrame = MakeFrame(pgwaRaise, true, false);
    m_bottomLeftFrame = MakeFrame(pgwaRaise, false, false);
    m_bottomRightFrame = MakeFrame(pgwaRaise, false, false);
    const std::array<TPGImage*, 5> Images{m_centreFrame, m_topLeftFrame, m_topRightFrame,
                                          m_bottomLeftFrame, m_bottomRightFrame};
    for (size_t i = 0; i < Images.size(); ++i) m_frames[i].SetImage(Images[i]);
    m_frames[0].SetDecodeAhead(&m_decodeAhead);

    LayoutFrames();

    // Folders of the picture list are read on a thread of their own; the pictures the show
    // waits for are taken on this one.
    m_playList.SetArrivalNotice([this] {
        QMetaObject::invokeMethod(this, &TSaverWindow::PicturesArrived, Qt::QueuedConnection);
    });

    // As with any form, an error escaping the creation handler is reported and the window
    // goes on with what was done.
    try {
        FormCreate(Run);
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
    DecodeNext();
}

TSaverWindow::~TSaverWindow() {
    FormDestroy();
}

void TSaverWindow::FormCreate(const TTestRun* Run) {
    Randomize();
    m_firstActivation = true;
    if (!m_testRun && FileExists(WindowsDirectory() + IniFileName)) LoadSettings(m_settings);
    // The interval is an unsigned 32-bit count of milliseconds (a negative setting gives a
    // very long one); beyond the 24.8 days a Qt timer can wait it is as good as never.
    const uint32_t Interval = static_cast<uint32_t>(m_settings.intervalSeconds) * 1000u;
    m_intervalTimer->setInterval(static_cast<int>(std::min<uint32_t>(Interval, INT32_MAX)));
    m_color = SettingColour(m_settings.backgroundColor);
    for (TPGImage* Frame :
         {m_centreFrame, m_topLeftFrame, m_topRightFrame, m_bottomLeftFrame, m_bottomRightFrame})
        Frame->SetColor(static_cast<TColor>(m_settings.backgroundColor));
    update();

    // The mode at creation is noted by m_modeSetter itself, so that it is set back exactly
    // whatever it is. Embedded, the display size is the host's business.
    if (m_modeSetter && m_settings.changeResolution)
        m_modeSetter->SetNamedMode(m_settings.resolution);

    if (Run)
        m_playList.SetUpTestRun(Run->pictures, Run->sounds, Run->backgroundSound);
    else
        m_playList.SetUpRealRun();
    LayoutFrames();
}

void TSaverWindow::LayoutFrames() {
    QRect Stage = rect();
    if (FullScreen()) {
        const QRect Screen = ScreenGeometry();
        Stage = PrimaryMonitor(Monitors()).geometry;
        if (Stage.isEmpty()) Stage = Screen;
        CoverScreen(this, Screen);
        Stage.translate(-Screen.topLeft());
    }
    m_screenSize = Stage.size();
    m_stage->setGeometry(Stage);
    const std::array<QRect, 5> Places =
        FrameLayout(m_screenSize.width(), m_screenSize.height(), m_settings.singlePicture);
    const std::array<TPGImage*, 5> Frames{m_centreFrame, m_topLeftFrame, m_topRightFrame,
                                          m_bottomLeftFrame, m_bottomRightFrame};
    for (size_t i = 0; i < Frames.size(); ++i) {
        if (m_settings.singlePicture && i > 0)
            Frames[i]->hide();
        else
            Frames[i]->setGeometry(Places[i]);
    }
}

void TSaverWindow::SetTimerEnabled(bool Enabled) {
    m_timerEnabled = Enabled;
    // A timer of interval 0 never fires.
    if (Enabled && m_intervalTimer->interval() > 0)
        m_intervalTimer->start();
    else
        m_intervalTimer->stop();
}

void TSaverWindow::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (FullScreen()) {
        RaiseAboveOthers(this);
        activateWindow();
    }
    // The window is active once shown, whether or not the X server hands it the focus.
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

bool TSaverWindow::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(Event);
}

void TSaverWindow::closeEvent(QCloseEvent* Event) {
    // A close request from outside (WM_DELETE_WINDOW) is an end request like any other.
    if (Event->spontaneous()) {
        Event->ignore();
        TryClose();
        return;
    }
    FormClose();
    Event->accept();
}

void TSaverWindow::keyPressEvent(QKeyEvent* Event) {
    FormKeyDown(Event->key());
}

void TSaverWindow::mousePressEvent(QMouseEvent*) {
    FormMouseDown();
}

void TSaverWindow::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    FormMouseMove(P.x(), P.y());
}

void TSaverWindow::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), m_color);
}

void TSaverWindow::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // Full screen, the layout follows the display size it sets itself.
    if (!FullScreen()) LayoutFrames();
}

void TSaverWindow::FormActivate() {
    if (!m_firstActivation) return;
    m_firstActivation = false;
    m_endInput.Restart();
    SetTimerEnabled(true);
    if (!FullScreen()) return;
    RaiseAboveOthers(this);
    SetScreenSaverRunning(true, this);
    ShowCursor(false);
    SetCapture(this);
}

void TSaverWindow::FormMouseMove(int X, int Y) {
    if (m_endInput.EndsOnMove(X, Y)) TryClose();
}

void TSaverWindow::FormMouseDown() {
    TryClose();
}

void TSaverWindow::FormKeyDown(int Key) {
    if (TEndInput::EndsOnKey(Key)) {
        TryClose();
        return;
    }
    m_state.running = !m_state.running;
    SetTimerEnabled(!m_timerEnabled);
    // A tick still waiting for its picture is dropped with the timer's next ones.
    m_tickWaiting = false;
    if (m_state.running) {
        if (m_pauseLoop) m_pauseLoop->quit();
        return;
    }
    // Paused: everything else is still handled until the next Pause or the window's close.
    QEventLoop Loop;
    m_pauseLoop = &Loop;
    Loop.exec();
    m_pauseLoop = nullptr;
}

void TSaverWindow::TryClose() {
    // The host ends an embedded show.
    if (FullScreen()) close();
}

void TSaverWindow::FormClose() {
    SetScreenSaverRunning(false, this);
    ReleaseCapture();
    ShowCursor(true);
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
    m_closed = true;
    m_tickWaiting = false;
    m_decodeAhead.Cancel();
    if (m_testRun) m_state.ResetPositions();
    if (m_pauseLoop) m_pauseLoop->quit();
}

void TSaverWindow::FormDestroy() {
    if (m_modeSetter) m_modeSetter->Restore();
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
}

void TSaverWindow::IntervalTimerFired() {
    // A tick's box keeps the event loop going; the timer does not step the show under it.
    if (m_ticking) return;
    // The picture still being decoded: the tick comes when it is done, and input is answered
    // meanwhile.
    if (m_decodeAhead.Busy() || m_playList.Waiting()) {
        m_tickWaiting = true;
        return;
    }
    IntervalTimerTick();
}

void TSaverWindow::PicturesArrived() {
    if (m_closed || m_ticking) return;
    const bool FirstWaited = !m_playList.Started();
    try {
        m_playList.PicturesArrived();
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
    // A tick that waited for the first picture is not owed once it is shown.
    if (FirstWaited) m_tickWaiting = false;
    DecodeNext();
    if (m_tickWaiting && !m_decodeAhead.Busy() && !m_playList.Waiting()) IntervalTimerTick();
}

void TSaverWindow::DecodeAheadDone() {
    if (m_tickWaiting && !m_ticking) IntervalTimerTick();
}

void TSaverWindow::IntervalTimerTick() {
    m_tickWaiting = false;
    {
        const struct TTicking {
            bool& flag;
            ~TTicking() { flag = false; }
        } Ticking{m_ticking = true};
        m_playList.Tick();
    }
    DecodeNext();
}

void TSaverWindow::DecodeNext() {
    const std::string* Next = m_playList.NextEntry();
    if (!m_closed && Next && HasFileNamePart(*Next) && !m_decodeAhead.Holds(*Next))
        m_decodeAhead.Start(*Next, m_centreFrame->ShowOptions());
}

void TSaverWindow::StopTimer() {
    SetTimerEnabled(false);
}

void TSaverWindow::ShowMessage(const std::string& Text) {
    ::ShowMessage(QString::fromUtf8(Text));
}

void TSaverWindow::StartSound(const std::string& Path) {
    m_backgroundSound.SetFileName(QString::fromUtf8(Path));
    m_backgroundSound.Play();
}
