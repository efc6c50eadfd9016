#pragma once
// What a saver knows of the screen-saver password, read once at its start and held: whether
// the desktop store asks for a password, the password provider module (loaded from a copy in
// memory) and, inside it, the stored hash. Files renamed, emptied, removed or replaced while the
// saver runs change nothing. When a password is asked for but the state cannot be read or is
// unsafe, the saver stays locked: every password is refused and the prompt says why.

#include "platform/Module.h"

#include <memory>
#include <string>

class TPasswordLock {
public:
    // Reads the desktop store and, when it asks for a password, loads the provider at
    // `providerPath`.
    explicit TPasswordLock(const std::string& providerPath);
    ~TPasswordLock();
    TPasswordLock(const TPasswordLock&) = delete;
    TPasswordLock& operator=(const TPasswordLock&) = delete;

    // A password is asked for (or whether one is could not be read): nothing but the right
    // password ends the saver, and no other instance keeps it from starting.
    bool Locking() const { return m_locking; }

    // Why no password can be checked; empty when the provider is there to ask.
    const std::string& Problem() const { return m_problem; }

    // Asks for the password above the saver window `saver` (an X window id) and takes the
    // saver's grabs back afterwards; true when the saver may end (always when not locking).
    bool MayEnd(unsigned long saver) const;

private:
    using TVerifyScreenSavePwd = bool (*)(unsigned long);

    bool m_locking = false;
    std::string m_problem;
    std::unique_ptr<TModule> m_provider;
    TVerifyScreenSavePwd m_verify = nullptr;
};
