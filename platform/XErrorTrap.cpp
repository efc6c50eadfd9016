#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>

namespace {
// Only the user-interface thread talks to the X server, so one flag is enough.
bool errorSeen = false;

int NoteError(Display*, XErrorEvent*) {
    errorSeen = true;
    return 0;
}
} // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), previousFailed_(errorSeen) {
    XSync(display_, False);
    errorSeen = false;
    previous_ = reinterpret_cast<void*>(XSetErrorHandler(NoteError));
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
    errorSeen = previousFailed_;
}

bool XErrorTrap::Failed() {
    XSync(display_, False);
    return errorSeen;
}
