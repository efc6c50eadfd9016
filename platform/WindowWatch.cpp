/*
 * Watches one window over a private X connection and reports its loss once. The constructor asks
 * for the window's events, then checks its present state; after that the notifier calls ReadEvents
 * when the connection has data. Both paths end in Lose, which sets m_lost at once but leaves the
 * callback to the event loop.
 */
#include "platform/WindowWatch.h"

#include "platform/XErrorTrap.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>

void TWindowWatch::TDisplayCloser::operator()(Display* XConnection) const {
    XCloseDisplay(XConnection);
}

TWindowWatch::TWindowWatch(unsigned long WindowId, unsigned long Parent, std::function<void()> Lost)
    : m_context(std::make_unique<QObject>()), m_display(XOpenDisplay(nullptr)), m_window(WindowId),
      m_onLost(std::move(Lost)) {
    if (!m_display) {
        Lose();
        return;
    }
    Display* D = m_display.get();
    bool There = false;
    {
        TXErrorTrap Trap(D);
        // Must come before the state is read: a change between the two steps then arrives as an
        // event instead of going unnoticed.
        XSelectInput(D, WindowId, StructureNotifyMask);
        XWindowAttributes A;
        ::Window Root = 0, Up = 0, *Children = nullptr;
        unsigned Count = 0;
        if (XGetWindowAttributes(D, WindowId, &A) && A.map_state != IsUnmapped &&
            XQueryTree(D, WindowId, &Root, &Up, &Children, &Count)) {
            There = Up == Parent;
            if (Children) XFree(Children);
        }
        // Failed waits for the server, so an error from the event request counts as well.
        There = There && !Trap.Failed();
    }
    if (!There) {
        Lose();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(D), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
    // Events that came with the replies above are in Xlib's queue already.
    ReadEvents();
}

// Members go in reverse order: the notifier before the connection whose descriptor it watches, and
// m_context last, which cancels a report still pending.
TWindowWatch::~TWindowWatch() = default;

void TWindowWatch::ReadEvents() {
    Display* D = m_display.get();
    bool Gone = false;
    while (XPending(D)) {
        XEvent Event;
        XNextEvent(D, &Event);
        switch (Event.type) {
        case UnmapNotify:
        case DestroyNotify:
        case ReparentNotify:
            Gone = Gone || Event.xany.window == m_window;
            break;
        default:
            break;
        }
    }
    if (Gone) Lose();
}

void TWindowWatch::Lose() {
    if (m_lost) return;
    m_lost = true;
    if (m_notifier) m_notifier->setEnabled(false);
    // Always from the event loop, never from inside the constructor.
    QTimer::singleShot(0, m_context.get(), [this] {
        if (m_onLost) m_onLost();
    });
}
