/*
 * Draws the logo into another client's X11 window over its own Xlib connection, without the
 * toolkit. RunPreview decodes the logo and parses the id before it opens the display, then waits
 * up to PreviewWaitLimit for the window to become viewable. Draw prepares its pixmaps once and
 * repaints from them until the window is no longer viewable or an X error is trapped. The small
 * wrapper classes release their X resources in destructors, so the display connection has to
 * outlive them.
 */
#include "app/Preview.h"

#include "PGDraw.h"
#include "app/Logo.h"
#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/XErrorTrap.h"

#include "platform/XDisplay.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdint>
#include <exception>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

namespace {

// Owns one server-side pixmap; copying is deleted because two owners would free the same id twice.
class TPixmap {
public:
    TPixmap(Display* D, Drawable Screen, int W, int H, int Depth)
        : m_display(D), m_id(XCreatePixmap(D, Screen, unsigned(W), unsigned(H), unsigned(Depth))) {}
    ~TPixmap() { XFreePixmap(m_display, m_id); }
    TPixmap(const TPixmap&) = delete;
    TPixmap& operator=(const TPixmap&) = delete;
    Pixmap Id() const { return m_id; }

private:
    Display* m_display;
    Pixmap m_id;
};

class TGC {
public:
    TGC(Display* D, Drawable On) : m_display(D), m_fgc(XCreateGC(D, On, 0, nullptr)) {}
    ~TGC() { XFreeGC(m_display, m_fgc); }
    TGC(const TGC&) = delete;
    TGC& operator=(const TGC&) = delete;
    GC Get() const { return m_fgc; }

private:
    Display* m_display;
    GC m_fgc;
};

// A client-side image whose pixel memory is ours, not Xlib's.
class TXImage {
public:
    // XCreateImage gets no pixel memory at first: the buffer size depends on bytes_per_line, which
    // Xlib works out from the width, depth and 32-bit padding.
    TXImage(Display* D, Visual* V, int Depth, int W, int H)
        : m_image(XCreateImage(D, V, unsigned(Depth), ZPixmap, 0, nullptr, unsigned(W), unsigned(H),
                               32, 0)) {
        if (!m_image) return;
        m_data.resize(std::size_t(m_image->bytes_per_line) * std::size_t(H));
        m_image->data = m_data.data();
    }
    ~TXImage() {
        if (!m_image) return;
        // XDestroyImage would free the data pointer too, but the vector owns that memory, so it is
        // detached first.
        m_image->data = nullptr;
        XDestroyImage(m_image);
    }
    TXImage(const TXImage&) = delete;
    TXImage& operator=(const TXImage&) = delete;
    XImage* Get() const { return m_image; }

private:
    XImage* m_image;
    std::vector<char> m_data;
};

// A channel of 8 bits placed into a visual's mask.
unsigned long Channel(unsigned Value8, unsigned long Mask) {
    // With an empty mask the shift below would be the full width of the type, which is undefined.
    if (!Mask) return 0;
    const int Shift = std::countr_zero(Mask);
    const int Bits = std::popcount(Mask);
    // Keeps the top bits for narrow masks: 0xFF with mask 0xF800 has 5 bits, gives 31, and shifted
    // by 11 becomes 0xF800.
    const unsigned long Value = Bits >= 8 ? Value8 << (Bits - 8) : Value8 >> (8 - Bits);
    return (Value << Shift) & Mask;
}

// The window's pixel value of a surface colour 0xFFRRGGBB.
unsigned long PixelOf(const Visual* V, uint32_t Color) {
    return Channel((Color >> 16) & 0xFF, V->red_mask) |
           Channel((Color >> 8) & 0xFF, V->green_mask) | Channel(Color & 0xFF, V->blue_mask);
}

// A window counts as viewable only when its ancestors are mapped too; a failed query counts as not
// visible.
bool Visible(Display* D, Window Id) {
    XWindowAttributes A;
    return XGetWindowAttributes(D, Id, &A) && A.map_state == IsViewable;
}

// Events are thrown away, since the callers ask for the window's state directly. Draining them
// keeps the queue from growing and the next poll from returning at once.
void HandlePendingEvents(Display* D) {
    while (XPending(D)) {
        XEvent Event;
        XNextEvent(D, &Event);
    }
}

// Waits until something arrives from the server or Timeout passes.
void WaitForEvents(Display* D, std::chrono::milliseconds Timeout) {
    pollfd Fd{ConnectionNumber(D), POLLIN, 0};
    poll(&Fd, 1, int(Timeout.count()));
}

// The logo as drawn by the picture library, in a pixmap of the window's depth.
std::unique_ptr<TPixmap> LogoPixmap(Display* D, Window Id, const XWindowAttributes& A,
                                    TPixelGraphic& Logo, GC Gc) {
    const int W = Logo.Width(), H = Logo.Height();
    // Prefilled with the background's colour, so that pixels the picture leaves untouched blend
    // in.
    std::vector<uint32_t> Pixels(std::size_t(W) * std::size_t(H), SurfaceColor(0));
    TPGSurface Surface{reinterpret_cast<uint8_t*>(Pixels.data()), W * 4, W, H};
    DrawPicture(Logo, Surface, TPGRect{0, 0, W, H});

    auto Result = std::make_unique<TPixmap>(D, Id, W, H, A.depth);
    TXImage Image(D, A.visual, A.depth, W, H);
    if (!Image.Get()) return Result;
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            XPutPixel(Image.Get(), X, Y, PixelOf(A.visual, Pixels[std::size_t(Y) * W + X]));
    XPutImage(D, Result->Id(), Gc, Image.Get(), 0, 0, 0, 0, unsigned(W), unsigned(H));
    return Result;
}

void Draw(Display* D, Window Id, TPixelGraphic& Logo) {
    // The window belongs to another client and may vanish at any moment: an X error on it
    // ends the drawing as hiding it does.
    TXErrorTrap Trap(D);
    XSelectInput(D, Id, StructureNotifyMask);
    XWindowAttributes A;
    if (!XGetWindowAttributes(D, Id, &A)) return;

    // For a 152 x 112 window and a 160 x 120 logo the buffers are 153 x 113 and the logo starts at
    // (-4, -4); the server clips what falls outside.
    const TPreviewPlace P = PreviewPlace(A.width, A.height, Logo.Width(), Logo.Height());
    const unsigned W = unsigned(P.width), H = unsigned(P.height);
    const TGC Gc(D, Id);
    const TPixmap Background(D, Id, P.width, P.height, A.depth);
    XSetForeground(D, Gc.Get(), PixelOf(A.visual, SurfaceColor(0)));
    XFillRectangle(D, Background.Id(), Gc.Get(), 0, 0, W, H);
    const TPixmap Buffer(D, Id, P.width, P.height, A.depth);
    const std::unique_ptr<TPixmap> LogoImage = LogoPixmap(D, Id, A, Logo, Gc.Get());
    const unsigned LogoW = unsigned(Logo.Width()), LogoH = unsigned(Logo.Height());

    // Each pass composes background and logo in the buffer and copies the result over in one
    // request, so the window never shows a half-drawn picture.
    while (!Trap.Failed() && Visible(D, Id)) {
        XCopyArea(D, Background.Id(), Buffer.Id(), Gc.Get(), 0, 0, W, H, 0, 0);
        XCopyArea(D, LogoImage->Id(), Buffer.Id(), Gc.Get(), 0, 0, LogoW, LogoH, P.logoLeft,
                  P.logoTop);
        XCopyArea(D, Buffer.Id(), Id, Gc.Get(), 0, 0, W, H, 0, 0);
        XFlush(D);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        HandlePendingEvents(D);
    }
}

} // namespace

int RunPreview(int&, char**, const std::string& SecondArgument) {
    TPixelGraphic Logo;
    Window Id = None;
    try {
        LoadLogo(Logo);
        Id = WindowIdArgument(SecondArgument);
    } catch (const std::exception& E) {
        return ReportStartUpError(E.what());
    }

    const TXDisplayPtr D(XOpenDisplay(nullptr));
    if (!D) return ReportStartUpError("cannot open display");

    {
        // A window that never shows (or names nothing) is not waited for forever.
        TXErrorTrap Trap(D.get());
        // Mapping the window itself wakes the wait early; mapping an ancestor sends no such event,
        // which is why the loop also checks again every 10 ms.
        XSelectInput(D.get(), Id, StructureNotifyMask);
        const auto Deadline = std::chrono::steady_clock::now() + PreviewWaitLimit;
        while (!Visible(D.get(), Id)) {
            if (std::chrono::steady_clock::now() >= Deadline) return 0;
            WaitForEvents(D.get(), std::chrono::milliseconds(10));
            HandlePendingEvents(D.get());
        }
    }
    // The waiting loop's trap has ended with its block before Draw sets up its own.
    Draw(D.get(), Id, Logo);
    return 0;
}
