#include "platform/DisplayMode.h"

#include "pgraphic/Exception.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <array>
#include <memory>

namespace {

constexpr std::array<QSize, 6> kSizes = {QSize(640, 480),  QSize(800, 600),  QSize(1024, 768),
                                         QSize(1152, 864), QSize(1280, 960), QSize(1280, 1024)};

struct TDisplayCloser {
    void operator()(Display* d) const {
        if (d) XCloseDisplay(d);
    }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

struct TConfigFreer {
    void operator()(XRRScreenConfiguration* c) const {
        if (c) XRRFreeScreenConfigInfo(c);
    }
};
using TConfigPtr = std::unique_ptr<XRRScreenConfiguration, TConfigFreer>;

// A connection of its own for each use: the component keeps no state between calls.
TDisplayPtr OpenDisplay() {
    return TDisplayPtr(XOpenDisplay(nullptr));
}

bool HasRandR(Display* display) {
    int event = 0, error = 0;
    return XRRQueryExtension(display, &event, &error);
}

} // namespace

QSize ResolutionSize(TDisplayResolution mode) {
    if (mode >= dr640x480 && mode <= dr1280x1024) return kSizes[mode];
    return QSize();
}

TDesktop::TDesktop() : m_initial(CurrentSize()) {}

QSize TDesktop::CurrentSize() {
    if (TDisplayPtr display = OpenDisplay()) {
        Window root = DefaultRootWindow(display.get());
        Window rootBack = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        if (XGetGeometry(display.get(), root, &rootBack, &x, &y, &w, &h, &border, &depth))
            return QSize(int(w), int(h));
    }
    if (qGuiApp && qGuiApp->primaryScreen()) return qGuiApp->primaryScreen()->size();
    return QSize();
}

TDisplayResolution TDesktop::GetMode() {
    QSize size = CurrentSize();
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] == size) return TDisplayResolution(i);
    throw Exception("Running with unknown display resolution");
}

bool TDesktop::SetSize(QSize size) {
    TDisplayPtr display = OpenDisplay();
    if (!display || !HasRandR(display.get())) return false;
    Window root = DefaultRootWindow(display.get());
    TXErrorTrap trap(display.get());
    TConfigPtr config(XRRGetScreenInfo(display.get(), root));
    if (!config) return false;
    int count = 0;
    XRRScreenSize* sizes = XRRConfigSizes(config.get(), &count);
    Rotation rotation = 0;
    SizeID current = XRRConfigCurrentConfiguration(config.get(), &rotation);
    for (int i = 0; i < count; ++i) {
        if (sizes[i].width != size.width() || sizes[i].height != size.height()) continue;
        if (i == current) return true;
        // The test step: the size is on offer; the server's acceptance is its answer to the
        // request itself.
        Status status =
            XRRSetScreenConfig(display.get(), config.get(), root, SizeID(i), rotation, CurrentTime);
        return status == RRSetConfigSuccess && !trap.Failed() && CurrentSize() == size;
    }
    return false;
}

void TDesktop::SetMode(TDisplayResolution mode) {
    QSize current = CurrentSize();
    if (mode >= dr640x480 && mode <= dr1280x1024) {
        for (int m = mode; m >= dr640x480; --m)
            if (SetSize(kSizes[m])) return;
    }
    SetSize(current);
}
