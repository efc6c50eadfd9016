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

void WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return; // nobody reads any more: the exit code still tells
        bytes.remove_prefix(std::size_t(written));
    }
}

// One line "<kind> <text>", the text made printable and cut to MaxText bytes.
void WriteLine(std::string_view kind, std::string_view text) {
    if (text.size() > MaxText) {
        std::size_t end = MaxText;
        // Not inside a UTF-8 sequence: back over its continuation bytes to its lead byte.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
    }
    std::string line(kind);
    line += ' ';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? ' ' : c;
    }
    line += '\n';
    WriteAll(line);
}

struct TConversation {
    const TSecretBuffer* password;
    bool answered = false; // the password was given to the first hidden prompt
    bool declined = false; // a prompt was left unanswered
};

void FreeResponses(pam_response* responses, int count) {
    for (int i = 0; i < count; ++i)
        if (responses[i].resp) {
            explicit_bzero(responses[i].resp, std::strlen(responses[i].resp));
            std::free(responses[i].resp);
        }
    std::free(responses);
}

// PAM's questions and messages. The one hidden prompt PAM asks for the password gets it; any
// other question fails the conversation, so that nothing else is ever answered with it.
int Converse(int count, const pam_message** messages, pam_response** reply, void* data) {
    auto& conversation = *static_cast<TConversation*>(data);
    if (count <= 0 || count > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
    // Some modules send messages alone without room for a reply.
    if (!reply) {
        for (int i = 0; i < count; ++i)
            if (messages[i]->msg_style == PAM_ERROR_MSG)
                WriteLine("error", messages[i]->msg ? messages[i]->msg : "");
            else if (messages[i]->msg_style == PAM_TEXT_INFO)
                WriteLine("info", messages[i]->msg ? messages[i]->msg : "");
            else {
                conversation.declined = true;
                return PAM_CONV_ERR;
            }
        return PAM_SUCCESS;
    }
    *reply = nullptr;
    auto* responses =
        static_cast<pam_response*>(std::calloc(std::size_t(count), sizeof(pam_response)));
    if (!responses) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        const pam_message& message = *messages[i];
        const std::string_view text = message.msg ? message.msg : "";
        switch (message.msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            if (!conversation.answered) {
                responses[i].resp = ::strndup(conversation.password->CString(), MaxPassword);
                if (!responses[i].resp) {
                    FreeResponses(responses, count);
                    return PAM_BUF_ERR;
                }
                conversation.answered = true;
                break;
            }
            [[fallthrough]];
        case PAM_PROMPT_ECHO_ON:
            WriteLine("prompt", text);
            conversation.declined = true;
            FreeResponses(responses, count);
            return PAM_CONV_ERR;
        case PAM_ERROR_MSG:
            WriteLine("error", text);
            break;
        case PAM_TEXT_INFO:
            WriteLine("info", text);
            break;
        default:
            conversation.declined = true;
            FreeResponses(responses, count);
            return PAM_CONV_ERR;
        }
    }
    *reply = responses;
    return PAM_SUCCESS;
}

// The end of a PAM transaction, whatever path leaves it.
class TPamTransaction {
public:
    TPamTransaction(const char* user, const pam_conv& conversation) {
        m_status = ::pam_start(ServiceName, user, &conversation, &m_handle);
    }
    ~TPamTransaction() {
        if (m_handle) ::pam_end(m_handle, m_status);
    }
    TPamTransaction(const TPamTransaction&) = delete;
    TPamTransaction& operator=(const TPamTransaction&) = delete;

    bool Started() const { return m_status == PAM_SUCCESS && m_handle; }
    int Status() const { return m_status; }
    pam_handle_t* Handle() const { return m_handle; }
    int Record(int status) { return m_status = status; }
    std::string Describe(int status) const {
        const char* text = ::pam_strerror(m_handle, status);
        return text ? text : std::to_string(status);
    }

private:
    pam_handle_t* m_handle = nullptr;
    int m_status = PAM_SUCCESS;
};

int NotCheckedBecause(const std::string& reason) {
    WriteLine("error", reason);
    return NotChecked;
}

int Check(const TSecretBuffer& password, const char* user) {
    TConversation conversation{&password};
    const pam_conv conv{Converse, &conversation};
    TPamTransaction pam(user, conv);
    if (!pam.Started())
        return NotCheckedBecause("Kirjautumispalvelua \"tuikelo\" ei voi käyttää (" +
                                 pam.Describe(pam.Status()) + ").");

    const int authenticated = pam.Record(::pam_authenticate(pam.Handle(), 0));
    if (authenticated != PAM_SUCCESS) {
        if (conversation.declined)
            return NotCheckedBecause(
                "Kirjautuminen kysyy muutakin kuin salasanan, eikä sitä voi tarkistaa tässä.");
        switch (authenticated) {
        case PAM_AUTH_ERR:
        case PAM_CRED_INSUFFICIENT:
        case PAM_MAXTRIES:
        case PAM_PERM_DENIED:
            return Refused;
        case PAM_USER_UNKNOWN:
            return NotCheckedBecause(std::string("Kirjautumispalvelu ei tunne käyttäjää ") + user +
                                     ".");
        default:
            return NotCheckedBecause("Kirjautumissalasanaa ei voi tarkistaa (" +
                                     pam.Describe(authenticated) + ").");
        }
    }

    const int account = pam.Record(::pam_acct_mgmt(pam.Handle(), 0));
    switch (account) {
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
        return NotCheckedBecause("Käyttäjätiliä ei voi tarkistaa (" + pam.Describe(account) + ").");
    }
    // As a screen locker does after a successful check: refresh what the login's credentials
    // hold (tickets and the like). Its failure changes nothing about the password.
    ::pam_setcred(pam.Handle(), PAM_REFRESH_CRED);
    pam.Record(PAM_SUCCESS);
    return Accepted;
}

int Run(int argc) {
    // Nothing of this process goes to a core file, and the user's other processes cannot
    // trace it or read its memory.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A lock that stopped reading gets no answer; the write fails and the program goes on.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc > 1) return NotCheckedBecause("tuikelo-pam-check ei ota argumentteja.");
    // PAM's own texts and its modules' in the user's language where they are translated.
    std::setlocale(LC_MESSAGES, "");

    // One byte more than the longest password is read, to tell a longer one.
    std::unique_ptr<TSecretBuffer> buffer;
    try {
        buffer = std::make_unique<TSecretBuffer>(MaxPassword + 1);
    } catch (const std::bad_alloc&) {
        return NotCheckedBecause("Salasanalle ei ole muistia.");
    }
    const TSecretBuffer& password = *buffer;
    if (!buffer->ReadAll(STDIN_FILENO)) return NotCheckedBecause("Salasanaa ei voi lukea.");
    if (password.Empty() || password.Size() > MaxPassword ||
        std::memchr(password.CString(), '\0', password.Size()))
        return Refused;

    errno = 0;
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_name || !*entry->pw_name)
        return NotCheckedBecause("Käyttäjää " + std::to_string(::getuid()) + " ei löydy.");
    const std::string user = entry->pw_name;
    return Check(password, user.c_str());
}

} // namespace

int main(int argc, char**) {
    return Run(argc);
}
