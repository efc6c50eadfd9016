/*
 * Reads the monitor layout and the root window's size from the X server, falling back on Qt's
 * screens when no connection opens. The free functions open a connection for each call, while the
 * watch keeps one of its own, selects change events on it and has a socket notifier wake Qt's
 * event loop to drain them and call back. Its queries use the same helpers as the free functions
 * and then discard the events already queued.
 */
#include "platform/Monitors.h"

#include "platform/XErrorTrap.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include "platform/XDisplay.h"
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct TMonitorsFreer {
    void operator()(XRRMonitorInfo* M) const {
        if (M) XRRFreeMonitors(M);
    }
};

// XRRGetMonitors came with RandR 1.5, so 1.4 is refused while 1.6 and 2.0 pass.
bool HasMonitors(Display* D) {
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    return XRRQueryExtension(D, &Event, &Error) && XRRQueryVersion(D, &Major, &Minor) &&
           (Major > 1 || (Major == 1 && Minor >= 5));
}

QRect RootGeometry(Display* D) {
    Window Root = None;
    int X = 0, Y = 0;
    unsigned W = 0, H = 0, Border = 0, Depth = 0;
    if (!XGetGeometry(D, DefaultRootWindow(D), &Root, &X, &Y, &W, &H, &Border, &Depth))
        return QRect();
    return QRect(0, 0, int(W), int(H));
}

std::vector<TMonitor> XMonitors(Display* D) {
    const QRect Screen = RootGeometry(D);
    std::vector<TMonitor> Result;
    if (HasMonitors(D)) {
        TXErrorTrap Trap(D);
        const Window Root = DefaultRootWindow(D);
        const RROutput PrimaryOutput = XRRGetOutputPrimary(D, Root);
        int Count = 0;
        std::unique_ptr<XRRMonitorInfo, TMonitorsFreer> List(XRRGetMonitors(D, Root, True, &Count));
        bool Marked = false;
        // Runs parallel to Result: an empty rectangle is skipped before either is appended, so
        // index i means the same monitor in both.
        std::vector<bool> ShowsPrimary;
        for (int i = 0; List && i < Count; ++i) {
            const XRRMonitorInfo& M = List.get()[i];
            const QRect Geometry(M.x, M.y, M.width, M.height);
            if (Geometry.isEmpty()) continue;
            Result.push_back({Geometry, bool(M.primary), M.noutput > 0 ? M.outputs[0] : 0});
            Marked |= bool(M.primary);
            // With no primary output set this is false for every monitor; if none is marked
            // either, PrimaryMonitor settles for the first.
            ShowsPrimary.push_back(PrimaryOutput != None &&
                                   std::find(M.outputs, M.outputs + M.noutput, PrimaryOutput) !=
                                       M.outputs + M.noutput);
        }
        // A monitor marked primary comes first; else the one showing the primary output.
        if (!Marked)
            for (std::size_t i = 0; i < Result.size(); ++i) Result[i].primary = ShowsPrimary[i];
    }
    // Reached without RandR 1.5, but also when the list is null or holds only empty rectangles.
    if (Result.empty() && !Screen.isEmpty()) Result.push_back({Screen, true, 0});
    return Result;
}

std::vector<TMonitor> QtMonitors() {
    std::vector<TMonitor> Result;
    if (!qGuiApp) return Result;
    for (QScreen* S : QGuiApplication::screens())
        Result.push_back({S->geometry(), S == QGuiApplication::primaryScreen(), 0});
    return Result;
}

} // namespace

std::vector<TMonitor> Monitors() {
    if (const TXDisplayPtr D{XOpenDisplay(nullptr)}) return XMonitors(D.get());
    return QtMonitors();
}

TMonitor PrimaryMonitor(const std::vector<TMonitor>& Monitors) {
    for (const TMonitor& M : Monitors)
        if (M.primary) return M;
    return Monitors.empty() ? TMonitor{QRect(), false, 0} : Monitors.front();
}

QRect ScreenGeometry() {
    if (const TXDisplayPtr D{XOpenDisplay(nullptr)}) return RootGeometry(D.get());
    if (qGuiApp && QGuiApplication::primaryScreen())
        return QGuiApplication::primaryScreen()->virtualGeometry();
    return QRect();
}

// Members are destroyed in reverse order, so the notifier goes before the display whose socket it
// watches.
struct TMonitorWatch::TConnection {
    TXDisplayPtr display;
    int randrEvent = 0;
    std::unique_ptr<QSocketNotifier> notifier;
};

TMonitorWatch::TMonitorWatch(std::function<void()> Changed) : m_connection(new TConnection) {
    m_connection->display.reset(XOpenDisplay(nullptr));
    Display* D = m_connection->display.get();
    if (!D) return;
    const Window Root = DefaultRootWindow(D);
    // The root's ConfigureNotify comes with every change of the screen's size and with every
    // monitor set or deleted; RandR's own notices with outputs and CRTCs changed.
    XSelectInput(D, Root, StructureNotifyMask);
    int Error = 0, Major = 0, Minor = 0;
    if (XRRQueryExtension(D, &m_connection->randrEvent, &Error) &&
        XRRQueryVersion(D, &Major, &Minor))
        XRRSelectInput(D, Root,
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask);
    // The selections may still wait in Xlib's output buffer; unless they are flushed, the server
    // might not learn of them and no event would come.
    XFlush(D);
    m_connection->notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(D),
                                                               QSocketNotifier::Read);
    QObject::connect(m_connection->notifier.get(), &QSocketNotifier::activated,
                     [D, Changed = std::move(Changed)] {
                         bool Any = false;
                         // The queue is emptied before the call, so three notices that arrive
                         // together give one Changed, which may itself query this connection
                         // through Current().
                         while (XPending(D) > 0) {
                             XEvent Event;
                             XNextEvent(D, &Event);
                             Any = true;
                         }
                         if (Any && Changed) Changed();
                     });
}

// Defaulted here because the unique_ptr needs the complete TConnection to delete it, and the
// header only declares it.
TMonitorWatch::~TMonitorWatch() = default;

namespace {

// The notices that came in with a reply are older than what it says: dropped, so that they do
// not call for a layout the caller is making anyway.
void DropNotices(Display* D) {
    // QueuedAlready counts only what Xlib has already read, without touching the socket: a later
    // notice still there stays and wakes the notifier.
    while (XEventsQueued(D, QueuedAlready) > 0) {
        XEvent Event;
        XNextEvent(D, &Event);
    }
}

} // namespace

std::vector<TMonitor> TMonitorWatch::Current() const {
    Display* D = m_connection->display.get();
    if (!D) return Monitors();
    std::vector<TMonitor> Result = XMonitors(D);
    DropNotices(D);
    return Result;
}

QRect TMonitorWatch::Screen() const {
    Display* D = m_connection->display.get();
    if (!D) return ScreenGeometry();
    const QRect Result = RootGeometry(D);
    DropNotices(D);
    return Result;
}

QPoint TMonitorWatch::WindowOrigin(unsigned long WindowId) const {
    Display* D = m_connection->display.get();
    if (!D || WindowId == 0) return QPoint();
    TXErrorTrap Trap(D);
    int X = 0, Y = 0;
    ::Window Child = None;
    const bool Translated =
        XTranslateCoordinates(D, WindowId, DefaultRootWindow(D), 0, 0, &X, &Y, &Child);
    // Waits until the server has handled every request so far, so that an error about a window
    // already gone has come in before Failed() is read.
    XSync(D, False);
    DropNotices(D);
    return Translated && !Trap.Failed() ? QPoint(X, Y) : QPoint();
}

void ChooseXPlatform() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    const char* Name = std::getenv("DISPLAY");
    // The final 1 lets setenv replace a variable that is set but empty, which counts here as no
    // platform asked for.
    if ((!Platform || !*Platform) && Name && *Name) setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string DisplayProblem() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    // A prefix test, since Qt accepts options after the platform's name: "xcb:..." still has its
    // display checked, while "offscreen" returns at once with no problem.
    if (Platform && *Platform && !std::string_view(Platform).starts_with("xcb")) return {};
    const char* Name = std::getenv("DISPLAY");
    if (!Name || !*Name) return "cannot open display (DISPLAY is not set)";
    // Opened only to see whether it can be; the connection is not kept for later use.
    if (!TXDisplayPtr(XOpenDisplay(nullptr)))
        return "cannot open display '" + std::string(Name) + "'";
    return {};
}
