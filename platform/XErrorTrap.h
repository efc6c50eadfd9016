#pragma once
// Collects the X errors of the requests made while it lives, instead of letting Xlib's default
// handler end the process (windows of other clients may vanish under us at any time).

typedef struct _XDisplay Display;

class TXErrorTrap {
public:
    explicit TXErrorTrap(Display* XConnection);
    ~TXErrorTrap();
    TXErrorTrap(const TXErrorTrap&) = delete;
    TXErrorTrap& operator=(const TXErrorTrap&) = delete;

    // Waits for the server to handle every request so far; true when one of them failed.
    bool Failed();

private:
    Display* m_display;
    void* m_previous;
    bool m_previousFailed;
};
