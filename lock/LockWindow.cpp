#include "lock/LockWindow.h"

#include "base/SysUtils.h"
#include "lock/PasswordLock.h"
#include "platform/CoverGuard.h"
#include "platform/Input.h"
#include "platform/Monitors.h"
#include "platform/SentInput.h"
#include "platform/SettingColor.h"
#include "settings/Settings.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <exception>

namespace {

// The settings the lock uses; a file that cannot be read leaves the defaults (the slideshow
// reads it too, and reports it).
TSaverSettings LockSettings() {
    TSaverSettings Settings;
    try {
        if (FileExists(ConfigDirectory() + IniFileName)) LoadSettings(Settings);
    } catch (const std::exception&) {
    }
    return Settings;
}

} // namespace

TLockWindow::TLockWindow(const TPasswordLock& Password)
    : m_slideshow([this] { return static_cast<unsigned long>(m_stage->winId()); }),
      m_entry(Password, [this] { return static_cast<unsigned long>(winId()); }) {
    // Keys and clicks another client makes up with SendEvent are nobody's input.
    IgnoreSentInput();
    MakeSaverWindow(this);
    auto* Guard = new TCoverGuard(this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_color = Qt::black;
    m_stage = new QWidget(this);
    m_stage->setAttribute(Qt::WA_NativeWindow);
    m_stage->setAutoFillBackground(true);
    m_stage->setMouseTracking(true);

    // Covered and grabbed before anything else is done.
    CoverScreen(this, ScreenGeometry());
    show();
    SetScreenSaverRunning(true, this);
    SetCapture(this);
    ShowCursor(false);

    const TSaverSettings Settings = LockSettings();
    m_color = SettingColor(Settings.backgroundColor);
    Guard->SetColor(m_color);
    QPalette Colors = m_stage->palette();
    Colors.setColor(QPalette::Window, m_color);
    m_stage->setPalette(Colors);
    update();
    m_allMonitors = Settings.allMonitors;
    if (Settings.changeResolution) m_outputMode.SetNamedMode(Settings.resolution);
    CoverScreen(this, ScreenGeometry());
    PlaceStage();

    m_entry.OnUnlocked([this] { close(); });
    m_entry.OnClosed([this] {
        m_endInput.Asked();
        ShowBoxes();
    });

    m_slideshow.OnBox([this](const TBoxRequest& Request, TSlideshowProcess::TAnswer Answer) {
        m_boxes.emplace_back(Request, std::move(Answer));
        ShowBoxes();
    });
    // What a slideshow drew goes with it; the stage shows the colour.
    m_slideshow.OnEnded([this] { m_stage->update(); });
    m_slideshow.Start();
}

TLockWindow::~TLockWindow() {
    m_slideshow.Stop();
    m_outputMode.Restore();
}

void TLockWindow::PlaceStage() {
    const QRect Screen = ScreenGeometry();
    // The slideshow lays its frames out on each monitor of the stage; on the primary monitor
    // alone, the stage is that monitor.
    QRect Place = m_allMonitors ? Screen : PrimaryMonitor(Monitors()).geometry;
    if (Place.isEmpty()) Place = Screen;
    m_stage->setGeometry(Place.translated(-Screen.topLeft()));
}

bool TLockWindow::event(QEvent* Event) {
    switch (Event->type()) {
    case QEvent::Show:
        RaiseAboveOthers(this);
        activateWindow();
        m_endInput.Restart();
        break;
    case QEvent::Resize:
        // The screen changed (RandR): the slideshow follows its window.
        PlaceStage();
        break;
    case QEvent::Close:
        Closing(static_cast<QCloseEvent*>(Event));
        return true;
    case QEvent::KeyPress: {
        // Every key is the lock's; while the prompt is up it is typed into the password.
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (m_entry.IsOpen())
            m_entry.Key(Key->key(), Key->text());
        else if (TEndInput::EndsOnKey(Key->key()))
            Ask(Key->text());
        else
            m_slideshow.Pause();
        return true;
    }
    // The toolkit turns a press soon after another into a double click, without the press.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        TryClose();
        return true;
    case QEvent::MouseMove: {
        // Screen positions, the same over the stage and over the rest of the cover.
        const QPoint P = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
        if (!m_entry.IsOpen() && m_endInput.EndsOnMove(P.x(), P.y())) TryClose();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(Event);
}

void TLockWindow::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), m_color);
}

void TLockWindow::Closing(QCloseEvent* Event) {
    // A close request from outside (WM_DELETE_WINDOW) is an end request like any other.
    if (Event->spontaneous()) {
        Event->ignore();
        TryClose();
        return;
    }
    if (!m_closed) {
        m_closed = true;
        SetScreenSaverRunning(false, this);
        ReleaseCapture();
        ShowCursor(true);
    }
    Event->accept();
}

void TLockWindow::TryClose() {
    Ask({});
}

void TLockWindow::Ask(const QString& First) {
    // A box of the slideshow that is up is answered first.
    if (m_busy || m_closed) return;
    m_entry.Open(First);
}

void TLockWindow::ShowBoxes() {
    if (m_busy || m_closed || m_entry.IsOpen()) return;
    m_busy = true;
    while (!m_boxes.empty() && !m_closed) {
        auto [Request, Answer] = std::move(m_boxes.front());
        m_boxes.pop_front();
        Answer(ShowBoxHere(Request));
    }
    m_busy = false;
}
