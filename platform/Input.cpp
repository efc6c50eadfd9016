#include "platform/Input.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVector>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

Display* QtDisplay() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

Window TopLevelId(QWidget* widget) {
    return widget ? static_cast<Window>(widget->window()->winId()) : None;
}

struct TXFreeDeleter {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

// Children of `parent`, bottom to top.
std::vector<Window> Children(Display* display, Window parent) {
    Window root = None, up = None;
    Window* list = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &list, &count)) return {};
    std::unique_ptr<Window, TXFreeDeleter> owned(list);
    return std::vector<Window>(list, list + count);
}

// Our windows that belong above the saver: the saver and the boxes it shows. Other windows
// of the process, such as the setup dialog behind a test run, are covered like any other.
std::set<Window> OurTopLevelIds() {
    std::set<Window> ids;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->testAttribute(Qt::WA_WState_Created) && w->internalWinId() &&
            w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            ids.insert(static_cast<Window>(w->internalWinId()));
    return ids;
}

// A root child is ours when it is one of our windows or a window manager's frame around one.
bool IsOurs(Display* display, Window w, const std::set<Window>& ours, int depth = 2) {
    if (ours.count(w)) return true;
    if (depth == 0) return false;
    for (Window c : Children(display, w))
        if (IsOurs(display, c, ours, depth - 1)) return true;
    return false;
}

bool Viewable(Display* display, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, w, &a)) return false;
    return a.map_state == IsViewable && a.c_class == InputOutput;
}

// Who should hold the keyboard and the pointer, and who holds them now.
class TInputState : public QObject {
public:
    static TInputState& Get() {
        static QPointer<TInputState> state;
        if (!state) state = new TInputState(qApp);
        return *state;
    }

    QPointer<QWidget> m_keyboardWindow, m_pointerWindow;
    bool m_keyboardWanted = false, m_pointerWanted = false;
    QVector<QPointer<QWidget>> m_dialogs; // innermost last
    int m_pauses = 0;
    Window m_keyboardHeld = None, m_pointerHeld = None;

    void Apply() {
        Display* display = QtDisplay();
        if (!display) return;
        Window keyboardTarget = None, pointerTarget = None;
        if (m_pauses > 0) {
            // Only what the saver holds is handed over: a box of the setup dialog grabs
            // nothing.
            if (m_keyboardWanted)
                for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
                    if (*it && (*it)->isVisible()) {
                        keyboardTarget = TopLevelId(*it);
                        break;
                    }
        } else {
            if (m_keyboardWanted && m_keyboardWindow) keyboardTarget = TopLevelId(m_keyboardWindow);
            if (m_pointerWanted && m_pointerWindow) pointerTarget = TopLevelId(m_pointerWindow);
        }
        bool pending = false;
        if (keyboardTarget != m_keyboardHeld) {
            if (keyboardTarget == None) {
                XUngrabKeyboard(display, CurrentTime);
                m_keyboardHeld = None;
            } else if (XGrabKeyboard(display, keyboardTarget, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess) {
                m_keyboardHeld = keyboardTarget;
            } else {
                pending = true;
            }
        }
        if (pointerTarget != m_pointerHeld) {
            if (pointerTarget == None) {
                XUngrabPointer(display, CurrentTime);
                m_pointerHeld = None;
            } else if (XGrabPointer(display, pointerTarget, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess) {
                m_pointerHeld = pointerTarget;
            } else {
                pending = true;
            }
        }
        XFlush(display);
        // A window not yet mapped or another client's grab: try again shortly, for as
        // long as the grab is wanted.
        if (pending) {
            if (!m_retry.isActive()) m_retry.start();
        } else {
            m_retry.stop();
        }
    }

private:
    explicit TInputState(QObject* parent) : QObject(parent) {
        m_retry.setInterval(50);
        connect(&m_retry, &QTimer::timeout, this, &TInputState::Apply);
    }
    QTimer m_retry;
};

QWidget* DefaultWindow() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

// Hands the keyboard to a dialog once it is shown.
class THandOver : public QObject {
public:
    explicit THandOver(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QTimer::singleShot(0, &TInputState::Get(), [] { TInputState::Get().Apply(); });
        return false;
    }
};

int screenDepthOverride = 0;
int cursorCount = 0;

} // namespace

bool SetScreenSaverRunning(bool running, QWidget* window) {
    TInputState& s = TInputState::Get();
    s.m_keyboardWanted = running;
    s.m_keyboardWindow = running ? (window ? window : DefaultWindow()) : nullptr;
    s.Apply();
    return KeyboardGrabbed();
}

bool KeyboardGrabbed() {
    TInputState& s = TInputState::Get();
    return s.m_keyboardHeld != None && s.m_keyboardHeld == TopLevelId(s.m_keyboardWindow);
}

bool SetCapture(QWidget* window) {
    TInputState& s = TInputState::Get();
    s.m_pointerWanted = window != nullptr;
    s.m_pointerWindow = window;
    s.Apply();
    return PointerGrabbed();
}

void ReleaseCapture() {
    SetCapture(nullptr);
}

bool PointerGrabbed() {
    TInputState& s = TInputState::Get();
    return s.m_pointerHeld != None && s.m_pointerHeld == TopLevelId(s.m_pointerWindow);
}

int ShowCursor(bool show) {
    int before = cursorCount;
    cursorCount += show ? 1 : -1;
    if (qGuiApp) {
        if (before >= 0 && cursorCount < 0)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        else if (before < 0 && cursorCount >= 0)
            QGuiApplication::restoreOverrideCursor();
    }
    return cursorCount;
}

int ScreenDepth() {
    if (screenDepthOverride > 0) return screenDepthOverride;
    if (const char* env = std::getenv("TUIKELO_SCREEN_DEPTH")) {
        int depth = std::atoi(env);
        if (depth > 0) return depth;
    }
    if (Display* display = QtDisplay()) return DefaultDepth(display, DefaultScreen(display));
    if (qGuiApp && qGuiApp->primaryScreen()) return qGuiApp->primaryScreen()->depth();
    return 24;
}

void SetScreenDepthOverride(int depth) {
    screenDepthOverride = depth > 0 ? depth : 0;
}

TGrabPause::TGrabPause(QWidget* dialog) {
    TInputState& s = TInputState::Get();
    ++s.m_pauses;
    s.m_dialogs.push_back(dialog);
    if (dialog) m_handOver = new THandOver(dialog);
    s.Apply();
}

TGrabPause::~TGrabPause() {
    TInputState& s = TInputState::Get();
    delete m_handOver;
    s.m_dialogs.pop_back();
    --s.m_pauses;
    s.Apply();
}

void MakeSaverWindow(QWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint);
    KeepAbove(window);
}

void CoverScreen(QWidget* window, const QRect& screen) {
    window->setGeometry(screen);
}

bool ForeignWindowAbove(QWidget* window) {
    Display* display = QtDisplay();
    if (!display || !window || !window->isVisible()) return false;
    TXErrorTrap trap(display);
    Window self = TopLevelId(window);
    std::vector<Window> stack = Children(display, DefaultRootWindow(display));
    auto at = std::find(stack.begin(), stack.end(), self);
    if (at == stack.end()) return false;
    std::set<Window> ours = OurTopLevelIds();
    for (auto it = at + 1; it != stack.end(); ++it)
        if (Viewable(display, *it) && !IsOurs(display, *it, ours)) return true;
    return false;
}

void RaiseAboveOthers(QWidget* window) {
    Display* display = QtDisplay();
    if (!display || !window) return;
    TXErrorTrap trap(display);
    Window self = TopLevelId(window);
    XRaiseWindow(display, self);
    // Our own boxes keep their order above the saver.
    std::set<Window> ours = OurTopLevelIds();
    for (Window w : Children(display, DefaultRootWindow(display)))
        if (w != self && Viewable(display, w) && IsOurs(display, w, ours)) XRaiseWindow(display, w);
    XFlush(display);
}

namespace {

class TKeepAbove : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TKeepAbove(QWidget* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, &TKeepAbove::Check);
        if (Display* display = QtDisplay()) {
            Window root = DefaultRootWindow(display);
            XWindowAttributes a;
            if (XGetWindowAttributes(display, root, &a)) {
                m_rootMask = a.your_event_mask;
                XSelectInput(display, root, m_rootMask | SubstructureNotifyMask);
                m_selectedRoot = true;
            }
        }
    }
    ~TKeepAbove() override {
        qApp->removeNativeEventFilter(this);
        if (Display* display = QtDisplay(); display && m_selectedRoot)
            XSelectInput(display, DefaultRootWindow(display), m_rootMask);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            WatchVisibility();
            m_check.start();
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !m_window || !m_window->isVisible()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_VISIBILITY_NOTIFY:
            m_check.start();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void WatchVisibility() {
        Display* display = QtDisplay();
        if (!display) return;
        Window self = TopLevelId(m_window);
        XWindowAttributes a;
        if (XGetWindowAttributes(display, self, &a))
            XSelectInput(display, self, a.your_event_mask | VisibilityChangeMask);
    }
    void Check() {
        if (m_window && m_window->isVisible() && ForeignWindowAbove(m_window))
            RaiseAboveOthers(m_window);
    }

    QPointer<QWidget> m_window;
    QTimer m_check;
    long m_rootMask = 0;
    bool m_selectedRoot = false;
};

} // namespace

void KeepAbove(QWidget* window) {
    new TKeepAbove(window);
}
