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

struct XFreeDeleter {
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
    std::unique_ptr<Window, XFreeDeleter> owned(list);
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
class InputState : public QObject {
public:
    static InputState& Get() {
        static QPointer<InputState> state;
        if (!state) state = new InputState(qApp);
        return *state;
    }

    QPointer<QWidget> keyboardWindow, pointerWindow;
    bool keyboardWanted = false, pointerWanted = false;
    QVector<QPointer<QWidget>> dialogs; // innermost last
    int pauses = 0;
    Window keyboardHeld = None, pointerHeld = None;

    void Apply() {
        Display* display = QtDisplay();
        if (!display) return;
        Window keyboardTarget = None, pointerTarget = None;
        if (pauses > 0) {
            // Only what the saver holds is handed over: a box of the setup dialog grabs
            // nothing.
            if (keyboardWanted)
                for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
                    if (*it && (*it)->isVisible()) {
                        keyboardTarget = TopLevelId(*it);
                        break;
                    }
        } else {
            if (keyboardWanted && keyboardWindow) keyboardTarget = TopLevelId(keyboardWindow);
            if (pointerWanted && pointerWindow) pointerTarget = TopLevelId(pointerWindow);
        }
        bool pending = false;
        if (keyboardTarget != keyboardHeld) {
            if (keyboardTarget == None) {
                XUngrabKeyboard(display, CurrentTime);
                keyboardHeld = None;
            } else if (XGrabKeyboard(display, keyboardTarget, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess) {
                keyboardHeld = keyboardTarget;
            } else {
                pending = true;
            }
        }
        if (pointerTarget != pointerHeld) {
            if (pointerTarget == None) {
                XUngrabPointer(display, CurrentTime);
                pointerHeld = None;
            } else if (XGrabPointer(display, pointerTarget, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess) {
                pointerHeld = pointerTarget;
            } else {
                pending = true;
            }
        }
        XFlush(display);
        // A window not yet mapped or another client's grab: try again shortly, for as
        // long as the grab is wanted.
        if (pending) {
            if (!retry_.isActive()) retry_.start();
        } else {
            retry_.stop();
        }
    }

private:
    explicit InputState(QObject* parent) : QObject(parent) {
        retry_.setInterval(50);
        connect(&retry_, &QTimer::timeout, this, &InputState::Apply);
    }
    QTimer retry_;
};

QWidget* DefaultWindow() {
    if (QWidget* w = QApplication::activeWindow()) return w;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) return w;
    return nullptr;
}

// Hands the keyboard to a dialog once it is shown.
class HandOver : public QObject {
public:
    explicit HandOver(QWidget* dialog) : QObject(dialog) { dialog->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            QTimer::singleShot(0, &InputState::Get(), [] { InputState::Get().Apply(); });
        return false;
    }
};

int screenDepthOverride = 0;
int cursorCount = 0;

} // namespace

bool SetScreenSaverRunning(bool running, QWidget* window) {
    InputState& s = InputState::Get();
    s.keyboardWanted = running;
    s.keyboardWindow = running ? (window ? window : DefaultWindow()) : nullptr;
    s.Apply();
    return KeyboardGrabbed();
}

bool KeyboardGrabbed() {
    InputState& s = InputState::Get();
    return s.keyboardHeld != None && s.keyboardHeld == TopLevelId(s.keyboardWindow);
}

bool SetCapture(QWidget* window) {
    InputState& s = InputState::Get();
    s.pointerWanted = window != nullptr;
    s.pointerWindow = window;
    s.Apply();
    return PointerGrabbed();
}

void ReleaseCapture() {
    SetCapture(nullptr);
}

bool PointerGrabbed() {
    InputState& s = InputState::Get();
    return s.pointerHeld != None && s.pointerHeld == TopLevelId(s.pointerWindow);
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

GrabPause::GrabPause(QWidget* dialog) {
    InputState& s = InputState::Get();
    ++s.pauses;
    s.dialogs.push_back(dialog);
    if (dialog) handOver_ = new HandOver(dialog);
    s.Apply();
}

GrabPause::~GrabPause() {
    InputState& s = InputState::Get();
    delete handOver_;
    s.dialogs.pop_back();
    --s.pauses;
    s.Apply();
}

void MakeSaverWindow(QWidget* window) {
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint);
    KeepAbove(window);
}

void CoverScreen(QWidget* window, QSize screenSize) {
    window->setGeometry(0, 0, screenSize.width(), screenSize.height());
}

bool ForeignWindowAbove(QWidget* window) {
    Display* display = QtDisplay();
    if (!display || !window || !window->isVisible()) return false;
    XErrorTrap trap(display);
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
    XErrorTrap trap(display);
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
    explicit TKeepAbove(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        check_.setSingleShot(true);
        check_.setInterval(0);
        connect(&check_, &QTimer::timeout, this, &TKeepAbove::Check);
        if (Display* display = QtDisplay()) {
            Window root = DefaultRootWindow(display);
            XWindowAttributes a;
            if (XGetWindowAttributes(display, root, &a)) {
                rootMask_ = a.your_event_mask;
                XSelectInput(display, root, rootMask_ | SubstructureNotifyMask);
                selectedRoot_ = true;
            }
        }
    }
    ~TKeepAbove() override {
        qApp->removeNativeEventFilter(this);
        if (Display* display = QtDisplay(); display && selectedRoot_)
            XSelectInput(display, DefaultRootWindow(display), rootMask_);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            WatchVisibility();
            check_.start();
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !window_ || !window_->isVisible()) return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_VISIBILITY_NOTIFY:
            check_.start();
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
        Window self = TopLevelId(window_);
        XWindowAttributes a;
        if (XGetWindowAttributes(display, self, &a))
            XSelectInput(display, self, a.your_event_mask | VisibilityChangeMask);
    }
    void Check() {
        if (window_ && window_->isVisible() && ForeignWindowAbove(window_))
            RaiseAboveOthers(window_);
    }

    QPointer<QWidget> window_;
    QTimer check_;
    long rootMask_ = 0;
    bool selectedRoot_ = false;
};

} // namespace

void KeepAbove(QWidget* window) {
    new TKeepAbove(window);
}
