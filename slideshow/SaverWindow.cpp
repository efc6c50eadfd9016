#include "slideshow/SaverWindow.h"

#include "platform/Input.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Monitors.h"
#include "platform/UserSettings.h"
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

namespace {

// The sizes "resoluutio" may name, in the order they are compared.
struct TNamedResolution {
    const char* name;
    TDisplayResolution mode;
};
constexpr TNamedResolution NamedResolutions[] = {
    {"640x480", dr640x480},   {"800x600", dr800x600},   {"1024x768", dr1024x768},
    {"1152x864", dr1152x864}, {"1280x960", dr1280x960}, {"1280x1024", dr1280x1024},
};

QColor QtColor(int32_t C) {
    const auto U = static_cast<uint32_t>(C);
    return QColor(U & 0xFF, (U >> 8) & 0xFF, (U >> 16) & 0xFF);
}

} // namespace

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
    connect(m_intervalTimer, &QTimer::timeout, this, &TSaverWindow::IntervalTimerTick);

    // Frames are made in the order of their names; all of them leave the mouse to the window.
    const auto MakeFrame = [this](TPGWarningAction Warnings, bool Clock, bool CornerClocks) {
        auto* Frame = new TPGImage(m_stage);
        Frame->SetCenter(true);
        Frame->SetStretch(sShrinkKAR);
        Frame->SetReadWarningAction(Warnings);
        Frame->SetProgressClock(Clock);
        Frame->SetCornerClocks(CornerClocks);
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

    m_providerDirectory = ModuleDirectory();
    LayoutFrames();

    // As with any form, an error escaping the creation handler is reported and the window
    // goes on with what was done.
    try {
        FormCreate(Run);
    } catch (const std::exception& E) {
        ShowErrorReport(QString::fromUtf8(E.what()));
    }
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
    m_color = QtColor(m_settings.backgroundColor);
    for (TPGImage* Frame :
         {m_centreFrame, m_topLeftFrame, m_topRightFrame, m_bottomLeftFrame, m_bottomRightFrame})
        Frame->SetColor(static_cast<TColor>(m_settings.backgroundColor));
    update();

    // The mode at creation is noted by m_modeSetter itself, so that it is set back exactly
    // whatever it is. Embedded, the display size is the host's business.
    if (m_modeSetter && m_settings.changeResolution) {
        for (const TNamedResolution& R : NamedResolutions)
            if (m_settings.resolution == R.name) {
                m_modeSetter->SetMode(R.mode);
                break;
            }
    }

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
    m_lastMouseX = -1;
    m_lastMouseY = -1;
    SetTimerEnabled(true);
    if (!FullScreen()) return;
    RaiseAboveOthers(this);
    SetScreenSaverRunning(true, this);
    ShowCursor(false);
    SetCapture(this);
}

void TSaverWindow::FormMouseMove(int X, int Y) {
    if (m_ignoreMoves > 0) {
        --m_ignoreMoves;
        return;
    }
    if (m_lastMouseX == -1 && m_lastMouseY == -1) {
        m_lastMouseX = X;
        m_lastMouseY = Y;
        return;
    }
    if (std::abs(X - m_lastMouseX) >= 3 && std::abs(Y - m_lastMouseY) >= 3) {
        m_lastMouseX = X;
        m_lastMouseY = Y;
        TryClose();
    }
}

void TSaverWindow::FormMouseDown() {
    TryClose();
}

void TSaverWindow::FormKeyDown(int Key) {
    if (Key != Qt::Key_Pause) {
        TryClose();
        return;
    }
    m_state.running = !m_state.running;
    SetTimerEnabled(!m_timerEnabled);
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
    if (!FullScreen()) return;
    if (m_testRun) {
        close();
        return;
    }
    m_ignoreMoves = 5;
    const std::optional<TStoredValue> Store = ReadScreenSaveUsePassword();
    if (!Store) {
        close();
        return;
    }
    ShowCursor(true);
    bool CloseNow = true;
    if (Store->kind == TStoredValue::Integer && Store->value != 0) {
        using TVerifyScreenSavePwd = bool (*)(unsigned long);
        const TModule Provider(m_providerDirectory + "/" + PasswordProviderName);
        if (const auto Verify = Provider.Function<TVerifyScreenSavePwd>("VerifyScreenSavePwd"))
            CloseNow = Verify(static_cast<unsigned long>(winId()));
    }
    ShowCursor(false);
    if (CloseNow) close();
}

void TSaverWindow::FormClose() {
    SetScreenSaverRunning(false, this);
    ReleaseCapture();
    ShowCursor(true);
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
    if (m_testRun) m_state.ResetPositions();
    if (m_pauseLoop) m_pauseLoop->quit();
}

void TSaverWindow::FormDestroy() {
    if (m_modeSetter) m_modeSetter->Restore();
    SetTimerEnabled(false);
    m_backgroundSound.Stop();
}

void TSaverWindow::IntervalTimerTick() {
    m_playList.Tick();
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
