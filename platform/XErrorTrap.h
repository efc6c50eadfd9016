#pragma once
// Collects the X errors of the requests made while it lives, instead of letting Xlib's default
// handler end the process (windows of other clients may vanish under us at any time).

typedef struct _XDisplay Display;

class XErrorTrap {
public:
    explicit XErrorTrap(Display* display);
    ~XErrorTrap();
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

    // Waits for the server to handle every request so far; true when one of them failed.
    bool Failed();

private:
    Display* display_;
    void* previous_;
    bool previousFailed_;
};
