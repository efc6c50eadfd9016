/*
 * Counts failures and turns each new count into a deadline, against which Remaining measures the
 * caller's time.
 */
#include "lock/AttemptPacing.h"

#include <algorithm>

std::chrono::milliseconds TAttemptPacing::DelayAfter(int Failures) {
    constexpr std::chrono::milliseconds First{2000}, Longest{30000};
    if (Failures < 1) return std::chrono::milliseconds{0};
    // Failures 1 to 3 give 0; the 4th gives 1, so 4 s.
    const int Doublings = std::min((Failures - 1) / 3, 5); // 2 s << 5 is past the longest
    return std::min(First * (1 << Doublings), Longest);
}

void TAttemptPacing::Failed(TClock::time_point Now) {
    ++m_failures;
    m_until = Now + DelayAfter(m_failures);
}

std::chrono::milliseconds TAttemptPacing::Remaining(TClock::time_point Now) const {
    if (Now >= m_until) return std::chrono::milliseconds{0};
    // Rounded up, so a last fraction of a millisecond doesn't read as zero.
    return std::chrono::ceil<std::chrono::milliseconds>(m_until - Now);
}
