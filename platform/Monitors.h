#pragma once
// The monitors of the X screen named by DISPLAY, and whether that display can be reached at all.
// Monitors are RandR's (version 1.5), logical monitors made with `xrandr --setmonitor` included.
// Without an X display the monitors are Qt's screens.

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TMonitor {
    QRect geometry;       // on the screen, in pixels
    bool primary;         // marked primary, or showing RandR's primary output
    unsigned long output; // the first X output it shows; 0 for none
};

// The monitors in the server's order; a server without monitors gives one for the whole screen.
std::vector<TMonitor> Monitors();

// The monitor the slideshow runs on: the first one that is primary, else the first; an empty
// rectangle when there is none.
TMonitor PrimaryMonitor(const std::vector<TMonitor>& Monitors);

// The whole screen (the root window), at (0, 0).
QRect ScreenGeometry();

// Watches the monitors and the screen's size over an X connection of its own: Changed is
// called on the interface thread after the server tells of a change (a monitor or output added,
// removed, moved or resized, the screen resized). Without an X display it never calls.
class TMonitorWatch {
public:
    explicit TMonitorWatch(std::function<void()> Changed);
    ~TMonitorWatch();
    TMonitorWatch(const TMonitorWatch&) = delete;
    TMonitorWatch& operator=(const TMonitorWatch&) = delete;

    // The monitors now, as Monitors() gives them, over the watch's connection (one request to
    // the server, no new connection).
    std::vector<TMonitor> Current() const;
    // The whole screen now, as ScreenGeometry() gives it, over the watch's connection.
    QRect Screen() const;
    // Where the top-left corner of the X window Window is on the screen; (0, 0) when it cannot
    // be told (no X display, no such window).
    QPoint WindowOrigin(unsigned long WindowId) const;

private:
    struct TConnection;
    std::unique_ptr<TConnection> m_connection;
};

// Why the X display the program would show its windows on cannot be used, as one line for
// the user ("cannot open display ':99'"); empty when it can, or when Qt is asked for another
// platform than X (QT_QPA_PLATFORM).
std::string DisplayProblem();

// The program's windows are X windows (grabs, override-redirect covers, RandR, a host's
// window): with an X display named and no platform asked for, Qt is given X, even in a
// session that also offers Wayland (Qt would prefer that). Called before the toolkit starts.
void ChooseXPlatform();
