#pragma once
// A connection of our own to the X server, closed when its owner goes.

#include <X11/Xlib.h>

#include <memory>

struct TXDisplayCloser {
    void operator()(Display* D) const {
        if (D) XCloseDisplay(D);
    }
};
using TXDisplayPtr = std::unique_ptr<Display, TXDisplayCloser>;

// The toolkit's own connection, for calls on the windows it made; nullptr when the program runs
// no application on X (offscreen, or before the application object exists).
Display* ToolkitDisplay();
