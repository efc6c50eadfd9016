#pragma once
// The login password, checked by the helper program tuikelo-pam-check (PAM, service
// "tuikelo"), which lives beside the provider module. The password goes to the helper's
// standard input and nowhere else (not its arguments, not its environment, which it inherits
// whole); its answer is read from its standard output and its exit code, without blocking the
// event loop. The protocol is described at the top of platform/pamcheck/PamCheck.cpp.

#include "lock/PasswordCheck.h"

#include <QObject>
#include <QTimer>

#include <optional>

#include <sys/types.h>

class QSocketNotifier;

// Where a lock finds the helper: <module directory>/tuikelo-pam-check.
std::string LoginHelperPath();

class TLoginPasswordCheck : public QObject, public TPasswordCheck {
public:
    // The longest password handed to the helper; a longer one is refused at once.
    static constexpr std::size_t MaxPassword = 4096;
    // A helper that has not answered in this time (a PAM module waiting on a network that is
    // gone) is ended, and the password counts as not checked.
    static constexpr int TimeoutMs = 60'000;

    explicit TLoginPasswordCheck(std::string HelperPath);
    // A check under way is ended with its helper, and not reported.
    ~TLoginPasswordCheck() override;
    TLoginPasswordCheck(const TLoginPasswordCheck&) = delete;
    TLoginPasswordCheck& operator=(const TLoginPasswordCheck&) = delete;

    void Start(std::string_view Password, std::function<void(TCheckResult)> Done) override;
    bool Running() const override { return static_cast<bool>(m_done); }

private:
    void ReadOutput();
    void HelperExited();
    // `Ended`: the wait status of the helper, or nullopt when it could not be had.
    void Finish(std::optional<int> Ended);
    // Reports `Result` from the event loop, after the current call has returned.
    void ReportLater(TCheckResult Result);
    void Report(TCheckResult Result);
    void EndHelper();

    std::string m_helperPath;
    std::function<void(TCheckResult)> m_done;
    pid_t m_pid = -1;
    int m_output = -1; // read end of the helper's standard output
    int m_exit = -1;   // a pidfd of the helper: readable once it has ended
    QSocketNotifier* m_outputNotifier = nullptr;
    QSocketNotifier* m_exitNotifier = nullptr;
    std::string m_received; // the helper's output, capped
    QTimer m_timeout;
    bool m_timedOut = false;
};
