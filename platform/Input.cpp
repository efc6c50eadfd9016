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
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include "platform/CoverGuard.h"
#include "platform/XDisplay.h"
#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

namespace {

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

// Who should hold the keyboard and the pointer, and who holds them now. A grab is lost only
// when its window stops being viewable (another client may unmap or destroy it); then it is
// taken again, retried until the server grants it.
class TInputState : public QObject, public QAbstractNativeEventFilter {
public:
    static TInputState& Get() {
        static QPointer<TInputState> state;
        if (!state) state = new TInputState(qApp);
        return *state;
    }
    ~TInputState() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    QPointer<QWidget> m_keyboardWindow, m_pointerWindow;
    bool m_keyboardWanted = false, m_pointerWanted = false;
    QVector<QPointer<QWidget>> m_dialogs; // innermost last
    int m_pauses = 0;
    Window m_keyboardHeld = None, m_pointerHeld = None;
    bool m_keyboardOwnerEvents = false;

    void Forget() {
        m_keyboardHeld = None;
        m_pointerHeld = None;
    }

    void Apply() {
        Display* display = ToolkitDisplay();
        if (!display) return;
        Window keyboardTarget = None, pointerTarget = None, box = None;
        if (m_keyboardWanted && m_keyboardWindow) keyboardTarget = TopLevelId(m_keyboardWindow);
        if (m_pointerWanted && m_pointerWindow) pointerTarget = TopLevelId(m_pointerWindow);
        // A box of ours up over the saver gets the keys through the saver's own grab (owner
        // events, focus on the box): the grab never moves to a window that goes away with the
        // box, so there is no moment without it. A box of the setup dialog grabs nothing.
        if (m_pauses > 0 && keyboardTarget != None)
            for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it)
                if (*it && (*it)->isVisible()) {
                    box = TopLevelId(*it);
                    break;
                }
        const bool ownerEvents = box != None;
        TXErrorTrap trap(display);
        bool pending = false;
        if (keyboardTarget != m_keyboardHeld || ownerEvents != m_keyboardOwnerEvents) {
            if (keyboardTarget == None) {
                XUngrabKeyboard(display, CurrentTime);
                m_keyboardHeld = None;
            } else if (XGrabKeyboard(display, keyboardTarget, ownerEvents ? True : False,
                                     GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
                m_keyboardHeld = keyboardTarget;
                m_keyboardOwnerEvents = ownerEvents;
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
        if (box != None && m_keyboardHeld == keyboardTarget) {
            XSetInputFocus(display, box, RevertToParent, CurrentTime);
            // Not yet viewable: set the focus again shortly.
            if (trap.Failed()) pending = true;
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

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        Window gone = None;
        switch (event->response_type & 0x7f) {
        case XCB_UNMAP_NOTIFY:
            gone = reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window;
            break;
        case XCB_DESTROY_NOTIFY:
            gone = reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window;
            break;
        default:
            return false;
        }
        // The server let go of the grabs on a window that is no longer viewable.
        if (gone != None && (gone == m_keyboardHeld || gone == m_pointerHeld)) {
            if (gone == m_keyboardHeld) m_keyboardHeld = None;
            if (gone == m_pointerHeld) m_pointerHeld = None;
            if (!m_retry.isActive()) m_retry.start();
        }
        return false;
    }

private:
    explicit TInputState(QObject* parent) : QObject(parent) {
        m_retry.setInterval(50);
        connect(&m_retry, &QTimer::timeout, this, &TInputState::Apply);
        qApp->installNativeEventFilter(this);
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

// The saver windows of this process (made by MakeSaverWindow, not yet destroyed).
std::set<QWidget*>& SaverWindows() {
    static std::set<QWidget*> windows;
    return windows;
}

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

bool RetakeGrabs() {
    TInputState& s = TInputState::Get();
    s.Forget();
    s.Apply();
    return (!s.m_keyboardWanted || KeyboardGrabbed()) && (!s.m_pointerWanted || PointerGrabbed());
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
    if (Display* display = ToolkitDisplay()) return DefaultDepth(display, DefaultScreen(display));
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

bool SaverWindowExists() {
    return !SaverWindows().empty();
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
    Display* display = ToolkitDisplay();
    if (!display || !window || !window->isVisible()) return false;
    TXErrorTrap trap(display);
    Window self = TopLevelId(window);
    std::vector<Window> stack = Children(display, DefaultRootWindow(display));
    auto at = std::find(stack.begin(), stack.end(), self);
    if (at == stack.end()) return false;
    std::set<Window> ours = OurTopLevelIds();
    // Another lock's cover is left above: two locks would else raise theirs in turn forever.
    for (auto it = at + 1; it != stack.end(); ++it)
        if (Viewable(display, *it) && !IsOurs(display, *it, ours) && !IsOtherCover(*it))
            return true;
    return false;
}

void RaiseAboveOthers(QWidget* window) {
    Display* display = ToolkitDisplay();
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

// Keeps a saver window whole and on top, whatever other clients do to it: raised above their
// windows, mapped again when unmapped, made anew when destroyed, and kept at the root window's
// place and size (which follows RandR screen changes).
class TKeepAbove : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TKeepAbove(QWidget* window) : QObject(window), m_window(window), m_saver(window) {
        SaverWindows().insert(window);
        window->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, &TKeepAbove::Check);
        if (Display* display = ToolkitDisplay()) {
            Window root = DefaultRootWindow(display);
            XWindowAttributes a;
            if (XGetWindowAttributes(display, root, &a)) {
                m_rootMask = a.your_event_mask;
                XSelectInput(display, root,
                             m_rootMask | SubstructureNotifyMask | StructureNotifyMask);
                m_selectedRoot = true;
            }
        }
    }
    ~TKeepAbove() override {
        SaverWindows().erase(m_saver);
        qApp->removeNativeEventFilter(this);
        if (Display* display = ToolkitDisplay(); display && m_selectedRoot)
            XSelectInput(display, DefaultRootWindow(display), m_rootMask);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            m_self = TopLevelId(m_window);
            WatchVisibility();
            m_check.start();
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !m_window || !m_window->isVisible()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_self) {
                m_self = None;
                QTimer::singleShot(0, this, &TKeepAbove::Recreate);
            }
            break;
        case XCB_UNMAP_NOTIFY:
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
        Display* display = ToolkitDisplay();
        if (!display) return;
        XWindowAttributes a;
        if (XGetWindowAttributes(display, m_self, &a))
            XSelectInput(display, m_self, a.your_event_mask | VisibilityChangeMask);
    }

    // Qt still holds the dead window: drop it and show a new one, which takes the grabs.
    void Recreate() {
        if (!m_window || !m_window->isVisible()) return;
        m_window->hide();
        m_window->windowHandle()->destroy();
        m_window->show();
        RetakeGrabs();
    }

    void Check() {
        if (!m_window || !m_window->isVisible() || m_self == None) return;
        Display* display = ToolkitDisplay();
        if (!display) return;
        TXErrorTrap trap(display);
        Window root = DefaultRootWindow(display), back = None;
        int rx = 0, ry = 0, x = 0, y = 0;
        unsigned rw = 0, rh = 0, w = 0, h = 0, border = 0, depth = 0;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, m_self, &a) ||
            !XGetGeometry(display, root, &back, &rx, &ry, &rw, &rh, &border, &depth))
            return;
        XGetGeometry(display, m_self, &back, &x, &y, &w, &h, &border, &depth);
        if (x != 0 || y != 0 || w != rw || h != rh) {
            m_window->setGeometry(0, 0, int(rw), int(rh));
            XMoveResizeWindow(display, m_self, 0, 0, rw, rh);
        }
        if (a.map_state == IsUnmapped) {
            XMapRaised(display, m_self);
            XFlush(display);
            RetakeGrabs();
        }
        if (ForeignWindowAbove(m_window) || OurBoxBelow()) RaiseAboveOthers(m_window);
    }

    // A box of ours (a top-level window kept on top that is no saver window) under the saver,
    // as one shown while the saver was being made.
    bool OurBoxBelow() {
        Display* display = ToolkitDisplay();
        std::set<Window> boxes = OurTopLevelIds();
        for (QWidget* saver : SaverWindows())
            boxes.erase(static_cast<Window>(saver->internalWinId()));
        if (!display || boxes.empty()) return false;
        for (Window w : Children(display, DefaultRootWindow(display))) {
            if (w == m_self) return false;
            if (Viewable(display, w) && IsOurs(display, w, boxes)) return true;
        }
        return false;
    }

    QPointer<QWidget> m_window;
    QWidget* m_saver; // only a key in SaverWindows, valid or not
    Window m_self = None;
    QTimer m_check;
    long m_rootMask = 0;
    bool m_selectedRoot = false;
};

} // namespace

void KeepAbove(QWidget* window) {
    new TKeepAbove(window);
}

Display* ToolkitDisplay() {
    if (!qGuiApp) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}
