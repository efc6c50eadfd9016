#include "platform/CoverGuard.h"

#include "platform/XErrorTrap.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

// After the toolkit's headers: Xlib defines names they use.
#include "platform/XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

Atom CoverMark(Display* display) {
    return XInternAtom(display, "_TUIKELO_COVER", False);
}

// The mark holds the number of the lock's process, so that a lock knows its own.
void Mark(Display* display, Window window) {
    const long pid = ::getpid();
    XChangeProperty(display, window, CoverMark(display), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
}

// The whole window, bounding and input: what another client shaped is undone.
void Unshape(Display* display, Window window) {
    XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(display, window, ShapeInput, 0, 0, None, ShapeSet);
}

// The largest screen RandR can make, within what a window can be.
QSize LargestScreen(Display* display) {
    Window root = DefaultRootWindow(display);
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0, event = 0, error = 0;
    if (XRRQueryExtension(display, &event, &error) &&
        XRRGetScreenSizeRange(display, root, &minWidth, &minHeight, &maxWidth, &maxHeight)) {
        maxWidth = std::max(maxWidth, DisplayWidth(display, DefaultScreen(display)));
        maxHeight = std::max(maxHeight, DisplayHeight(display, DefaultScreen(display)));
    } else {
        maxWidth = DisplayWidth(display, DefaultScreen(display));
        maxHeight = DisplayHeight(display, DefaultScreen(display));
    }
    return {std::clamp(maxWidth, 1, 32767), std::clamp(maxHeight, 1, 32767)};
}

// The shape extension's notice as it comes over the wire.
struct TShapeNotify {
    uint8_t responseType, kind;
    uint16_t sequence;
    uint32_t window;
    int16_t x, y;
    uint16_t width, height;
    uint32_t time;
    uint8_t shaped;
};

} // namespace

// Qt's X events: anything that may have changed the cover's or the backdrop's state brings a
// check (once per turn of the event loop, however many events came).
class TCoverGuard::TNativeEvents : public QAbstractNativeEventFilter {
public:
    explicit TNativeEvents(TCoverGuard* guard) : m_guard(guard) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (m_guard->m_shapeEvent >= 0 && kind == m_guard->m_shapeEvent + ShapeNotify) {
            TShapeNotify notice;
            std::memcpy(&notice, event, sizeof notice);
            // Undone at once, before anything else is drawn.
            if (notice.shaped &&
                (notice.window == m_guard->m_coverId || notice.window == m_guard->m_backdrop))
                if (Display* display = ToolkitDisplay()) {
                    TXErrorTrap trap(display);
                    Unshape(display, notice.window);
                    XFlush(display);
                }
            return false;
        }
        switch (kind) {
        case XCB_CONFIGURE_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            m_guard->Check();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TCoverGuard* m_guard;
};

TCoverGuard::TCoverGuard(QWidget* cover) : QObject(cover), m_cover(cover) {
    Display* display = ToolkitDisplay();
    if (!display) return;
    int error = 0;
    if (!XShapeQueryExtension(display, &m_shapeEvent, &error)) m_shapeEvent = -1;
    m_size = LargestScreen(display);
    m_pixel = BlackPixel(display, DefaultScreen(display));
    Window root = DefaultRootWindow(display);
    XWindowAttributes a;
    if (XGetWindowAttributes(display, root, &a)) {
        m_rootMask = a.your_event_mask;
        XSelectInput(display, root, m_rootMask | SubstructureNotifyMask | StructureNotifyMask);
    }
    m_events = new TNativeEvents(this);
    qApp->installNativeEventFilter(m_events);
    cover->installEventFilter(this);
    if (cover->isVisible()) CoverShown();
}

TCoverGuard::~TCoverGuard() {
    if (m_events && qApp) qApp->removeNativeEventFilter(m_events);
    delete m_events;
    if (Display* display = ToolkitDisplay()) {
        TXErrorTrap trap(display);
        if (m_backdrop) XDestroyWindow(display, m_backdrop);
        XSelectInput(display, DefaultRootWindow(display), m_rootMask);
        XFlush(display);
    }
}

QSize TCoverGuard::BackdropSize() const {
    return m_size;
}

void TCoverGuard::SetColor(const QColor& colour) {
    Display* display = ToolkitDisplay();
    if (!display) return;
    XColor c{};
    c.red = static_cast<unsigned short>(colour.red() * 257);
    c.green = static_cast<unsigned short>(colour.green() * 257);
    c.blue = static_cast<unsigned short>(colour.blue() * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(display, DefaultColormap(display, DefaultScreen(display)), &c)) return;
    m_pixel = c.pixel;
    if (m_backdrop) {
        TXErrorTrap trap(display);
        XSetWindowBackground(display, m_backdrop, m_pixel);
        XClearWindow(display, m_backdrop);
        XFlush(display);
    }
}

bool TCoverGuard::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) {
        CoverShown();
    } else if (event->type() == QEvent::Hide) {
        // The lock ends (or its cover is made anew): the backdrop goes with the cover.
        if (Display* display = ToolkitDisplay(); display && m_backdrop) {
            TXErrorTrap trap(display);
            XUnmapWindow(display, m_backdrop);
            XFlush(display);
        }
    }
    return false;
}

// A new window each time the cover is made anew.
void TCoverGuard::CoverShown() {
    Display* display = ToolkitDisplay();
    if (!display || !m_cover) return;
    m_coverId = static_cast<unsigned long>(m_cover->winId());
    TXErrorTrap trap(display);
    Mark(display, m_coverId);
    if (m_shapeEvent >= 0) {
        XShapeSelectInput(display, m_coverId, ShapeNotifyMask);
        Unshape(display, m_coverId);
    }
    XFlush(display);
    Check();
}

void TCoverGuard::MakeBackdrop() {
    Display* display = ToolkitDisplay();
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = m_pixel;
    a.event_mask = StructureNotifyMask;
    m_backdrop = XCreateWindow(display, DefaultRootWindow(display), 0, 0, unsigned(m_size.width()),
                               unsigned(m_size.height()), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    Mark(display, m_backdrop);
    if (m_shapeEvent >= 0) XShapeSelectInput(display, m_backdrop, ShapeNotifyMask);
}

void TCoverGuard::Check() {
    if (m_checkQueued) return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_checkQueued = false;
        Display* display = ToolkitDisplay();
        if (!display || !m_cover || !m_cover->isVisible() || !m_coverId) return;
        TXErrorTrap trap(display);
        XWindowAttributes a;
        if (!m_backdrop || !XGetWindowAttributes(display, m_backdrop, &a)) {
            MakeBackdrop();
            a.map_state = IsUnmapped;
            a.x = a.y = 0;
            a.width = m_size.width();
            a.height = m_size.height();
        }
        if (a.x != 0 || a.y != 0 || a.width != m_size.width() || a.height != m_size.height())
            XMoveResizeWindow(display, m_backdrop, 0, 0, unsigned(m_size.width()),
                              unsigned(m_size.height()));
        // Just below the cover, with nothing in between.
        Window root = DefaultRootWindow(display), parent = None, *children = nullptr;
        unsigned count = 0;
        bool below = false;
        if (XQueryTree(display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 1; i < count; ++i)
                if (children[i] == m_coverId) below = children[i - 1] == m_backdrop;
            if (children) XFree(children);
        }
        if (!below) {
            XWindowChanges place{};
            place.sibling = m_coverId;
            place.stack_mode = Below;
            XConfigureWindow(display, m_backdrop, CWSibling | CWStackMode, &place);
        }
        if (a.map_state == IsUnmapped) XMapWindow(display, m_backdrop);
        // Destroyed between the question and the changes: made anew.
        if (trap.Failed() && !XGetWindowAttributes(display, m_backdrop, &a)) {
            m_backdrop = 0;
            Check();
        }
    });
}

bool IsOtherCover(unsigned long window) {
    Display* display = ToolkitDisplay();
    if (!display) return false;
    TXErrorTrap trap(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    const bool marked =
        XGetWindowProperty(display, window, CoverMark(display), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 1;
    long owner = 0;
    if (data) {
        if (marked) owner = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return marked && owner != ::getpid();
}
