/*
 * Watches one window over a private X connection and turns its structure events into callbacks.
 * The constructor reads the first size and ties the connection's socket to ReadEvents, which
 * empties the queue, updates the state and then makes at most one callback.
 */
#include "platform/ForeignWindow.h"

#include "platform/XErrorTrap.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

void TForeignWindow::TDisplayCloser::operator()(Display* XConnection) const {
    XCloseDisplay(XConnection);
}

TForeignWindow::TForeignWindow(unsigned long Id) : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    Display* XConnection = m_display.get();
    m_id = Id ? Id : DefaultRootWindow(XConnection);
    {
        // The window may be gone already, or never have been.
        TXErrorTrap Trap(XConnection);
        // Selected before the size is read, so a resize in between still arrives as an event.
        XSelectInput(XConnection, m_id, StructureNotifyMask);
        XWindowAttributes a;
        if (!XGetWindowAttributes(XConnection, m_id, &a) || Trap.Failed()) return;
        m_size = QSize(a.width, a.height);
    }
    m_exists = true;
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(XConnection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
    // Events that arrived with the replies above are already in Xlib's queue, where the
    // notifier cannot see them.
    ReadEvents();
}

// Members are destroyed in reverse order: the notifier goes before the connection whose socket it
// watches.
TForeignWindow::~TForeignWindow() = default;

void TForeignWindow::ReadEvents() {
    Display* XConnection = m_display.get();
    bool Resized = false, Destroyed = false;
    while (XPending(XConnection)) {
        XEvent Event;
        XNextEvent(XConnection, &Event);
        if (Event.type == ConfigureNotify && Event.xconfigure.window == m_id) {
            const QSize Size(Event.xconfigure.width, Event.xconfigure.height);
            // A mere move leaves this false; several resizes in one batch give one call with the
            // last size.
            Resized = Resized || Size != m_size;
            m_size = Size;
        } else if (Event.type == DestroyNotify && Event.xdestroywindow.window == m_id) {
            Destroyed = true;
        }
    }
    if (Destroyed) {
        m_exists = false;
        m_notifier->setEnabled(false);
        // Not yet set during the constructor's own read, when a loss shows only in Exists.
        if (m_destroyed) m_destroyed();
    } else if (Resized && m_resized) {
        m_resized(m_size);
    }
}
