#include "slideshow/SaverWindow.h"

#include "base/SysUtils.h"
#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Monitors.h"
#include "platform/SettingColor.h"
#include "settings/Settings.h"
#include "slideshow/WarningBox.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

std::array<QRect, 5> FrameLayout(int W, int H, bool SinglePicture) {
    if (SinglePicture) return {QRect(0, 0, W, H), QRect(), QRect(), QRect(), QRect()};
    const int CenterWidth = W / 3;
    const int CenterLeft = (W - CenterWidth) / 2;
    const int RightLeft = CenterLeft + CenterWidth;
    const int RightWidth = W - RightLeft;
    const int Half = H / 2;
    return {QRect(CenterLeft, (H - H) / 2, CenterWidth, H), QRect(0, 0, CenterLeft, Half),
            QRect(RightLeft, 0, RightWidth, Half), QRect(0, Half, CenterLeft, Half),
            QRect(RightLeft, Half, RightWidth, Half)};
}

TSaverWindow::TSaverWindow(QWidget* Parent, TSaverPlacement Placement)
    : TSaverWindow(nullptr, nullptr, Placement, Parent) {}

TSaverWindow::TSaverWindow(const TTestRun& Run, TShowState& State, QWidget* Parent)
    : TSaverWindow(&Run, &State, TSaverPlacement::FullScreen, Parent) {}

std::vector<QRect> ShowAreas(const QRect& Window, std::vector<TMonitor> Monitors, bool AllMonitors,
                             bool FullScreen) {
    std::stable_partition(Monitors.begin(), Monitors.end(),
                          [](const TMonitor& M) { return M.primary; });
    if (!AllMonitors && !Monitors.empty()) Monitors.resize(1);
    std::vector<QRect> Areas;
    for (const TMonitor& M : Monitors) {
        // Outputs cloned on CRTCs of their own are monitors of one place: one show there.
        const QRect Part = (M.geometry & Window).translated(-Window.topLeft());
        if (!Part.isEmpty() && std::find(Areas.begin(), Areas.end(), Part) == Areas.end())
            Areas.push_back(Part);
    }
    // Embedded on one monitor (a host's window per monitor), or on the primary alone: the
    // window is the host's display, laid out whole as it always was.
    if (Areas.empty() || (!FullScreen && (Areas.size() < 2 || !AllMonitors)))
        return {QRect(QPoint(0, 0), Window.size())};
    return Areas;
}

TSaverWindow::TSaverWindow(const TTestRun* Run, TShowState* State, TSaverPlacement Placement,
                           QWidget* Parent)
    : QWidget(Parent), m_placement(Placement), m_testRun(Run != nullptr),
      m_settings(Run ? Run->settings : TSaverSettings{}), m_state(State ? *State : m_ownState),
      m_playList({}, *this, m_settings, m_state), m_monitorWatch([this] { MonitorsChanged(); }) {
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

    m_intervalTimer = new QTimer(this);
    connect(m_intervalTimer, &QTimer::timeout, this, &TSaverWindow::IntervalTimerFired);

    // A first layout before the settings are read; PrepareShow lays the frames out again as
    // they say.
    LayoutFrames();

    // Folders of the picture list are read on a thread of their own; the pictures the show
    // waits for are taken on this one.
    m_playList.SetArrivalNotice([this] {
        QMetaObject::invokeMethod(this, &TSaverWindow::PicturesArrived, Qt::QueuedConnection);
    });
    // The first pictures too are decoded ahead: the window comes up in its colour at once, and
    // they are shown when they are decoded.
    m_playList.SetFirstShownOnArrival(true);

    // As with any form, an error escaping the creation handler is reported and the window
    // goes on with what was done.
    try {
        PrepareShow(Run);
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
    PicturesArrived();
}

TSaverWindow::~TSaverWindow() {
    RestoreOnDestroy();
}

std::unique_ptr<TSaverWindow::TMonitorShow> TSaverWindow::MakeShow() {
    auto Show = std::make_unique<TMonitorShow>();
    // The frames live in an area over their monitor; the window paints the rest.
    Show->stage = new QWidget(this);
    Show->stage->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&Show->ahead, &TDecodeAhead::Done, this, &TSaverWindow::DecodeAheadDone);

    // Frames are made in rotation order; all of them leave the mouse to the window.
    const auto MakeFrame = [&](TPGWarningAction Warnings, bool Clock, bool CornerClocks) {
        auto* Frame = new TPGImage(Show->stage);
        Frame->SetCenter(true);
        Frame->SetStretch(sShrinkKAR);
        Frame->SetReadWarningAction(Warnings);
        Frame->SetWarningBox(ShowWarningBox);
        Frame->SetProgressClock(Clock);
        Frame->SetCornerClocks(CornerClocks);
        Frame->SetColor(static_cast<TColor>(m_settings.backgroundColor));
        Frame->SetScreenDepth(ScreenDepth());
        // Only the picture at the size of its frame is kept.
        Frame->SetLoadFitted(true);
        Frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return Frame;
    };
    Show->images = {MakeFrame(pgwaOKCancelBox, true, true), MakeFrame(pgwaRaise, false, false),
                    MakeFrame(pgwaRaise, true, false), MakeFrame(pgwaRaise, false, false),
                    MakeFrame(pgwaRaise, false, false)};
    for (size_t i = 0; i < Show->images.size(); ++i) Show->frames[i].SetImage(Show->images[i]);
    Show->frames[0].SetDecodeAhead(&Show->ahead);
    return Show;
}

void TSaverWindow::PrepareShow(const TTestRun* Run) {
    Randomize();
    m_firstActivation = true;
    if (!m_testRun && FileExists(ConfigDirectory() + IniFileName)) LoadSettings(m_settings);
    // The interval is an unsigned 32-bit count of milliseconds (a negative setting gives a
    // very long one); beyond the 24.8 days a Qt timer can wait it is as good as never.
    const uint32_t Interval = static_cast<uint32_t>(m_settings.intervalSeconds) * 1000u;
    m_intervalTimer->setInterval(static_cast<int>(std::min<uint32_t>(Interval, INT32_MAX)));
    m_color = SettingColor(m_settings.backgroundColor);
    for (const auto& Show : m_shows)
        for (TPGImage* Frame : Show->images)
            Frame->SetColor(static_cast<TColor>(m_settings.backgroundColor));
    update();

    // The mode at creation is noted by m_modeSetter itself, so that it is set back exactly
    // whatever it is. Embedded, the display size is the host's business.
    if (m_modeSetter && m_settings.changeResolution)
        m_modeSetter->SetNamedMode(m_settings.resolution);

    // The monitors as the settings and the display size leave them, before the first pictures.
    LayoutFrames();
    if (Run)
        m_playList.SetUpTestRun(Run->pictures, Run->sounds, Run->backgroundSound);
    else
        m_playList.SetUpRealRun();
    LayoutFrames();
}

std::vector<QRect> TSaverWindow::MonitorAreas() const {
    std::vector<QRect> Areas;
    for (const auto& Show : m_shows) Areas.push_back(Show->stage->geometry());
    return Areas;
}

void TSaverWindow::LayoutFrames() {
    std::vector<QRect> Areas;
    if (FullScreen()) {
        const QRect Screen = m_monitorWatch.Screen();
        CoverScreen(this, Screen);
        Areas = ShowAreas(Screen, m_monitorWatch.Current(), m_settings.allMonitors, true);
    } else {
        // The host's window is where this one lies on the screen.
        const QWindow* Host = windowHandle() ? windowHandle()->parent() : nullptr;
        const QPoint Origin =
            Host ? m_monitorWatch.WindowOrigin(static_cast<unsigned long>(Host->winId()))
                 : QPoint();
        Areas = ShowAreas(QRect(Origin, size()),
                          Host ? m_monitorWatch.Current() : std::vector<TMonitor>{},
                          m_settings.allMonitors, false);
    }
    const bool Changed = Areas.size() != m_shows.size();
    // Shows of monitors gone go with their frames and their pictures decoded ahead.
    if (m_shows.size() > Areas.size()) m_shows.resize(Areas.size());
    while (m_shows.size() < Areas.size()) {
        m_shows.push_back(MakeShow());
        if (isVisible()) m_shows.back()->stage->show();
    }
    for (size_t m = 0; m < Areas.size(); ++m) {
        TMonitorShow& Show = *m_shows[m];
        Show.size = Areas[m].size();
        Show.stage->setGeometry(Areas[m]);
        const std::array<QRect, 5> Places =
            FrameLayout(Show.size.width(), Show.size.height(), m_settings.singlePicture);
        for (size_t i = 0; i < Show.images.size(); ++i) {
            if (m_settings.singlePicture && i > 0)
                Show.images[i]->hide();
            else
                Show.images[i]->setGeometry(Places[i]);
        }
    }
    if (!Changed) return;
    std::vector<TMonitorFrames> Frames;
    for (const auto& Show : m_shows)
        Frames.push_back({&Show->frames[0], &Show->frames[1], &Show->frames[2], &Show->frames[3],
                          &Show->frames[4]});
    m_playList.SetMonitors(std::move(Frames));
    DecodeNext();
}

void TSaverWindow::MonitorsChanged() {
    // A tick's frames stay while it runs (its box keeps the event loop going).
    if (m_ticking) {
        m_layoutWaiting = true;
        return;
    }
    LayoutFrames();
    // A tick that waited for the picture of a monitor gone need not wait any longer.
    if (m_tickWaiting && !TickHeld()) IntervalTimerTick();
}

bool TSaverWindow::DecodingAhead() const {
    return std::any_of(m_shows.begin(), m_shows.end(),
                       [](const auto& Show) { return Show->ahead.Busy(); });
}

bool TSaverWindow::TickHeld() {
    // Waiting also asks the finding thread to say when the pictures waited for are found.
    return DecodingAhead() || m_playList.Waiting();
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
    QTimer::singleShot(0, this, [this] { StartOnFirstActivation(); });
}

bool TSaverWindow::event(QEvent* Event) {
    if (Event->type() == QEvent::WindowActivate) StartOnFirstActivation();
    return QWidget::event(Event);
}

void TSaverWindow::closeEvent(QCloseEvent* Event) {
    // A close request from outside (WM_DELETE_WINDOW) is an end request like any other.
    if (Event->spontaneous()) {
        Event->ignore();
        TryClose();
        return;
    }
    StopShow();
    Event->accept();
}

void TSaverWindow::keyPressEvent(QKeyEvent* Event) {
    EndOrPauseOnKey(Event->key());
}

void TSaverWindow::mousePressEvent(QMouseEvent*) {
    EndOnClick();
}

void TSaverWindow::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint P = Event->position().toPoint();
    EndOnMouseMove(P.x(), P.y());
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

void TSaverWindow::StartOnFirstActivation() {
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

void TSaverWindow::EndOnMouseMove(int X, int Y) {
    if (m_endInput.EndsOnMove(X, Y)) TryClose();
}

void TSaverWindow::EndOnClick() {
    TryClose();
}

void TSaverWindow::EndOrPauseOnKey(int Key) {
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

void TSaverWindow::StopShow() {
    SetScreenSaverRunning(false, this);
    ReleaseCapture();
    ShowCursor(true);
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
    m_closed = true;
    m_tickWaiting = false;
    for (const auto& Show : m_shows) Show->ahead.Cancel();
    if (m_testRun) m_state.ResetPositions();
    if (m_pauseLoop) m_pauseLoop->quit();
}

void TSaverWindow::RestoreOnDestroy() {
    if (m_modeSetter) m_modeSetter->Restore();
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
}

void TSaverWindow::IntervalTimerFired() {
    // A tick's box keeps the event loop going; the timer does not step the show under it.
    if (m_ticking) return;
    // The picture still being decoded: the tick comes when it is done, and input is answered
    // meanwhile.
    if (TickHeld()) {
        m_tickWaiting = true;
        return;
    }
    IntervalTimerTick();
}

bool TSaverWindow::FirstPicturesDecoding() const {
    return !m_playList.Started() && DecodingAhead();
}

bool TSaverWindow::DecodeFirstPictures() {
    const std::vector<const std::string*> First = m_playList.FirstEntries();
    bool Decoding = false;
    for (size_t m = 0; m < First.size() && m < m_shows.size(); ++m) {
        TDecodeAhead& Ahead = m_shows[m]->ahead;
        if (!HasFileNamePart(*First[m])) continue;
        if (!Ahead.Holds(*First[m])) Ahead.Start(*First[m], m_shows[m]->images[0]->ShowOptions());
        Decoding = Decoding || Ahead.Busy();
    }
    return Decoding;
}

void TSaverWindow::PicturesArrived() {
    if (m_closed || m_ticking) return;
    const bool FirstWaited = !m_playList.Started();
    // The run's first pictures are shown once each monitor's is decoded (DecodeAheadDone).
    if (FirstWaited && DecodeFirstPictures()) return;
    try {
        m_playList.PicturesArrived();
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
    // A tick that waited for the first picture is not owed once it is shown.
    if (FirstWaited) m_tickWaiting = false;
    DecodeNext();
    if (m_tickWaiting && !TickHeld()) IntervalTimerTick();
}

void TSaverWindow::DecodeAheadDone() {
    if (!m_playList.Started()) {
        if (!DecodingAhead()) PicturesArrived();
        return;
    }
    if (m_tickWaiting && !m_ticking && !TickHeld()) IntervalTimerTick();
}

void TSaverWindow::IntervalTimerTick() {
    m_tickWaiting = false;
    // The monitors as they are now, should a change have gone unnoticed.
    m_layoutWaiting = false;
    LayoutFrames();
    {
        const struct TTicking {
            bool& flag;
            ~TTicking() { flag = false; }
        } Ticking{m_ticking = true};
        m_playList.Tick();
    }
    if (m_layoutWaiting) {
        m_layoutWaiting = false;
        LayoutFrames();
    }
    DecodeNext();
}

void TSaverWindow::DecodeNext() {
    if (m_closed) return;
    // One picture per monitor, each on a thread of its own; one already at work on its
    // monitor's next picture goes on.
    const std::vector<const std::string*> Next = m_playList.NextEntries();
    for (size_t m = 0; m < Next.size() && m < m_shows.size(); ++m)
        if (HasFileNamePart(*Next[m]) && !m_shows[m]->ahead.Holds(*Next[m]))
            m_shows[m]->ahead.Start(*Next[m], m_shows[m]->images[0]->ShowOptions());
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
