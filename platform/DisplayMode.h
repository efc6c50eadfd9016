#pragma once
// The display-mode component: reads the size of the primary monitor and switches the mode of
// the primary output (its RandR CRTC) on the X display named by DISPLAY; the other outputs
// keep their modes and places, and the screen grows or shrinks around them all. Without an X
// display the size is Qt's primary screen's and nothing is switched.

#include <QSize>

#include <memory>
#include <string>

enum TDisplayResolution {
    dr640x480,
    dr800x600,
    dr1024x768,
    dr1152x864,
    dr1280x960,
    dr1280x1024,
    drCurrentSize // no fixed size: the current screen size
};

// The pixel size of a resolution; drCurrentSize has none (an empty size).
QSize ResolutionSize(TDisplayResolution Mode);

class TPrimaryOutputMode {
public:
    // Notes the primary output's mode, place and rotation and the screen size as they are
    // now, to be set back exactly by Restore.
    TPrimaryOutputMode();
    ~TPrimaryOutputMode();
    TPrimaryOutputMode(const TPrimaryOutputMode&) = delete;
    TPrimaryOutputMode& operator=(const TPrimaryOutputMode&) = delete;

    // The current size as one of the six resolutions; any other size is drCurrentSize.
    TDisplayResolution GetMode();

    // Switches to the mode's size (drCurrentSize: the current size). A size the output does not
    // offer or the server refuses is followed by the next smaller one (1280x1024, 1280x960,
    // 1152x864, 1024x768, 800x600, 640x480) and at last by the current size. Nothing is
    // reported.
    void SetMode(TDisplayResolution Mode);

    // Switches to the size a setting names, compared exactly with "640x480", "800x600",
    // "1024x768", "1152x864", "1280x960" and "1280x1024" in this order, as SetMode does; any
    // other name changes nothing.
    void SetNamedMode(const std::string& Name);

    // Switches the primary output to a mode of exactly this size when it offers one and the
    // server accepts it; true on success (also when the size is the current one).
    bool SetSize(QSize Size);

    // Sets back the primary output's mode, place and rotation and the screen size noted at
    // construction, when they changed since.
    void Restore();

    // The primary monitor's size as the X server has it now.
    QSize CurrentSize();

private:
    struct TState;
    std::unique_ptr<TState> m_initial; // none without RandR 1.2
};
