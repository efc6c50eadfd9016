#pragma once
// The display-mode component: reads the screen size and switches it through XRandR on the
// X display named by DISPLAY. Without an X display the size is Qt's primary screen's and
// nothing is switched.

#include <QSize>

enum TDisplayResolution {
    dr640x480,
    dr800x600,
    dr1024x768,
    dr1152x864,
    dr1280x960,
    dr1280x1024,
    drError // no fixed size: the current screen size
};

// The pixel size of a resolution; drError has none (an empty size).
QSize ResolutionSize(TDisplayResolution mode);

class TDesktop {
public:
    TDesktop();

    // The current size as one of the six resolutions; any other size raises
    // "Running with unknown display resolution".
    TDisplayResolution GetMode();

    // Switches to the mode's size (drError: the current size). A size the server does not
    // offer or refuses is followed by the next smaller one (1280x1024, 1280x960, 1152x864,
    // 1024x768, 800x600, 640x480) and at last by the current size. Nothing is reported.
    void SetMode(TDisplayResolution mode);

    // Switches to exactly this size when the server offers and accepts it; true on success.
    bool SetSize(QSize size);

    // The screen size as the X server has it now.
    QSize CurrentSize();

    // The size the screen had when this component was made (to set back a size that is
    // none of the six).
    QSize InitialSize() const { return m_initial; }

private:
    QSize m_initial;
};
