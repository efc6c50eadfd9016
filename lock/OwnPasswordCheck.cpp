/*
 * Runs the blocking hash on a worker thread and returns the result as an event queued to a
 * QObject, so Done runs on the thread that built the check. Start and the worker share one
 * password buffer; m_running, which the worker itself does not touch, keeps Start from refilling
 * it until the report is delivered. The second class reports a fixed reason through a similarly
 * deferred call.
 */
#include "lock/OwnPasswordCheck.h"

#include "lock/PasswordLock.h"
#include "platform/SecretBuffer.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

TOwnPasswordCheck::TOwnPasswordCheck(const TPasswordLock& Lock)
    : m_lock(Lock), m_context(std::make_unique<QObject>()),
      m_password(std::make_unique<TSecretBuffer>()) {}

TOwnPasswordCheck::~TOwnPasswordCheck() {
    // The hash under way ends first; its queued report then dies with the context.
    if (m_worker.joinable()) m_worker.join();
    // After the join, because the worker still posts to this object.
    m_context.reset();
}

void TOwnPasswordCheck::Start(std::string_view Password, std::function<void(TCheckResult)> Done) {
    if (m_running) return;
    // Assigning over a joinable std::thread calls std::terminate; this worker has already queued
    // its report, so the join is short.
    if (m_worker.joinable()) m_worker.join();
    m_running = true;
    m_password->Clear();
    m_password->Append(Password.substr(0, m_password->Capacity()));
    const std::string Problem = m_lock.Problem();
    m_worker = std::thread([this, Problem, Done = std::move(Done)]() mutable {
        TCheckResult Result;
        if (!Problem.empty()) {
            Result.outcome = TCheckOutcome::Unavailable;
            Result.messages = {Problem};
        } else {
            Result.outcome = m_lock.Matches(m_password->View()) ? TCheckOutcome::Accepted
                                                                : TCheckOutcome::Refused;
        }
        m_password->Clear();
        QMetaObject::invokeMethod(
            m_context.get(),
            [this, Result = std::move(Result), Done = std::move(Done)] {
                // Cleared before Done, so that the callback can start the next check.
                m_running = false;
                Done(Result);
            },
            Qt::QueuedConnection);
    });
}

TUnavailableCheck::TUnavailableCheck(std::string Reason)
    : m_reason(std::move(Reason)), m_context(std::make_unique<QObject>()) {}

TUnavailableCheck::~TUnavailableCheck() = default;

void TUnavailableCheck::Start(std::string_view, std::function<void(TCheckResult)> Done) {
    if (m_running) return;
    m_running = true;
    QTimer::singleShot(0, m_context.get(), [this, Done = std::move(Done)] {
        m_running = false;
        Done(TCheckResult{TCheckOutcome::Unavailable, {m_reason}});
    });
}
