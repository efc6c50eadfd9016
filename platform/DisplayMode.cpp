#include "platform/DisplayMode.h"

#include "platform/Monitors.h"
#include "platform/XErrorTrap.h"

#include "platform/XDisplay.h"
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr std::array<QSize, 6> kSizes = {QSize(640, 480),  QSize(800, 600),  QSize(1024, 768),
                                         QSize(1152, 864), QSize(1280, 960), QSize(1280, 1024)};

struct TResourcesFreer {
    void operator()(XRRScreenResources* r) const {
        if (r) XRRFreeScreenResources(r);
    }
};
using TResourcesPtr = std::unique_ptr<XRRScreenResources, TResourcesFreer>;

struct TCrtcInfoFreer {
    void operator()(XRRCrtcInfo* c) const {
        if (c) XRRFreeCrtcInfo(c);
    }
};
using TCrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, TCrtcInfoFreer>;

struct TOutputInfoFreer {
    void operator()(XRROutputInfo* o) const {
        if (o) XRRFreeOutputInfo(o);
    }
};
using TOutputInfoPtr = std::unique_ptr<XRROutputInfo, TOutputInfoFreer>;

// Other clients wait while the screen and the CRTC change, so that none sees the steps between.
class TServerGrab {
public:
    explicit TServerGrab(Display* d) : m_display(d) { XGrabServer(d); }
    ~TServerGrab() {
        XUngrabServer(m_display);
        XFlush(m_display);
    }
    TServerGrab(const TServerGrab&) = delete;
    TServerGrab& operator=(const TServerGrab&) = delete;

private:
    Display* m_display;
};

// A connection of its own for each use: the component keeps only what it must set back.
TXDisplayPtr OpenDisplay() {
    return TXDisplayPtr(XOpenDisplay(nullptr));
}

bool HasRandR12(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XRRQueryExtension(display, &event, &error) && XRRQueryVersion(display, &major, &minor) &&
           (major > 1 || (major == 1 && minor >= 2));
}

// What a CRTC shows, where and how.
struct TCrtcSetting {
    RRCrtc crtc = None;
    RRMode mode = None;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;

    bool operator==(const TCrtcSetting&) const = default;
};

// The screen's size in pixels and millimetres.
struct TScreenSize {
    QSize pixels, millimetres;
};

// The RandR state one change works on, read once over one connection.
struct TRandR {
    TXDisplayPtr display;
    Window root = None;
    TResourcesPtr resources;

    static std::optional<TRandR> Open() {
        TRandR r;
        r.display = OpenDisplay();
        if (!r.display || !HasRandR12(r.display.get())) return std::nullopt;
        r.root = DefaultRootWindow(r.display.get());
        r.resources.reset(XRRGetScreenResourcesCurrent(r.display.get(), r.root));
        if (!r.resources) return std::nullopt;
        return r;
    }

    Display* D() const { return display.get(); }

    TScreenSize Screen() const {
        Window back = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetGeometry(D(), root, &back, &x, &y, &w, &h, &border, &depth);
        const int screen = DefaultScreen(D());
        return {QSize(int(w), int(h)),
                QSize(DisplayWidthMM(D(), screen), DisplayHeightMM(D(), screen))};
    }

    // The output whose mode changes: RandR's primary output when it shows something, else
    // the first output of the primary monitor, else the first output that shows something.
    RROutput Output() const {
        const auto active = [this](RROutput o) {
            if (o == None) return false;
            TOutputInfoPtr info(XRRGetOutputInfo(D(), resources.get(), o));
            return info && info->crtc != None;
        };
        if (const RROutput primary = XRRGetOutputPrimary(D(), root); active(primary))
            return primary;
        if (const RROutput first = PrimaryMonitor(Monitors()).output; active(first)) return first;
        for (int i = 0; i < resources->noutput; ++i)
            if (active(resources->outputs[i])) return resources->outputs[i];
        return None;
    }

    std::optional<TCrtcSetting> Setting(RRCrtc crtc) const {
        TCrtcInfoPtr info(XRRGetCrtcInfo(D(), resources.get(), crtc));
        if (!info) return std::nullopt;
        TCrtcSetting setting{crtc, info->mode, info->x, info->y, info->rotation, {}};
        setting.outputs.assign(info->outputs, info->outputs + info->noutput);
        return setting;
    }

    std::optional<TCrtcSetting> OutputSetting() const {
        const RROutput output = Output();
        if (output == None) return std::nullopt;
        TOutputInfoPtr info(XRRGetOutputInfo(D(), resources.get(), output));
        if (!info || info->crtc == None) return std::nullopt;
        return Setting(info->crtc);
    }

    // A mode's size as it shows on the screen under the rotation.
    QSize ModeSize(RRMode mode, Rotation rotation) const {
        for (int i = 0; i < resources->nmode; ++i) {
            const XRRModeInfo& m = resources->modes[i];
            if (m.id != mode) continue;
            const bool turned = rotation & (RR_Rotate_90 | RR_Rotate_270);
            return turned ? QSize(int(m.height), int(m.width)) : QSize(int(m.width), int(m.height));
        }
        return QSize();
    }

    // The screen's size when `target` shows its mode and every other CRTC what it shows now.
    QSize Bounds(const TCrtcSetting& target) const {
        QRect box;
        for (int i = 0; i < resources->ncrtc; ++i) {
            const RRCrtc crtc = resources->crtcs[i];
            if (crtc == target.crtc) {
                box |= QRect(QPoint(target.x, target.y), ModeSize(target.mode, target.rotation));
                continue;
            }
            TCrtcInfoPtr info(XRRGetCrtcInfo(D(), resources.get(), crtc));
            if (info && info->mode != None)
                box |= QRect(info->x, info->y, int(info->width), int(info->height));
        }
        return QSize(box.right() + 1, box.bottom() + 1);
    }

    // Sets the CRTC and then the screen to `screen` (none: just large enough for every CRTC).
    // Every CRTC must lie inside the screen at every step, so a screen that grows does so first.
    bool Apply(const TCrtcSetting& target, std::optional<TScreenSize> screen) const {
        const TScreenSize now = Screen();
        const auto scaled = [&now](QSize pixels) {
            if (now.pixels.isEmpty() || now.millimetres.isEmpty()) return pixels * 254 / 960;
            return QSize(pixels.width() * now.millimetres.width() / now.pixels.width(),
                         pixels.height() * now.millimetres.height() / now.pixels.height());
        };
        if (!screen) {
            const QSize pixels = Bounds(target);
            screen = TScreenSize{pixels, scaled(pixels)};
        }
        const QSize larger = now.pixels.expandedTo(screen->pixels);

        TXErrorTrap trap(D());
        const TServerGrab grab(D());
        if (larger != now.pixels)
            XRRSetScreenSize(D(), root, larger.width(), larger.height(), scaled(larger).width(),
                             scaled(larger).height());
        std::vector<RROutput> outputs = target.outputs;
        const Status status =
            XRRSetCrtcConfig(D(), resources.get(), target.crtc, CurrentTime, target.x, target.y,
                             target.mode, target.rotation, outputs.data(), int(outputs.size()));
        const bool done = status == RRSetConfigSuccess && !trap.Failed();
        const TScreenSize final = done ? *screen : now;
        if (final.pixels != larger || final.millimetres != scaled(larger))
            XRRSetScreenSize(D(), root, final.pixels.width(), final.pixels.height(),
                             final.millimetres.width(), final.millimetres.height());
        return done && !trap.Failed();
    }
};

} // namespace

struct TPrimaryOutputMode::TState {
    TCrtcSetting crtc;
    TScreenSize screen;
};

QSize ResolutionSize(TDisplayResolution mode) {
    if (mode >= dr640x480 && mode <= dr1280x1024) return kSizes[mode];
    return QSize();
}

TPrimaryOutputMode::TPrimaryOutputMode() {
    if (const std::optional<TRandR> r = TRandR::Open())
        if (std::optional<TCrtcSetting> crtc = r->OutputSetting())
            m_initial = std::make_unique<TState>(TState{std::move(*crtc), r->Screen()});
}

TPrimaryOutputMode::~TPrimaryOutputMode() = default;

QSize TPrimaryOutputMode::CurrentSize() {
    return PrimaryMonitor(Monitors()).geometry.size();
}

TDisplayResolution TPrimaryOutputMode::GetMode() {
    const QSize size = CurrentSize();
    for (std::size_t i = 0; i < kSizes.size(); ++i)
        if (kSizes[i] == size) return TDisplayResolution(i);
    return drCurrentSize;
}

bool TPrimaryOutputMode::SetSize(QSize size) {
    const std::optional<TRandR> r = TRandR::Open();
    if (!r) return false;
    std::optional<TCrtcSetting> now = r->OutputSetting();
    if (!now || now->outputs.empty()) return false;
    TOutputInfoPtr output(XRRGetOutputInfo(r->D(), r->resources.get(), now->outputs.front()));
    if (!output) return false;
    // The output's own list, its preferred modes first.
    for (int i = 0; i < output->nmode; ++i) {
        if (r->ModeSize(output->modes[i], now->rotation) != size) continue;
        if (output->modes[i] == now->mode) return true;
        TCrtcSetting wanted = *now;
        wanted.mode = output->modes[i];
        return r->Apply(wanted, std::nullopt) && r->Setting(now->crtc) == wanted;
    }
    return false;
}

void TPrimaryOutputMode::SetMode(TDisplayResolution mode) {
    const QSize current = CurrentSize();
    if (mode >= dr640x480 && mode <= dr1280x1024) {
        for (int m = mode; m >= dr640x480; --m)
            if (SetSize(kSizes[m])) return;
    }
    SetSize(current);
}

void TPrimaryOutputMode::Restore() {
    if (!m_initial) return;
    const std::optional<TRandR> r = TRandR::Open();
    if (!r) return;
    const TScreenSize screen = r->Screen();
    if (r->Setting(m_initial->crtc.crtc) == m_initial->crtc &&
        screen.pixels == m_initial->screen.pixels)
        return;
    r->Apply(m_initial->crtc, m_initial->screen);
}

void TPrimaryOutputMode::SetNamedMode(const std::string& name) {
    struct TNamed {
        const char* name;
        TDisplayResolution mode;
    };
    static constexpr TNamed Named[] = {
        {"640x480", dr640x480},   {"800x600", dr800x600},   {"1024x768", dr1024x768},
        {"1152x864", dr1152x864}, {"1280x960", dr1280x960}, {"1280x1024", dr1280x1024},
    };
    for (const TNamed& n : Named)
        if (name == n.name) return SetMode(n.mode);
}
