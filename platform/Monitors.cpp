#include "platform/Monitors.h"

#include "platform/XErrorTrap.h"

#include <QGuiApplication>
#include <QScreen>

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
        std::vector<bool> ShowsPrimary;
        for (int i = 0; List && i < Count; ++i) {
            const XRRMonitorInfo& M = List.get()[i];
            const QRect Geometry(M.x, M.y, M.width, M.height);
            if (Geometry.isEmpty()) continue;
            Result.push_back({Geometry, bool(M.primary), M.noutput > 0 ? M.outputs[0] : 0});
            Marked |= bool(M.primary);
            ShowsPrimary.push_back(PrimaryOutput != None &&
                                   std::find(M.outputs, M.outputs + M.noutput, PrimaryOutput) !=
                                       M.outputs + M.noutput);
        }
        // A monitor marked primary comes first; else the one showing the primary output.
        if (!Marked)
            for (std::size_t i = 0; i < Result.size(); ++i) Result[i].primary = ShowsPrimary[i];
    }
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

void ChooseXPlatform() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    const char* Name = std::getenv("DISPLAY");
    if ((!Platform || !*Platform) && Name && *Name) setenv("QT_QPA_PLATFORM", "xcb", 1);
}

std::string DisplayProblem() {
    const char* Platform = std::getenv("QT_QPA_PLATFORM");
    if (Platform && *Platform && !std::string_view(Platform).starts_with("xcb")) return {};
    const char* Name = std::getenv("DISPLAY");
    if (!Name || !*Name) return "cannot open display (DISPLAY is not set)";
    if (!TXDisplayPtr(XOpenDisplay(nullptr)))
        return "cannot open display '" + std::string(Name) + "'";
    return {};
}
