#pragma once
// What a saver knows of the screen-saver password, read once at its start and held: whether
// the desktop store asks for a password, which password unlocks (the saver's own or the login
// password), and for the own password the provider module (loaded from a copy in memory) with,
// inside it, the stored hash. Files renamed, emptied, removed or replaced while the saver runs
// change nothing. When a password is asked for but the state cannot be read or is unsafe, the
// saver stays locked: no password is accepted and the prompt says why.

#include "platform/Module.h"
#include "platform/UserSettings.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TPasswordLock {
public:
    // Reads the desktop store and, when it asks for the own password, loads the provider at
    // `ProviderPath`.
    explicit TPasswordLock(const std::string& ProviderPath);
    ~TPasswordLock();
    TPasswordLock(const TPasswordLock&) = delete;
    TPasswordLock& operator=(const TPasswordLock&) = delete;

    // A password is asked for (or whether one is could not be read): nothing but the right
    // password ends the saver, and no other instance keeps it from starting.
    bool Locking() const { return m_locking; }

    // Which password unlocks.
    TPasswordSource Source() const { return m_source; }

    // Why the own password cannot be checked; empty when the provider is there to ask.
    const std::string& Problem() const { return m_problem; }

    // Whether `Password` is the own password (false whenever there is a problem). Blocks for
    // the time of one hash: call it off the event loop. Safe from any one thread at a time.
    bool Matches(std::string_view Password) const;

private:
    using TCheckScreenSavePwd = bool (*)(const char*, std::size_t);
    using TScreenSavePwdProblem = const char* (*)();

    bool m_locking = false;
    TPasswordSource m_source = TPasswordSource::Own;
    std::string m_problem;
    std::unique_ptr<TModule> m_provider;
    TCheckScreenSavePwd m_check = nullptr;
};
