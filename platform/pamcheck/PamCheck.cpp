// tuikelo-pam-check: checks the login password of the user who runs it through PAM, for the
// lock. It is not setuid: it runs as the user, and PAM's modules reach what needs privileges
// their own way (pam_unix through its own helper). It links nothing but libpam and the C
// library, so that a fault in the lock's toolkit cannot reach it and it can be read in one go.
//
// The protocol with the lock:
//   arguments  none; the user is the one of the real user id
//   stdin      the password, to end of file, byte for byte (no newline added or taken away);
//              at most 4096 bytes: a longer one, an empty one or one with a NUL byte is refused
//              without asking PAM
//   stdout     PAM's texts, one line each, in the order they came:
//                "info <text>"    a PAM_TEXT_INFO message
//                "error <text>"   a PAM_ERROR_MSG message, or why the password could not be
//                                 checked (in Finnish)
//                "prompt <text>"  a question that was not answered: a second hidden prompt or
//                                 one whose answer would show (the first hidden prompt gets the
//                                 password and is not written)
//              newlines and other control characters become spaces; a text is cut at 512
//              bytes, on a character boundary
//   exit code  0  the right password, and the account may be used
//              1  refused: a wrong password, or an account that may not be used now
//              2  the password could not be checked (no service, a module or the
//                 conversation failed, no such user); "error" lines say why
// The service is "tuikelo" (/etc/pam.d/tuikelo). The password is held in locked pages kept out
// of core dumps, wiped before the program ends; the process cannot be dumped or traced by the
// user.

#include "platform/SecretBuffer.h"

#include <security/pam_appl.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr char ServiceName[] = "tuikelo";
constexpr std::size_t MaxPassword = 4096;
constexpr std::size_t MaxText = 512;

enum TExit { Accepted = 0, Refused = 1, NotChecked = 2 };

void WriteAll(std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t Written = ::write(STDOUT_FILENO, Bytes.data(), Bytes.size());
        if (Written < 0 && errno == EINTR) continue;
        if (Written <= 0) return; // nobody reads any more: the exit code still tells
        Bytes.remove_prefix(std::size_t(Written));
    }
}

// One line "<kind> <text>", the text made printable and cut to MaxText bytes.
void WriteLine(std::string_view Kind, std::string_view Text) {
    if (Text.size() > MaxText) {
        std::size_t End = MaxText;
        // Not inside a UTF-8 sequence: back over its continuation bytes to its lead byte.
        while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
        Text = Text.substr(0, End);
    }
    std::string Line(Kind);
    Line += ' ';
    for (const char C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        Line += Byte < 0x20 || Byte == 0x7F ? ' ' : C;
    }
    Line += '\n';
    WriteAll(Line);
}

struct TConversation {
    const TSecretBuffer* password;
    bool answered = false; // the password was given to the first hidden prompt
    bool declined = false; // a prompt was left unanswered
};

void FreeResponses(pam_response* Responses, int Count) {
    for (int i = 0; i < Count; ++i)
        if (Responses[i].resp) {
            explicit_bzero(Responses[i].resp, std::strlen(Responses[i].resp));
            std::free(Responses[i].resp);
        }
    std::free(Responses);
}

// PAM's questions and messages. The one hidden prompt PAM asks for the password gets it; any
// other question fails the conversation, so that nothing else is ever answered with it.
int Converse(int Count, const pam_message** Messages, pam_response** Reply, void* Data) {
    auto& Conversation = *static_cast<TConversation*>(Data);
    if (Count <= 0 || Count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Some modules send messages alone without room for a reply.
    if (!Reply) {
        for (int i = 0; i < Count; ++i)
            if (Messages[i]->msg_style == PAM_ERROR_MSG)
                WriteLine("error", Messages[i]->msg ? Messages[i]->msg : "");
            else if (Messages[i]->msg_style == PAM_TEXT_INFO)
                WriteLine("info", Messages[i]->msg ? Messages[i]->msg : "");
            else {
                Conversation.declined = true;
                return PAM_CONV_ERR;
            }
        return PAM_SUCCESS;
    }
    *Reply = nullptr;
    auto* Responses =
        static_cast<pam_response*>(std::calloc(std::size_t(Count), sizeof(pam_response)));
    if (!Responses) return PAM_BUF_ERR;
    for (int i = 0; i < Count; ++i) {
        const pam_message& Message = *Messages[i];
        const std::string_view Text = Message.msg ? Message.msg : "";
        switch (Message.msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (!Conversation.answered) {
                Responses[i].resp = ::strndup(Conversation.password->CString(), MaxPassword);
                if (!Responses[i].resp) {
                    FreeResponses(Responses, Count);
                    return PAM_BUF_ERR;
                }
                Conversation.answered = true;
                break;
            }
            [[fallthrough]];
        case PAM_PROMPT_ECHO_ON:
            WriteLine("prompt", Text);
            Conversation.declined = true;
            FreeResponses(Responses, Count);
            return PAM_CONV_ERR;
        case PAM_ERROR_MSG:
            WriteLine("error", Text);
            break;
        case PAM_TEXT_INFO:
            WriteLine("info", Text);
            break;
        default:
            Conversation.declined = true;
            FreeResponses(Responses, Count);
            return PAM_CONV_ERR;
        }
    }
    *Reply = Responses;
    return PAM_SUCCESS;
}

// The end of a PAM transaction, whatever path leaves it.
class TPamTransaction {
public:
    TPamTransaction(const char* User, const pam_conv& Conversation) {
        m_status = ::pam_start(ServiceName, User, &Conversation, &m_handle);
    }
    ~TPamTransaction() {
        if (m_handle) ::pam_end(m_handle, m_status);
    }
    TPamTransaction(const TPamTransaction&) = delete;
    TPamTransaction& operator=(const TPamTransaction&) = delete;

    bool Started() const { return m_status == PAM_SUCCESS && m_handle; }
    int Status() const { return m_status; }
    pam_handle_t* Handle() const { return m_handle; }
    int Record(int Status) { return m_status = Status; }
    std::string Describe(int Status) const {
        const char* Text = ::pam_strerror(m_handle, Status);
        return Text ? Text : std::to_string(Status);
    }

private:
    pam_handle_t* m_handle = nullptr;
    int m_status = PAM_SUCCESS;
};

int NotCheckedBecause(const std::string& Reason) {
    WriteLine("error", Reason);
    return NotChecked;
}

int Check(const TSecretBuffer& Password, const char* User) {
    TConversation Conversation{&Password};
    const pam_conv Conv{Converse, &Conversation};
    TPamTransaction Pam(User, Conv);
    if (!Pam.Started())
        return NotCheckedBecause("Kirjautumispalvelua \"tuikelo\" ei voi käyttää (" +
                                 Pam.Describe(Pam.Status()) + ").");

    const int Authenticated = Pam.Record(::pam_authenticate(Pam.Handle(), 0));
    if (Authenticated != PAM_SUCCESS) {
        if (Conversation.declined)
            return NotCheckedBecause(
                "Kirjautuminen kysyy muutakin kuin salasanan, eikä sitä voi tarkistaa tässä.");
        switch (Authenticated) {
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_MAXTRIES:
        case PAM_PERM_DENIED:
            return Refused;
        case PAM_USER_UNKNOWN:
            return NotCheckedBecause(std::string("Kirjautumispalvelu ei tunne käyttäjää ") + User +
                                     ".");
        default:
            return NotCheckedBecause("Kirjautumissalasanaa ei voi tarkistaa (" +
                                     Pam.Describe(Authenticated) + ").");
        }
    }

    const int Account = Pam.Record(::pam_acct_mgmt(Pam.Handle(), 0));
    switch (Account) {
    case PAM_SUCCESS:
        break;
    case PAM_NEW_AUTHTOK_REQD:
        // The right password of an expired one: the user is already logged in and gets the
        // session back; changing it is for the next login.
        WriteLine("info", "Kirjautumissalasanasi on vanhentunut; vaihda se.");
        break;
    case PAM_ACCT_EXPIRED:
    case PAM_AUTH_ERR:
    case PAM_PERM_DENIED:
    case PAM_USER_UNKNOWN:
        WriteLine("error", "Käyttäjätiliä ei voi nyt käyttää.");
        return Refused;
    default:
        return NotCheckedBecause("Käyttäjätiliä ei voi tarkistaa (" + Pam.Describe(Account) + ").");
    }
    // As a screen locker does after a successful check: refresh what the login's credentials
    // hold (tickets and the like). Its failure changes nothing about the password.
    ::pam_setcred(Pam.Handle(), PAM_REFRESH_CRED);
    Pam.Record(PAM_SUCCESS);
    return Accepted;
}

int Run(int Argc) {
    // Nothing of this process goes to a core file, and the user's other processes cannot
    // trace it or read its memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A lock that stopped reading gets no answer; the write fails and the program goes on.
    std::signal(SIGPIPE, SIG_IGN);
    if (Argc > 1) return NotCheckedBecause("tuikelo-pam-check ei ota argumentteja.");
    // PAM's own texts and its modules' in the user's language where they are translated.
    std::setlocale(LC_MESSAGES, "");

    // One byte more than the longest password is read, to tell a longer one.
    std::unique_ptr<TSecretBuffer> Buffer;
    try {
        Buffer = std::make_unique<TSecretBuffer>(MaxPassword + 1);
    } catch (const std::bad_alloc&) {
        return NotCheckedBecause("Salasanalle ei ole muistia.");
    }
    const TSecretBuffer& Password = *Buffer;
    if (!Buffer->ReadAll(STDIN_FILENO)) return NotCheckedBecause("Salasanaa ei voi lukea.");
    if (Password.Empty() || Password.Size() > MaxPassword ||
        std::memchr(Password.CString(), '\0', Password.Size()))
        return Refused;

    errno = 0;
    const passwd* Entry = ::getpwuid(::getuid());
    if (!Entry || !Entry->pw_name || !*Entry->pw_name)
        return NotCheckedBecause("Käyttäjää " + std::to_string(::getuid()) + " ei löydy.");
    const std::string User = Entry->pw_name;
    return Check(Password, User.c_str());
}

} // namespace

int main(int argc, char**) {
    return Run(argc);
}
