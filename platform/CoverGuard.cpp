/*
 * Keeps a lock's cover unshaped and backed by a window that fills the largest screen the server
 * can make. A Qt event filter tells when the cover is shown or hidden, and a native filter watches
 * X events: a new shape is undone on the spot, while moves, mappings, restackings and destructions
 * queue one deferred pass, Check, which repairs the backdrop. All of it runs on the toolkit's X
 * connection and does nothing without one. The process number in each mark lets IsOtherCover tell
 * this lock's windows from another's.
 */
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

Atom CoverMark(Display* XConnection) {
    return XInternAtom(XConnection, "_TUIKELO_COVER", False);
}

// The mark holds the number of the lock's process, so that a lock knows its own.
void Mark(Display* XConnection, Window Target) {
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so the
    // number must be a long.
    const long Pid = ::getpid();
    XChangeProperty(XConnection, Target, CoverMark(XConnection), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&Pid), 1);
}

// The whole window, bounding and input: what another client shaped is undone.
void Unshape(Display* XConnection, Window Target) {
    // ShapeSet with the mask None removes the region a client set, and the window gets its default
    // full rectangle back.
    XShapeCombineMask(XConnection, Target, ShapeBounding, 0, 0, None, ShapeSet);
    XShapeCombineMask(XConnection, Target, ShapeInput, 0, 0, None, ShapeSet);
}

// The largest screen RandR can make, within what a window can be.
QSize LargestScreen(Display* XConnection) {
    Window Root = DefaultRootWindow(XConnection);
    int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0, Event = 0, Error = 0;
    if (XRRQueryExtension(XConnection, &Event, &Error) &&
        XRRGetScreenSizeRange(XConnection, Root, &MinWidth, &MinHeight, &MaxWidth, &MaxHeight)) {
        MaxWidth = std::max(MaxWidth, DisplayWidth(XConnection, DefaultScreen(XConnection)));
        MaxHeight = std::max(MaxHeight, DisplayHeight(XConnection, DefaultScreen(XConnection)));
    } else {
        MaxWidth = DisplayWidth(XConnection, DefaultScreen(XConnection));
        MaxHeight = DisplayHeight(XConnection, DefaultScreen(XConnection));
    }
    // Keeps each side in 1 to 32767: a maximum of 65535 becomes 32767, and 0, which XCreateWindow
    // refuses, becomes 1.
    return {std::clamp(MaxWidth, 1, 32767), std::clamp(MaxHeight, 1, 32767)};
}

// The shape extension's notice as it comes over the wire.
struct TShapeNotify {
    // Order and widths follow the protocol. The fields take 21 bytes, padded to 24, so the copy
    // stays within the 32 bytes of an event.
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
    explicit TNativeEvents(TCoverGuard* Guard) : m_guard(Guard) {}
    // Returns false on every path, so Qt still handles each event itself.
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override {
        if (Type != "xcb_generic_event_t") return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        // The top bit marks an event sent with SendEvent; without it a ConfigureNotify counts as
        // 22 whether it came as 22 or 150.
        const int Kind = Event->response_type & 0x7f;
        if (m_guard->m_shapeEvent >= 0 && Kind == m_guard->m_shapeEvent + ShapeNotify) {
            TShapeNotify Notice;
            std::memcpy(&Notice, Event, sizeof Notice);
            // Undone at once, before anything else is drawn.
            if (Notice.shaped &&
                (Notice.window == m_guard->m_coverId || Notice.window == m_guard->m_backdrop))
                if (Display* XConnection = ToolkitDisplay()) {
                    // The window may be gone by now, which makes the requests fail. Removing a
                    // shape brings a notice with `shaped` false, so this does not answer itself
                    // without end.
                    TXErrorTrap Trap(XConnection);
                    Unshape(XConnection, Notice.window);
                    XFlush(XConnection);
                }
            return false;
        }
        switch (Kind) {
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

TCoverGuard::TCoverGuard(QWidget* Cover) : QObject(Cover), m_cover(Cover) {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection) return;
    int Error = 0;
    if (!XShapeQueryExtension(XConnection, &m_shapeEvent, &Error)) m_shapeEvent = -1;
    m_size = LargestScreen(XConnection);
    m_pixel = BlackPixel(XConnection, DefaultScreen(XConnection));
    Window Root = DefaultRootWindow(XConnection);
    XWindowAttributes a;
    if (XGetWindowAttributes(XConnection, Root, &a)) {
        // XSelectInput replaces this client's whole mask for the root, so what was already
        // selected is kept in it, and the destructor puts it back.
        m_rootMask = a.your_event_mask;
        XSelectInput(XConnection, Root, m_rootMask | SubstructureNotifyMask | StructureNotifyMask);
    }
    m_events = new TNativeEvents(this);
    qApp->installNativeEventFilter(m_events);
    Cover->installEventFilter(this);
    // A cover already on the screen sends no Show event to start from.
    if (Cover->isVisible()) CoverShown();
}

TCoverGuard::~TCoverGuard() {
    // Taken out before it is deleted, since Qt would go on calling it.
    if (m_events && qApp) qApp->removeNativeEventFilter(m_events);
    delete m_events;
    if (Display* XConnection = ToolkitDisplay()) {
        TXErrorTrap Trap(XConnection);
        if (m_backdrop) XDestroyWindow(XConnection, m_backdrop);
        XSelectInput(XConnection, DefaultRootWindow(XConnection), m_rootMask);
        XFlush(XConnection);
    }
}

QSize TCoverGuard::BackdropSize() const {
    return m_size;
}

void TCoverGuard::SetColor(const QColor& Colour) {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection) return;
    XColor c{};
    // 257 spreads 8 bits over 16: 255 becomes 65535 and 128 becomes 32896.
    c.red = static_cast<unsigned short>(Colour.red() * 257);
    c.green = static_cast<unsigned short>(Colour.green() * 257);
    c.blue = static_cast<unsigned short>(Colour.blue() * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    if (!XAllocColor(XConnection, DefaultColormap(XConnection, DefaultScreen(XConnection)), &c))
        return;
    m_pixel = c.pixel;
    if (m_backdrop) {
        TXErrorTrap Trap(XConnection);
        XSetWindowBackground(XConnection, m_backdrop, m_pixel);
        // A new background shows only once the window is painted again.
        XClearWindow(XConnection, m_backdrop);
        XFlush(XConnection);
    }
}

bool TCoverGuard::eventFilter(QObject*, QEvent* Event) {
    if (Event->type() == QEvent::Show) {
        CoverShown();
    } else if (Event->type() == QEvent::Hide) {
        // The lock ends (or its cover is made anew): the backdrop goes with the cover.
        if (Display* XConnection = ToolkitDisplay(); XConnection && m_backdrop) {
            TXErrorTrap Trap(XConnection);
            // Only unmapped: the window is kept, and the check after the next Show maps it again.
            XUnmapWindow(XConnection, m_backdrop);
            XFlush(XConnection);
        }
    }
    return false;
}

// A new window each time the cover is made anew.
void TCoverGuard::CoverShown() {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection || !m_cover) return;
    m_coverId = static_cast<unsigned long>(m_cover->winId());
    TXErrorTrap Trap(XConnection);
    Mark(XConnection, m_coverId);
    if (m_shapeEvent >= 0) {
        // Selected before the shape is removed, so that one set in between or later is still
        // reported.
        XShapeSelectInput(XConnection, m_coverId, ShapeNotifyMask);
        Unshape(XConnection, m_coverId);
    }
    XFlush(XConnection);
    Check();
}

// Called from Check, which has made sure of the connection and set the trap. Leaves the window
// unmapped, as Check first puts it in its place.
void TCoverGuard::MakeBackdrop() {
    Display* XConnection = ToolkitDisplay();
    XSetWindowAttributes a{};
    // Window managers leave such a window alone: no frame, no placing.
    a.override_redirect = True;
    a.background_pixel = m_pixel;
    a.event_mask = StructureNotifyMask;
    m_backdrop =
        XCreateWindow(XConnection, DefaultRootWindow(XConnection), 0, 0, unsigned(m_size.width()),
                      unsigned(m_size.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    Mark(XConnection, m_backdrop);
    if (m_shapeEvent >= 0) XShapeSelectInput(XConnection, m_backdrop, ShapeNotifyMask);
}

void TCoverGuard::Check() {
    if (m_checkQueued) return;
    m_checkQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that the Check at the end of this pass can queue another.
        m_checkQueued = false;
        Display* XConnection = ToolkitDisplay();
        if (!XConnection || !m_cover || !m_cover->isVisible() || !m_coverId) return;
        TXErrorTrap Trap(XConnection);
        XWindowAttributes a;
        if (!m_backdrop || !XGetWindowAttributes(XConnection, m_backdrop, &a)) {
            MakeBackdrop();
            // The state of a fresh window, so that only stacking and mapping remain to do.
            a.map_state = IsUnmapped;
            a.x = a.y = 0;
            a.width = m_size.width();
            a.height = m_size.height();
        }
        if (a.x != 0 || a.y != 0 || a.width != m_size.width() || a.height != m_size.height())
            XMoveResizeWindow(XConnection, m_backdrop, 0, 0, unsigned(m_size.width()),
                              unsigned(m_size.height()));
        // Just below the cover, with nothing in between.
        Window Root = DefaultRootWindow(XConnection), Parent = None, *Children = nullptr;
        unsigned Count = 0;
        bool JustBelow = false;
        if (XQueryTree(XConnection, Root, &Root, &Parent, &Children, &Count)) {
            // Children come bottom to top, so the one before the cover lies right under it. A
            // cover at 0 has nothing below it and leaves JustBelow false.
            for (unsigned i = 1; i < Count; ++i)
                if (Children[i] == m_coverId) JustBelow = Children[i - 1] == m_backdrop;
            if (Children) XFree(Children);
        }
        if (!JustBelow) {
            XWindowChanges Place{};
            Place.sibling = m_coverId;
            Place.stack_mode = Below;
            XConfigureWindow(XConnection, m_backdrop, CWSibling | CWStackMode, &Place);
        }
        // Mapped after the restacking, so that it does not appear over the cover first.
        if (a.map_state == IsUnmapped) XMapWindow(XConnection, m_backdrop);
        // Destroyed between the question and the changes: made anew.
        if (Trap.Failed() && !XGetWindowAttributes(XConnection, m_backdrop, &a)) {
            m_backdrop = 0;
            Check();
        }
    });
}

bool IsOtherCover(unsigned long WindowId) {
    Display* XConnection = ToolkitDisplay();
    if (!XConnection) return false;
    TXErrorTrap Trap(XConnection);
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, Left = 0;
    unsigned char* Data = nullptr;
    // A missing property also returns Success, but with type None and no items, hence the further
    // tests.
    const bool Marked =
        XGetWindowProperty(XConnection, WindowId, CoverMark(XConnection), 0, 1, False, XA_CARDINAL,
                           &Type, &Format, &Count, &Left, &Data) == Success &&
        Type == XA_CARDINAL && Format == 32 && Count == 1;
    long Owner = 0;
    if (Data) {
        if (Marked) Owner = *reinterpret_cast<long*>(Data);
        XFree(Data);
    }
    // The lock's own cover and backdrop carry its own number and do not count.
    return Marked && Owner != ::getpid();
}
