#pragma once
// The wait a lock keeps after wrong passwords: after each one no password is taken for a
// while, 2 s after the first three, doubling after every three more (4 s, 8 s, 16 s), at most
// 30 s. It lives in the lock, not in the prompt, so no way of closing or reopening the prompt
// shortens it.

#include <chrono>

class TAttemptPacing {
public:
    using TClock = std::chrono::steady_clock;

    // The wait after the `Failures`-th wrong password in a row (1 or more).
    static std::chrono::milliseconds DelayAfter(int Failures);

    void Failed(TClock::time_point Now);
    // How long password attempts are still ignored (zero when they are taken).
    std::chrono::milliseconds Remaining(TClock::time_point Now) const;
    int Failures() const { return m_failures; }

private:
    int m_failures = 0;
    TClock::time_point m_until{};
};
