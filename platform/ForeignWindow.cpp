#include "platform/ForeignWindow.h"

#include "platform/XErrorTrap.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

void TForeignWindow::TDisplayCloser::operator()(Display* display) const {
    XCloseDisplay(display);
}

TForeignWindow::TForeignWindow(unsigned long id) : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) return;
    Display* display = m_display.get();
    m_id = id ? id : DefaultRootWindow(display);
    {
        // The window may be gone already, or never have been.
        TXErrorTrap trap(display);
        XSelectInput(display, m_id, StructureNotifyMask);
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, m_id, &a) || trap.Failed()) return;
        m_size = QSize(a.width, a.height);
    }
    m_exists = true;
    m_notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { ReadEvents(); });
    // Events that arrived with the replies above are already in Xlib's queue, where the
    // notifier cannot see them.
    ReadEvents();
}

TForeignWindow::~TForeignWindow() = default;

void TForeignWindow::ReadEvents() {
    Display* display = m_display.get();
    bool resized = false, destroyed = false;
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ConfigureNotify && event.xconfigure.window == m_id) {
            const QSize size(event.xconfigure.width, event.xconfigure.height);
            resized = resized || size != m_size;
            m_size = size;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == m_id) {
            destroyed = true;
        }
    }
    if (destroyed) {
        m_exists = false;
        m_notifier->setEnabled(false);
        if (m_destroyed) m_destroyed();
    } else if (resized && m_resized) {
        m_resized(m_size);
    }
}
