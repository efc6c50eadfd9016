#pragma once
// The password as the lock takes it: the lock receives every key (its grabs are never given
// away), keeps what is typed in a locked buffer wiped after use, and decides; the prompt
// (TLockPrompt) only shows it. Return checks the password, Escape puts the prompt away,
// Backspace takes the last character back. After a wrong password no password is taken for a
// while (TAttemptPacing), however the prompt is closed or opened again; the prompt says how long.

#include "lock/AttemptPacing.h"
#include "lock/LockPrompt.h"
#include "lock/PasswordCheck.h"
#include "platform/SecretBuffer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

class TPasswordLock;

class TPasswordEntry : public QObject {
public:
    // `Cover` gives the window the prompt is shown in.
    TPasswordEntry(const TPasswordLock& Lock, std::function<unsigned long()> Cover,
                   QObject* Parent = nullptr);
    ~TPasswordEntry() override;

    // Brings the prompt up; `First` (the text of the key that woke the lock) is the first
    // character typed when it is printable.
    void Open(const QString& First = {});
    bool IsOpen() const { return m_open; }
    // A key pressed while the prompt is up (a Qt key code and its text).
    void Key(int Key, const QString& Text);

    // The right password was typed.
    void OnUnlocked(std::function<void()> Unlocked) { m_unlocked = std::move(Unlocked); }
    // The prompt was put away without it.
    void OnClosed(std::function<void()> Closed) { m_closed = std::move(Closed); }

private:
    void Type(const QString& Text);
    void Submit();
    void Close();
    void Checked(const TCheckResult& Result);
    void Update();

    std::unique_ptr<TPasswordCheck> m_check;
    TLockPrompt m_prompt;
    TSecretBuffer m_typed;
    TAttemptPacing m_pacing;
    QTimer m_countdown; // the wait's seconds in the prompt
    std::string m_label;
    std::string m_problem;
    // The last answer and the check's messages with it.
    enum class TAnswer { None, Checking, Wrong, Unavailable } m_answer = TAnswer::None;
    std::string m_messages;
    bool m_open = false;
    std::function<void()> m_unlocked;
    std::function<void()> m_closed;
};
