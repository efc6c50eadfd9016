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

TXErrorTrap::TXErrorTrap(Display* display) : m_display(display), m_previousFailed(errorSeen) {
    XSync(m_display, False);
    errorSeen = false;
    m_previous = reinterpret_cast<void*>(XSetErrorHandler(NoteError));
}

TXErrorTrap::~TXErrorTrap() {
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
    errorSeen = m_previousFailed;
}

bool TXErrorTrap::Failed() {
    XSync(m_display, False);
    return errorSeen;
}
