/*
 * Turns keys into a password, has it checked asynchronously and redraws the prompt from the
 * current state. Key edits the buffer or submits it; the answer comes back later through Checked,
 * which ends the lock or records a failure, and Update builds the message anew each time. Closing
 * the prompt neither cancels a running check nor resets the pacing, so a late answer still counts
 * and can still unlock.
 */
#include "lock/PasswordEntry.h"

#include "lock/PasswordCheckFactory.h"
#include "lock/PasswordLock.h"

#include <QByteArray>

#include <cstring>

namespace {

bool Printable(const QString& Text) {
    if (Text.isEmpty()) return false;
    for (const QChar C : Text)
        if (!C.isPrint()) return false;
    return true;
}

int WholeSeconds(std::chrono::milliseconds Time) {
    // Rounded up, so a wait still running never shows 0 s: 1 ms gives 1, 1000 ms gives 1, 1001 ms
    // gives 2.
    return int((Time.count() + 999) / 1000);
}

} // namespace

TPasswordEntry::TPasswordEntry(const TPasswordLock& Lock, std::function<unsigned long()> Cover,
                               QObject* Parent)
    : QObject(Parent), m_check(MakePasswordCheck(Lock.Source(), Lock)),
      m_prompt(std::move(Cover), this) {
    m_label = Lock.Source() == TPasswordSource::Login ? PromptLoginLabel : PromptOwnLabel;
    if (!Lock.Problem().empty()) m_problem = Lock.Problem() + "\n" + PromptProblemSuffix;
    m_countdown.setInterval(250);
    connect(&m_countdown, &QTimer::timeout, this, &TPasswordEntry::Update);
}

TPasswordEntry::~TPasswordEntry() = default;

void TPasswordEntry::Open(const QString& First) {
    if (m_open) return;
    m_open = true;
    m_typed.Clear();
    if (Printable(First)) Type(First);
    m_answer = TAnswer::None;
    m_messages.clear();
    Update(); // with the wait, when one is under way
}

void TPasswordEntry::Key(int Key, const QString& Text) {
    if (!m_open) return;
    switch (Key) {
    case Qt::Key_Escape:
        Close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Submit();
        return;
    case Qt::Key_Backspace:
        m_typed.PopCharacter();
        Update();
        return;
    default:
        if (Printable(Text)) {
            Type(Text);
            Update();
        }
        return;
    }
}

void TPasswordEntry::Type(const QString& Text) {
    QByteArray Bytes = Text.toUtf8();
    m_typed.Append(std::string_view(Bytes.constData(), std::size_t(Bytes.size())));
    // The UTF-8 copy is wiped too; explicit_bzero is not optimized away, as a memset just before
    // destruction could be.
    explicit_bzero(Bytes.data(), std::size_t(Bytes.size()));
}

void TPasswordEntry::Submit() {
    // Return during a check is ignored, and what has been typed meanwhile stays in the buffer.
    if (m_check->Running()) return;
    if (m_pacing.Remaining(TAttemptPacing::TClock::now()).count() > 0) {
        // Not taken: what was typed goes, and the prompt says how long to wait.
        m_typed.Clear();
        Update();
        return;
    }
    m_answer = TAnswer::Checking;
    m_messages.clear();
    // The buffer can be cleared right after this call: the checks copy or send the bytes before
    // Start returns. They call Done only later, from the event loop, so the Update below still
    // shows Checking.
    m_check->Start(m_typed.View(), [this](TCheckResult Result) { Checked(Result); });
    m_typed.Clear();
    Update();
}

void TPasswordEntry::Checked(const TCheckResult& Result) {
    m_messages.clear();
    for (const std::string& Line : Result.messages) {
        // A problem the prompt names from the start is not repeated under it.
        if (!m_problem.empty() && m_problem.starts_with(Line)) continue;
        m_messages += Line + "\n";
    }
    // Counted also when the prompt was put away while the check ran.
    switch (Result.outcome) {
    case TCheckOutcome::Accepted:
        m_open = false;
        m_countdown.stop();
        m_prompt.Hide();
        if (m_unlocked) m_unlocked();
        return;
    case TCheckOutcome::Refused:
        m_pacing.Failed(TAttemptPacing::TClock::now());
        m_answer = TAnswer::Wrong;
        break;
    case TCheckOutcome::Unavailable:
        m_answer = TAnswer::Unavailable;
        break;
    }
    Update();
}

void TPasswordEntry::Close() {
    m_open = false;
    m_typed.Clear();
    m_prompt.Hide();
    if (m_closed) m_closed();
}

void TPasswordEntry::Update() {
    const auto Wait = m_pacing.Remaining(TAttemptPacing::TClock::now());
    // The seconds of the wait count down in the prompt; the timer stops once it is over.
    if (Wait.count() > 0 && m_open) {
        // start() on a running timer restarts its interval, so keys pressed less than 250 ms apart
        // would hold the countdown back.
        if (!m_countdown.isActive()) m_countdown.start();
    } else
        m_countdown.stop();
    // Tested after the timer is handled, so that the first tick after Close stops the countdown.
    if (!m_open) return;
    std::string Message = m_messages;
    switch (m_answer) {
    case TAnswer::None:
        break;
    case TAnswer::Checking:
        Message += PromptChecking;
        break;
    case TAnswer::Wrong:
        Message += PromptWrongPassword;
        break;
    case TAnswer::Unavailable:
        Message += PromptProblemSuffix;
        break;
    }
    // A wrong password with 4200 ms left reads "Väärä salasana." and, on the next line, "Odota 5 s
    // ennen seuraavaa yritystä."
    if (Wait.count() > 0) {
        if (!Message.empty() && Message.back() != '\n') Message += "\n";
        Message += PromptWaitText(WholeSeconds(Wait));
    }
    while (!Message.empty() && Message.back() == '\n') Message.pop_back();
    m_prompt.Show(TPromptState{PromptTitle, m_problem, m_label, Message,
                               int(m_typed.Characters())});
}
