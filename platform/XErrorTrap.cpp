#include "platform/XErrorTrap.h"

#include <X11/Xlib.h>

namespace {
// Only the user-interface thread talks to the X server, so one flag is enough.
bool ErrorSeen = false;

int NoteError(Display*, XErrorEvent*) {
    ErrorSeen = true;
    return 0;
}
} // namespace

TXErrorTrap::TXErrorTrap(Display* XConnection)
    : m_display(XConnection), m_previousFailed(ErrorSeen) {
    XSync(m_display, False);
    ErrorSeen = false;
    m_previous = reinterpret_cast<void*>(XSetErrorHandler(NoteError));
}

TXErrorTrap::~TXErrorTrap() {
    XSync(m_display, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(m_previous));
    ErrorSeen = m_previousFailed;
}

bool TXErrorTrap::Failed() {
    XSync(m_display, False);
    return ErrorSeen;
}
