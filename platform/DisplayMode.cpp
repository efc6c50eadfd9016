/*
 * Changes the resolution of one output through RandR and can set back what was there at the start.
 * The constructor saves the CRTC's setting and the screen's size; SetNamedMode leads to SetMode,
 * which tries sizes through SetSize. Each change opens a connection, reads the present state into
 * a TRandR and hands the wanted setting to Apply, which changes screen and CRTC under a server
 * grab. The destructor sets nothing back, so Restore has to be called for that.
 */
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

// The position in the table is the TDisplayResolution value: ResolutionSize indexes with it and
// GetMode turns an index back into one. The order also sets the fallbacks of SetMode, which walks
// towards the front.
constexpr std::array<QSize, 6> KSizes = {QSize(640, 480),  QSize(800, 600),  QSize(1024, 768),
                                         QSize(1152, 864), QSize(1280, 960), QSize(1280, 1024)};

struct TResourcesFreer {
    void operator()(XRRScreenResources* R) const {
        if (R) XRRFreeScreenResources(R);
    }
};
using TResourcesPtr = std::unique_ptr<XRRScreenResources, TResourcesFreer>;

struct TCrtcInfoFreer {
    void operator()(XRRCrtcInfo* C) const {
        if (C) XRRFreeCrtcInfo(C);
    }
};
using TCrtcInfoPtr = std::unique_ptr<XRRCrtcInfo, TCrtcInfoFreer>;

struct TOutputInfoFreer {
    void operator()(XRROutputInfo* O) const {
        if (O) XRRFreeOutputInfo(O);
    }
};
using TOutputInfoPtr = std::unique_ptr<XRROutputInfo, TOutputInfoFreer>;

// Other clients wait while the screen and the CRTC change, so that none sees the steps between.
class TServerGrab {
public:
    explicit TServerGrab(Display* D) : m_display(D) { XGrabServer(D); }
    // Requests wait in a buffer; without the flush the other clients could stay blocked after the
    // release.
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

// Outputs and CRTCs came with RandR 1.2: 1.1 is refused, 1.2 and 2.0 pass.
bool HasRandR12(Display* XConnection) {
    int Event = 0, Error = 0, Major = 0, Minor = 0;
    return XRRQueryExtension(XConnection, &Event, &Error) &&
           XRRQueryVersion(XConnection, &Major, &Minor) &&
           (Major > 1 || (Major == 1 && Minor >= 2));
}

// What a CRTC shows, where and how.
struct TCrtcSetting {
    RRCrtc crtc = None;
    RRMode mode = None;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;

    // Compares the order of the outputs too. SetSize checks its result with this, and Restore
    // whether anything changed.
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
        // The Current variant returns what the server already knows and does not probe the
        // outputs, which can take long.
        r.resources.reset(XRRGetScreenResourcesCurrent(r.display.get(), r.root));
        if (!r.resources) return std::nullopt;
        return r;
    }

    Display* D() const { return display.get(); }

    TScreenSize Screen() const {
        Window Back = None;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, Border = 0, Depth = 0;
        // Asked of the server, since DisplayWidth gives what the connection noted when it opened.
        XGetGeometry(D(), root, &Back, &x, &y, &w, &h, &Border, &Depth);
        const int Number = DefaultScreen(D());
        return {QSize(int(w), int(h)),
                QSize(DisplayWidthMM(D(), Number), DisplayHeightMM(D(), Number))};
    }

    // The output whose mode changes: RandR's primary output when it shows something, else
    // the first output of the primary monitor, else the first output that shows something.
    RROutput Output() const {
        const auto Active = [this](RROutput O) {
            if (O == None) return false;
            TOutputInfoPtr Info(XRRGetOutputInfo(D(), resources.get(), O));
            return Info && Info->crtc != None;
        };
        if (const RROutput Primary = XRRGetOutputPrimary(D(), root); Active(Primary))
            return Primary;
        if (const RROutput First = PrimaryMonitor(Monitors()).output; Active(First)) return First;
        for (int i = 0; i < resources->noutput; ++i)
            if (Active(resources->outputs[i])) return resources->outputs[i];
        return None;
    }

    std::optional<TCrtcSetting> Setting(RRCrtc Crtc) const {
        TCrtcInfoPtr Info(XRRGetCrtcInfo(D(), resources.get(), Crtc));
        if (!Info) return std::nullopt;
        TCrtcSetting Setting{Crtc, Info->mode, Info->x, Info->y, Info->rotation, {}};
        // Copied, as Info and its array are freed on return.
        Setting.outputs.assign(Info->outputs, Info->outputs + Info->noutput);
        return Setting;
    }

    std::optional<TCrtcSetting> OutputSetting() const {
        const RROutput Id = Output();
        if (Id == None) return std::nullopt;
        TOutputInfoPtr Info(XRRGetOutputInfo(D(), resources.get(), Id));
        if (!Info || Info->crtc == None) return std::nullopt;
        return Setting(Info->crtc);
    }

    // A mode's size as it shows on the screen under the rotation.
    QSize ModeSize(RRMode Mode, Rotation Rotation) const {
        for (int i = 0; i < resources->nmode; ++i) {
            const XRRModeInfo& m = resources->modes[i];
            if (m.id != Mode) continue;
            // A quarter turn swaps the sides: 1280x1024 shows as 1024x1280.
            const bool Turned = Rotation & (RR_Rotate_90 | RR_Rotate_270);
            return Turned ? QSize(int(m.height), int(m.width)) : QSize(int(m.width), int(m.height));
        }
        return QSize();
    }

    // The screen's size when `Target` shows its mode and every other CRTC what it shows now.
    QSize Bounds(const TCrtcSetting& Target) const {
        QRect Box;
        for (int i = 0; i < resources->ncrtc; ++i) {
            const RRCrtc Crtc = resources->crtcs[i];
            if (Crtc == Target.crtc) {
                Box |= QRect(QPoint(Target.x, Target.y), ModeSize(Target.mode, Target.rotation));
                continue;
            }
            // RandR gives a CRTC's width and height with the rotation already applied, unlike a
            // mode's.
            TCrtcInfoPtr Info(XRRGetCrtcInfo(D(), resources.get(), Crtc));
            if (Info && Info->mode != None)
                Box |= QRect(Info->x, Info->y, int(Info->width), int(Info->height));
        }
        // QRect's right edge is x + width - 1, hence the 1. The screen starts at 0,0, so a target
        // of 1024x768 there and a CRTC of 1920x1080 at 1280,0 give 3200x1080, gap included.
        return QSize(Box.right() + 1, Box.bottom() + 1);
    }

    // Sets the CRTC and then the screen to `screen` (none: just large enough for every CRTC).
    // Every CRTC must lie inside the screen at every step, so a screen that grows does so first.
    bool Apply(const TCrtcSetting& Target, std::optional<TScreenSize> Wanted) const {
        const TScreenSize Now = Screen();
        const auto Scaled = [&Now](QSize Pixels) {
            // Without a physical size, 960 pixels count as 254 mm, which is 96 dots per inch.
            // Otherwise the present density is kept: if 1280 pixels span 340 mm, 640 get 170.
            if (Now.pixels.isEmpty() || Now.millimetres.isEmpty()) return Pixels * 254 / 960;
            return QSize(Pixels.width() * Now.millimetres.width() / Now.pixels.width(),
                         Pixels.height() * Now.millimetres.height() / Now.pixels.height());
        };
        if (!Wanted) {
            const QSize Pixels = Bounds(Target);
            Wanted = TScreenSize{Pixels, Scaled(Pixels)};
        }
        // Holds both the old and the new layout: from 1280x800 to 1024x1024 it is 1280x1024.
        const QSize Larger = Now.pixels.expandedTo(Wanted->pixels);

        TXErrorTrap Trap(D());
        const TServerGrab Grab(D());
        if (Larger != Now.pixels)
            XRRSetScreenSize(D(), root, Larger.width(), Larger.height(), Scaled(Larger).width(),
                             Scaled(Larger).height());
        std::vector<RROutput> Outputs = Target.outputs;
        const Status Result =
            XRRSetCrtcConfig(D(), resources.get(), Target.crtc, CurrentTime, Target.x, Target.y,
                             Target.mode, Target.rotation, Outputs.data(), int(Outputs.size()));
        // A refusal can come as a status in the reply or as an X error, so both are asked.
        const bool Done = Result == RRSetConfigSuccess && !Trap.Failed();
        // On failure the screen gets its old size back. A smaller screen is set only after this,
        // once the CRTC fits in it.
        const TScreenSize Final = Done ? *Wanted : Now;
        if (Final.pixels != Larger || Final.millimetres != Scaled(Larger))
            XRRSetScreenSize(D(), root, Final.pixels.width(), Final.pixels.height(),
                             Final.millimetres.width(), Final.millimetres.height());
        return Done && !Trap.Failed();
    }
};

} // namespace

struct TPrimaryOutputMode::TState {
    TCrtcSetting crtc;
    TScreenSize screen;
};

QSize ResolutionSize(TDisplayResolution Mode) {
    if (Mode >= dr640x480 && Mode <= dr1280x1024) return KSizes[Mode];
    return QSize();
}

TPrimaryOutputMode::TPrimaryOutputMode() {
    // m_initial stays null without RandR 1.2 or an output that shows something, and Restore then
    // does nothing.
    if (const std::optional<TRandR> R = TRandR::Open())
        if (std::optional<TCrtcSetting> Crtc = R->OutputSetting())
            m_initial = std::make_unique<TState>(TState{std::move(*Crtc), R->Screen()});
}

TPrimaryOutputMode::~TPrimaryOutputMode() = default;

QSize TPrimaryOutputMode::CurrentSize() {
    return PrimaryMonitor(Monitors()).geometry.size();
}

TDisplayResolution TPrimaryOutputMode::GetMode() {
    const QSize Size = CurrentSize();
    // Only an exact match counts: 1024x768 gives index 2, while 1920x1080 falls through to
    // drCurrentSize.
    for (std::size_t i = 0; i < KSizes.size(); ++i)
        if (KSizes[i] == Size) return TDisplayResolution(i);
    return drCurrentSize;
}

bool TPrimaryOutputMode::SetSize(QSize Size) {
    const std::optional<TRandR> R = TRandR::Open();
    if (!R) return false;
    std::optional<TCrtcSetting> Now = R->OutputSetting();
    if (!Now || Now->outputs.empty()) return false;
    // A CRTC can feed several outputs; the modes of the first one decide.
    TOutputInfoPtr Output(XRRGetOutputInfo(R->D(), R->resources.get(), Now->outputs.front()));
    if (!Output) return false;
    // The output's own list, its preferred modes first.
    for (int i = 0; i < Output->nmode; ++i) {
        // Sizes are compared as seen under the rotation, which is kept. Modes of one size can
        // differ in refresh rate; the first listed is taken and no other is tried.
        if (R->ModeSize(Output->modes[i], Now->rotation) != Size) continue;
        if (Output->modes[i] == Now->mode) return true;
        TCrtcSetting Wanted = *Now;
        Wanted.mode = Output->modes[i];
        // The CRTC is read again, so success means the server holds exactly the setting asked for.
        return R->Apply(Wanted, std::nullopt) && R->Setting(Now->crtc) == Wanted;
    }
    return false;
}

void TPrimaryOutputMode::SetMode(TDisplayResolution Mode) {
    const QSize Current = CurrentSize();
    if (Mode >= dr640x480 && Mode <= dr1280x1024) {
        // For dr1152x864 this tries 1152x864, 1024x768, 800x600 and 640x480, and stops at the
        // first that works.
        for (int m = Mode; m >= dr640x480; --m)
            if (SetSize(KSizes[m])) return;
    }
    // Reached for a value outside the table or when no size could be set; Current was read before
    // the tries.
    SetSize(Current);
}

void TPrimaryOutputMode::Restore() {
    if (!m_initial) return;
    const std::optional<TRandR> R = TRandR::Open();
    if (!R) return;
    const TScreenSize Screen = R->Screen();
    // With the CRTC and the pixels as saved, a needless mode change is avoided.
    if (R->Setting(m_initial->crtc.crtc) == m_initial->crtc &&
        Screen.pixels == m_initial->screen.pixels)
        return;
    // The saved screen is passed along, so its first size returns and not one computed from the
    // CRTCs.
    R->Apply(m_initial->crtc, m_initial->screen);
}

void TPrimaryOutputMode::SetNamedMode(const std::string& Name) {
    struct TNamed {
        const char* name;
        TDisplayResolution mode;
    };
    static constexpr TNamed Named[] = {
        {"640x480", dr640x480},   {"800x600", dr800x600},   {"1024x768", dr1024x768},
        {"1152x864", dr1152x864}, {"1280x960", dr1280x960}, {"1280x1024", dr1280x1024},
    };
    // The name must match exactly; any other leaves the mode as it is.
    for (const TNamed& n : Named)
        if (Name == n.name) return SetMode(n.mode);
}
