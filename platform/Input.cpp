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

Window TopLevelId(QWidget* Widget) {
    return Widget ? static_cast<Window>(Widget->window()->winId()) : None;
}

struct TXFreeDeleter {
    void operator()(void* P) const {
        if (P) XFree(P);
    }
};

// Children of `Parent`, bottom to top.
std::vector<Window> Children(Display* XConnection, Window Parent) {
    Window Root = None, Up = None;
    Window* List = nullptr;
    unsigned Count = 0;
    if (!XQueryTree(XConnection, Parent, &Root, &Up, &List, &Count)) return {};
    std::unique_ptr<Window, TXFreeDeleter> Owned(List);
    return std::vector<Window>(List, List + Count);
}

// Our windows that belong above the saver: the saver and the boxes it shows. Other windows
// of the process, such as the setup dialog behind a test run, are covered like any other.
std::set<Window> OurTopLevelIds() {
    std::set<Window> Ids;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->testAttribute(Qt::WA_WState_Created) && w->internalWinId() &&
            w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            Ids.insert(static_cast<Window>(w->internalWinId()));
    return Ids;
}

// A root child is ours when it is one of our windows or a window manager's frame around one.
bool IsOurs(Display* XConnection, Window W, const std::set<Window>& Ours, int Depth = 2) {
    if (Ours.count(W)) return true;
    if (Depth == 0) return false;
    for (Window c : Children(XConnection, W))
        if (IsOurs(XConnection, c, Ours, Depth - 1)) return true;
    return false;
}

bool Viewable(Display* XConnection, Window W) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(XConnection, W, &a)) return false;
    return a.map_state == IsViewable && a.c_class == InputOutput;
}

// Who should hold the keyboard and the pointer, and who holds them now. A grab is lost only
// when its window stops being viewable (another client may unmap or destroy it); then it is
// taken again, retried until the server grants it.
class TInputState : public QObject, public QAbstractNativeEventFilter {
public:
    static TInputState& Get() {
        static QPointer<TInputState> State;
        if (!State) State = new TInputState(qApp);
        return *State;
    }
    ~TInputState() override {
        if (qApp) qApp->removeNativeEventFilter(this);
    }

    QPointer<QWidget> keyboardWindow, pointerWindow;
    bool keyboardWanted = false, pointerWanted = false;
    QVector<QPointer<QWidget>> dialogs; // innermost last
    int pauses = 0;
    Window keyboardHeld = None, pointerHeld = None;
    Window focusedBox = None; // the box Apply gave the focus to, while it is up
    bool keyboardOwnerEvents = false;

    void Forget() {
        keyboardHeld = None;
        pointerHeld = None;
    }

    void Apply() {
        Display* XConnection = ToolkitDisplay();
        if (!XConnection) return;
        Window KeyboardTarget = None, PointerTarget = None, Box = None;
        if (keyboardWanted && keyboardWindow) KeyboardTarget = TopLevelId(keyboardWindow);
        if (pointerWanted && pointerWindow) PointerTarget = TopLevelId(pointerWindow);
        // A box of ours up over the saver gets the keys through the saver's own grab (owner
        // events, focus on the box): the grab never moves to a window that goes away with the
        // box, so there is no moment without it. A box of the setup dialog grabs nothing.
        if (pauses > 0 && KeyboardTarget != None)
            for (auto It = dialogs.rbegin(); It != dialogs.rend(); ++It)
                if (*It && (*It)->isVisible()) {
                    Box = TopLevelId(*It);
                    break;
                }
        const bool OwnerEvents = Box != None;
        TXErrorTrap Trap(XConnection);
        bool Pending = false;
        if (KeyboardTarget != keyboardHeld || OwnerEvents != keyboardOwnerEvents) {
            if (KeyboardTarget == None) {
                XUngrabKeyboard(XConnection, CurrentTime);
                keyboardHeld = None;
            } else if (XGrabKeyboard(XConnection, KeyboardTarget, OwnerEvents ? True : False,
                                     GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) {
                keyboardHeld = KeyboardTarget;
                keyboardOwnerEvents = OwnerEvents;
            } else {
                Pending = true;
            }
        }
        if (PointerTarget != pointerHeld) {
            if (PointerTarget == None) {
                XUngrabPointer(XConnection, CurrentTime);
                pointerHeld = None;
            } else if (XGrabPointer(XConnection, PointerTarget, True,
                                    ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                    GrabModeAsync, GrabModeAsync, None, None,
                                    CurrentTime) == GrabSuccess) {
                pointerHeld = PointerTarget;
            } else {
                Pending = true;
            }
        }
        focusedBox = None;
        if (Box != None && keyboardHeld == KeyboardTarget) {
            XSetInputFocus(XConnection, Box, RevertToParent, CurrentTime);
            // Not yet viewable: set the focus again shortly.
            if (Trap.Failed())
                Pending = true;
            else
                focusedBox = Box;
        }
        XFlush(XConnection);
        // A window not yet mapped or another client's grab: try again shortly, for as
        // long as the grab is wanted.
        if (Pending) {
            if (!m_retry.isActive()) m_retry.start();
        } else {
            m_retry.stop();
        }
    }

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type != "xcb_generic_event_t") return false;
        auto* Event = static_cast<xcb_generic_event_t*>(Message);
        Window Gone = None;
        switch (Event->response_type & 0x7f) {
        case XCB_FOCUS_IN:
        case XCB_FOCUS_OUT:
            // The box keeps the focus while it is up: a window of ours activated late (Qt
            // activates a window at its first exposure) or another client may move it, and
            // the keys would then go past the box, which nothing else answers.
            if (FocusLeftBox(reinterpret_cast<xcb_focus_in_event_t*>(Event)) &&
                !m_retry.isActive())
                m_retry.start();
            return false;
        case XCB_UNMAP_NOTIFY:
            Gone = reinterpret_cast<xcb_unmap_notify_event_t*>(Event)->window;
            break;
        case XCB_DESTROY_NOTIFY:
            Gone = reinterpret_cast<xcb_destroy_notify_event_t*>(Event)->window;
            break;
        default:
            return false;
        }
        // The server let go of the grabs on a window that is no longer viewable.
        if (Gone != None && (Gone == keyboardHeld || Gone == pointerHeld)) {
            if (Gone == keyboardHeld) keyboardHeld = None;
            if (Gone == pointerHeld) pointerHeld = None;
            if (!m_retry.isActive()) m_retry.start();
        }
        return false;
    }

private:
    // Whether the focus change moved the focus away from the box we focused. Changes that a
    // grab makes, or within the box, leave it where it is.
    bool FocusLeftBox(const xcb_focus_in_event_t* Event) const {
        if (focusedBox == None) return false;
        if (Event->mode == XCB_NOTIFY_MODE_GRAB || Event->mode == XCB_NOTIFY_MODE_UNGRAB)
            return false;
        if (Event->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
        const bool In = (Event->response_type & 0x7f) == XCB_FOCUS_IN;
        if (In) return Event->event != focusedBox;
        return Event->event == focusedBox && Event->detail != XCB_NOTIFY_DETAIL_INFERIOR;
    }

    explicit TInputState(QObject* Parent) : QObject(Parent) {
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
    explicit THandOver(QWidget* Dialog) : QObject(Dialog) { Dialog->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Show || Event->type() == QEvent::Hide)
            QTimer::singleShot(0, &TInputState::Get(), [] { TInputState::Get().Apply(); });
        return false;
    }
};

int ScreenDepthOverride = 0;
int CursorCount = 0;

// The saver windows of this process (made by MakeSaverWindow, not yet destroyed).
std::set<QWidget*>& SaverWindows() {
    static std::set<QWidget*> Windows;
    return Windows;
}

} // namespace

bool SetScreenSaverRunning(bool Running, QWidget* Widget) {
    TInputState& s = TInputState::Get();
    s.keyboardWanted = Running;
    s.keyboardWindow = Running ? (Widget ? Widget : DefaultWindow()) : nullptr;
    s.Apply();
    return KeyboardGrabbed();
}

bool KeyboardGrabbed() {
    TInputState& s = TInputState::Get();
    return s.keyboardHeld != None && s.keyboardHeld == TopLevelId(s.keyboardWindow);
}

bool SetCapture(QWidget* Widget) {
    TInputState& s = TInputState::Get();
    s.pointerWanted = Widget != nullptr;
    s.pointerWindow = Widget;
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
    return (!s.keyboardWanted || KeyboardGrabbed()) && (!s.pointerWanted || PointerGrabbed());
}

bool PointerGrabbed() {
    TInputState& s = TInputState::Get();
    return s.pointerHeld != None && s.pointerHeld == TopLevelId(s.pointerWindow);
}

int ShowCursor(bool Show) {
    int Before = CursorCount;
    CursorCount += Show ? 1 : -1;
    if (qGuiApp) {
        if (Before >= 0 && CursorCount < 0)
            QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        else if (Before < 0 && CursorCount >= 0)
            QGuiApplication::restoreOverrideCursor();
    }
    return CursorCount;
}

int ScreenDepth() {
    if (ScreenDepthOverride > 0) return ScreenDepthOverride;
    if (const char* Env = std::getenv("TUIKELO_SCREEN_DEPTH")) {
        int Depth = std::atoi(Env);
        if (Depth > 0) return Depth;
    }
    if (Display* XConnection = ToolkitDisplay())
        return DefaultDepth(XConnection, DefaultScreen(XConnection));
    if (qGuiApp && qGuiApp->primaryScreen()) return qGuiApp->primaryScreen()->depth();
    return 24;
}

void SetScreenDepthOverride(int Depth) {
    ScreenDepthOverride = Depth > 0 ? Depth : 0;
}

TGrabPause::TGrabPause(QWidget* Dialog) {
    TInputState& s = TInputState::Get();
    ++s.pauses;
    s.dialogs.push_back(Dialog);
    if (Dialog) m_handOver = new THandOver(Dialog);
    s.Apply();
}

TGrabPause::~TGrabPause() {
    TInputState& s = TInputState::Get();
    delete m_handOver;
    s.dialogs.pop_back();
    --s.pauses;
    s.Apply();
}

bool SaverWindowExists() {
    return !SaverWindows().empty();
}

void MakeSaverWindow(QWidget* Widget) {
    Widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint);
    KeepAbove(Widget);
}

void CoverScreen(QWidget* Widget, const QRect& Screen) {
    Widget->setGeometry(Screen);
}

bool ForeignWindowAbove(QWidget* Widget) {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection || !Widget || !Widget->isVisible()) return false;
    TXErrorTrap Trap(XConnection);
    Window Self = TopLevelId(Widget);
    std::vector<Window> Stack = Children(XConnection, DefaultRootWindow(XConnection));
    auto At = std::find(Stack.begin(), Stack.end(), Self);
    if (At == Stack.end()) return false;
    std::set<Window> Ours = OurTopLevelIds();
    // Another lock's cover is left above: two locks would else raise theirs in turn forever.
    for (auto It = At + 1; It != Stack.end(); ++It)
        if (Viewable(XConnection, *It) && !IsOurs(XConnection, *It, Ours) && !IsOtherCover(*It))
            return true;
    return false;
}

void RaiseAboveOthers(QWidget* Widget) {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection || !Widget) return;
    TXErrorTrap Trap(XConnection);
    Window Self = TopLevelId(Widget);
    XRaiseWindow(XConnection, Self);
    // Our own boxes keep their order above the saver.
    std::set<Window> Ours = OurTopLevelIds();
    for (Window w : Children(XConnection, DefaultRootWindow(XConnection)))
        if (w != Self && Viewable(XConnection, w) && IsOurs(XConnection, w, Ours))
            XRaiseWindow(XConnection, w);
    XFlush(XConnection);
}

namespace {

// Keeps a saver window whole and on top, whatever other clients do to it: raised above their
// windows, mapped again when unmapped, made anew when destroyed, and kept at the root window's
// place and size (which follows RandR screen changes).
class TKeepAbove : public QObject, public QAbstractNativeEventFilter {
public:
    explicit TKeepAbove(QWidget* Widget) : QObject(Widget), m_window(Widget), m_saver(Widget) {
        SaverWindows().insert(Widget);
        Widget->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        m_check.setSingleShot(true);
        m_check.setInterval(0);
        connect(&m_check, &QTimer::timeout, this, &TKeepAbove::Check);
        if (Display* XConnection = ToolkitDisplay()) {
            Window Root = DefaultRootWindow(XConnection);
            XWindowAttributes a;
            if (XGetWindowAttributes(XConnection, Root, &a)) {
                m_rootMask = a.your_event_mask;
                XSelectInput(XConnection, Root,
                             m_rootMask | SubstructureNotifyMask | StructureNotifyMask);
                m_selectedRoot = true;
            }
        }
    }
    ~TKeepAbove() override {
        SaverWindows().erase(m_saver);
        qApp->removeNativeEventFilter(this);
        if (Display* XConnection = ToolkitDisplay(); XConnection && m_selectedRoot)
            XSelectInput(XConnection, DefaultRootWindow(XConnection), m_rootMask);
    }

    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Show) {
            m_self = TopLevelId(m_window);
            WatchVisibility();
            m_check.start();
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type != "xcb_generic_event_t" || !m_window || !m_window->isVisible()) return false;
        auto* Event = static_cast<xcb_generic_event_t*>(Message);
        switch (Event->response_type & 0x7f) {
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<xcb_destroy_notify_event_t*>(Event)->window == m_self) {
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
        Display* XConnection = ToolkitDisplay();
        if (!XConnection) return;
        XWindowAttributes a;
        if (XGetWindowAttributes(XConnection, m_self, &a))
            XSelectInput(XConnection, m_self, a.your_event_mask | VisibilityChangeMask);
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
        Display* XConnection = ToolkitDisplay();
        if (!XConnection) return;
        TXErrorTrap Trap(XConnection);
        Window Root = DefaultRootWindow(XConnection), Back = None;
        int Rx = 0, Ry = 0, x = 0, y = 0;
        unsigned Rw = 0, Rh = 0, w = 0, h = 0, Border = 0, Depth = 0;
        XWindowAttributes a;
        if (!XGetWindowAttributes(XConnection, m_self, &a) ||
            !XGetGeometry(XConnection, Root, &Back, &Rx, &Ry, &Rw, &Rh, &Border, &Depth))
            return;
        XGetGeometry(XConnection, m_self, &Back, &x, &y, &w, &h, &Border, &Depth);
        if (x != 0 || y != 0 || w != Rw || h != Rh) {
            m_window->setGeometry(0, 0, int(Rw), int(Rh));
            XMoveResizeWindow(XConnection, m_self, 0, 0, Rw, Rh);
        }
        if (a.map_state == IsUnmapped) {
            XMapRaised(XConnection, m_self);
            XFlush(XConnection);
            RetakeGrabs();
        }
        if (ForeignWindowAbove(m_window) || OurBoxBelow()) RaiseAboveOthers(m_window);
    }

    // A box of ours (a top-level window kept on top that is no saver window) under the saver,
    // as one shown while the saver was being made.
    bool OurBoxBelow() {
        Display* XConnection = ToolkitDisplay();
        std::set<Window> Boxes = OurTopLevelIds();
        for (QWidget* Saver : SaverWindows())
            Boxes.erase(static_cast<Window>(Saver->internalWinId()));
        if (!XConnection || Boxes.empty()) return false;
        for (Window w : Children(XConnection, DefaultRootWindow(XConnection))) {
            if (w == m_self) return false;
            if (Viewable(XConnection, w) && IsOurs(XConnection, w, Boxes)) return true;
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

void KeepAbove(QWidget* Widget) {
    new TKeepAbove(Widget);
}

Display* ToolkitDisplay() {
    if (!qGuiApp) return nullptr;
    auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return X11 ? X11->display() : nullptr;
}
