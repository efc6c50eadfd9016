#pragma once
// The saver's own password, checked against the hash the provider module held since the lock
// loaded it. The hash is computed on a thread of its own, so that the lock's event loop goes
// on; the password's copy lives in a locked buffer wiped afterwards.

#include "lock/PasswordCheck.h"

#include <memory>
#include <thread>

class QObject;
class TPasswordLock;
class TSecretBuffer;

class TOwnPasswordCheck : public TPasswordCheck {
public:
    explicit TOwnPasswordCheck(const TPasswordLock& Lock);
    ~TOwnPasswordCheck() override; // waits for a hash under way; its result is dropped

    void Start(std::string_view Password, std::function<void(TCheckResult)> Done) override;
    bool Running() const override { return m_running; }

private:
    void Finish();

    const TPasswordLock& m_lock;
    std::unique_ptr<QObject> m_context; // results are delivered while it lives
    std::unique_ptr<TSecretBuffer> m_password;
    std::thread m_worker;
    bool m_running = false;
};

// A check that cannot be made: every password is reported Unavailable with `Reason`.
class TUnavailableCheck : public TPasswordCheck {
public:
    explicit TUnavailableCheck(std::string Reason);
    ~TUnavailableCheck() override;

    void Start(std::string_view Password, std::function<void(TCheckResult)> Done) override;
    bool Running() const override { return m_running; }

private:
    std::string m_reason;
    std::unique_ptr<QObject> m_context;
    bool m_running = false;
};
