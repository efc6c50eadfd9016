#include "lock/LoginPasswordCheck.h"

#include "platform/Module.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// What is kept of the helper's output: its lines are short, and a module that talks without
// end must not fill the lock's memory. The rest is read and dropped, so the helper never
// waits on a full pipe.
constexpr std::size_t MaxOutput = 16 * 1024;

void CloseFd(int& Fd) {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
}

// The helper's lines "info <text>", "error <text>" and "prompt <text>", their texts in order.
std::vector<std::string> HelperTexts(const std::string& Output, bool& HasError) {
    std::vector<std::string> Texts;
    std::size_t Start = 0;
    while (Start < Output.size()) {
        std::size_t End = Output.find('\n', Start);
        if (End == std::string::npos) End = Output.size(); // a cut last line counts as well
        const std::string_view Line(Output.data() + Start, End - Start);
        Start = End + 1;
        for (const std::string_view Kind : {"info ", "error ", "prompt "})
            if (Line.starts_with(Kind)) {
                Texts.emplace_back(Line.substr(Kind.size()));
                if (Kind == "error ") HasError = true;
            }
    }
    return Texts;
}

} // namespace

std::string LoginHelperPath() {
    return ModuleDirectory() + "/tuikelo-pam-check";
}

TLoginPasswordCheck::TLoginPasswordCheck(std::string HelperPath)
    : m_helperPath(std::move(HelperPath)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(TimeoutMs);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (m_pid <= 0) return;
        m_timedOut = true;
        ::kill(m_pid, SIGKILL); // its end comes as any other
    });
}

TLoginPasswordCheck::~TLoginPasswordCheck() {
    EndHelper();
}

void TLoginPasswordCheck::Start(std::string_view Password, std::function<void(TCheckResult)> Done) {
    if (Running()) {
        // The one under way goes on; this one is answered at once.
        QTimer::singleShot(0, this, [Done = std::move(Done)] {
            Done({TCheckOutcome::Unavailable, {"Edellinen tarkistus on vielä kesken."}});
        });
        return;
    }
    m_done = std::move(Done);
    m_received.clear();
    m_timedOut = false;
    if (Password.size() > MaxPassword) {
        ReportLater({TCheckOutcome::Refused, {}});
        return;
    }

    // The password goes over a socket rather than a pipe: a helper that has already ended
    // then makes the write fail instead of sending SIGPIPE to the lock.
    int Input[2], Output[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Input) != 0) {
        ReportLater({TCheckOutcome::Unavailable,
                     {"Kirjautumissalasanan tarkistinta ei voi käynnistää (" +
                      std::string(std::strerror(errno)) + ")."}});
        return;
    }
    if (::pipe2(Output, O_CLOEXEC) != 0) {
        const int Error = errno;
        ::close(Input[0]);
        ::close(Input[1]);
        ReportLater({TCheckOutcome::Unavailable,
                     {"Kirjautumissalasanan tarkistinta ei voi käynnistää (" +
                      std::string(std::strerror(Error)) + ")."}});
        return;
    }

    // The helper gets the password on 0, answers on 1, keeps the lock's 2 for what PAM's
    // modules print, and nothing else of the lock: no descriptor, no ignored or blocked
    // signal. Its environment is the lock's.
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Input[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&Actions, Output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&Actions, STDERR_FILENO + 1);
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Signals;
    sigemptyset(&Signals);
    posix_spawnattr_setsigmask(&Attributes, &Signals);
    sigfillset(&Signals);
    posix_spawnattr_setsigdefault(&Attributes, &Signals);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string Program = m_helperPath;
    char* Arguments[] = {Program.data(), nullptr};
    const int Spawned =
        ::posix_spawn(&m_pid, Program.c_str(), &Actions, &Attributes, Arguments, environ);
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Input[1]);
    ::close(Output[1]);
    if (Spawned != 0) {
        m_pid = -1;
        ::close(Input[0]);
        ::close(Output[0]);
        ReportLater({TCheckOutcome::Unavailable,
                     {"Kirjautumissalasanan tarkistinta ei voi käynnistää (" + m_helperPath + ": " +
                      std::strerror(Spawned) + ")."}});
        return;
    }

    // Straight from the caller's bytes into the socket, whose buffer takes them whole: no copy
    // of the lock's to wipe. A helper that ended already makes this fail; its end tells why.
    std::string_view Left = Password;
    while (!Left.empty()) {
        const ssize_t Sent =
            ::send(Input[0], Left.data(), Left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (Sent < 0 && errno == EINTR) continue;
        if (Sent <= 0) break;
        Left.remove_prefix(std::size_t(Sent));
    }
    ::close(Input[0]); // the end of the password

    m_output = Output[0];
    ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
    m_outputNotifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &TLoginPasswordCheck::ReadOutput);
    // Its end is watched on a pidfd where the kernel has them; elsewhere the end of its output
    // stands for it.
    m_exit = int(::syscall(SYS_pidfd_open, m_pid, 0));
    if (m_exit >= 0) {
        ::fcntl(m_exit, F_SETFD, FD_CLOEXEC);
        m_exitNotifier = new QSocketNotifier(m_exit, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this,
                &TLoginPasswordCheck::HelperExited);
    }
    m_timeout.start();
}

void TLoginPasswordCheck::ReadOutput() {
    char Chunk[4096];
    while (m_output >= 0) {
        const ssize_t Got = ::read(m_output, Chunk, sizeof Chunk);
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0) return; // EAGAIN: more later
        if (Got == 0) {
            // Its output is closed, its end comes next. Without a pidfd, wait for it here:
            // a helper that closed its output is ending.
            m_outputNotifier->setEnabled(false);
            m_outputNotifier->deleteLater();
            m_outputNotifier = nullptr;
            CloseFd(m_output);
            if (m_exit < 0) {
                int Status = 0;
                pid_t Reaped;
                do Reaped = ::waitpid(m_pid, &Status, 0);
                while (Reaped < 0 && errno == EINTR);
                Finish(Reaped == m_pid ? std::optional<int>(Status) : std::nullopt);
            }
            return;
        }
        const std::size_t Room = MaxOutput - std::min(MaxOutput, m_received.size());
        m_received.append(Chunk, std::min(Room, std::size_t(Got)));
    }
}

void TLoginPasswordCheck::HelperExited() {
    int Status = 0;
    pid_t Reaped;
    do Reaped = ::waitpid(m_pid, &Status, WNOHANG);
    while (Reaped < 0 && errno == EINTR);
    if (Reaped == 0) return; // not yet
    // What it wrote before it ended is in the pipe; take it (a process it left behind may
    // hold the pipe open, so its end of file is not awaited).
    ReadOutput();
    Finish(Reaped == m_pid ? std::optional<int>(Status) : std::nullopt);
}

void TLoginPasswordCheck::Finish(std::optional<int> Ended) {
    m_pid = -1;
    m_timeout.stop();
    if (m_outputNotifier) {
        m_outputNotifier->setEnabled(false);
        m_outputNotifier->deleteLater();
        m_outputNotifier = nullptr;
    }
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        m_exitNotifier->deleteLater();
        m_exitNotifier = nullptr;
    }
    CloseFd(m_output);
    CloseFd(m_exit);

    TCheckResult Result;
    bool HasError = false;
    Result.messages = HelperTexts(m_received, HasError);
    m_received.clear();
    // Only the exit code the helper ended with says yes; an end that cannot be read (a process
    // that ignores SIGCHLD has its children reaped by the kernel) says nothing.
    if (!Ended) {
        Result.outcome = TCheckOutcome::Unavailable;
        Result.messages.push_back("Kirjautumissalasanan tarkistimen vastausta ei saatu.");
        Report(std::move(Result));
        return;
    }
    const int Status = *Ended;
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0) {
        Result.outcome = TCheckOutcome::Accepted;
    } else if (WIFEXITED(Status) && WEXITSTATUS(Status) == 1) {
        Result.outcome = TCheckOutcome::Refused;
    } else {
        Result.outcome = TCheckOutcome::Unavailable;
        if (WIFEXITED(Status) && WEXITSTATUS(Status) == 2) {
            if (!HasError) Result.messages.push_back("Kirjautumissalasanaa ei voi tarkistaa.");
        } else if (m_timedOut) {
            Result.messages.push_back("Kirjautumissalasanan tarkistin ei vastannut " +
                                      std::to_string(TimeoutMs / 1000) + " sekunnissa.");
        } else if (WIFSIGNALED(Status)) {
            Result.messages.push_back("Kirjautumissalasanan tarkistin keskeytyi (signaali " +
                                      std::to_string(WTERMSIG(Status)) + ").");
        } else {
            Result.messages.push_back("Kirjautumissalasanan tarkistin päättyi odottamatta "
                                      "(koodi " +
                                      std::to_string(WEXITSTATUS(Status)) + ").");
        }
    }
    Report(std::move(Result));
}

void TLoginPasswordCheck::ReportLater(TCheckResult Result) {
    QTimer::singleShot(0, this,
                       [this, Result = std::move(Result)]() mutable { Report(std::move(Result)); });
}

void TLoginPasswordCheck::Report(TCheckResult Result) {
    // Taken out first: the callback may start the next check or destroy this one.
    auto Done = std::move(m_done);
    m_done = nullptr;
    if (Done) Done(std::move(Result));
}

void TLoginPasswordCheck::EndHelper() {
    m_timeout.stop();
    delete m_outputNotifier;
    m_outputNotifier = nullptr;
    delete m_exitNotifier;
    m_exitNotifier = nullptr;
    CloseFd(m_output);
    CloseFd(m_exit);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_done = nullptr;
}
