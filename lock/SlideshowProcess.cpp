#include "lock/SlideshowProcess.h"

#include "platform/Confinement.h"
#include "platform/LockChannel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// The lock's environment as it is now (tests load code into the slideshow through it), with
// the channel's end named.
std::vector<std::string> SlideshowEnvironment(int ChildEnd) {
    const std::string Name = std::string(TLockChannel::EnvironmentName) + '=';
    std::vector<std::string> Environment;
    for (char** Entry = environ; Entry && *Entry; ++Entry)
        if (std::strncmp(*Entry, Name.c_str(), Name.size()) != 0) Environment.emplace_back(*Entry);
    Environment.push_back(Name + std::to_string(ChildEnd));
    return Environment;
}

} // namespace

TSlideshowProcess::TSlideshowProcess(std::function<unsigned long()> Host, QObject* Parent)
    : QObject(Parent), m_host(std::move(Host)) {}

TSlideshowProcess::~TSlideshowProcess() {
    Stop();
}

void TSlideshowProcess::Start() {
    if (m_stopping || m_starts > MaxRestarts) return;
    ++m_starts;
    ++m_generation;
    int Ends[2];
    if (!TLockChannel::MakePair(Ends)) return;
    m_channel = std::make_unique<TLockChannel>(Ends[0]);
    const unsigned Generation = m_generation;
    m_channel->OnBox([this, Generation](const TBoxRequest& Request) {
        TAnswer Answer = [this, Generation](bool Ok) {
            if (Generation == m_generation && m_channel) m_channel->SendAnswer(Ok);
        };
        if (m_box)
            m_box(Request, std::move(Answer));
        else
            Answer(true);
    });

    // The program this process runs, whatever has been done to its file since.
    const std::string Program = "/proc/self/exe";
    const TConfinedProcess Child =
        StartConfined(Program, {Program, "-window-id", std::to_string(m_host())},
                      SlideshowEnvironment(Ends[1]), Ends[1], Ends[0]);
    ::close(Ends[1]);
    if (Child.pid < 0) {
        QTimer::singleShot(0, this, &TSlideshowProcess::Ended);
        return;
    }
    m_pid = Child.pid;
    m_pidfd = Child.pidfd;
    m_endNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    connect(m_endNotifier, &QSocketNotifier::activated, this, [this] {
        if (Reap()) Ended();
    });
}

bool TSlideshowProcess::Reap() {
    if (m_pid < 0) return true;
    int Status = 0;
    const pid_t Got = ::waitpid(m_pid, &Status, WNOHANG);
    if (Got == 0 || (Got < 0 && errno == EINTR)) return false;
    m_pid = -1;
    delete m_endNotifier;
    m_endNotifier = nullptr;
    ::close(m_pidfd);
    m_pidfd = -1;
    return true;
}

bool TSlideshowProcess::WaitEnd(int Milliseconds) {
    pollfd End{m_pidfd, POLLIN, 0};
    ::poll(&End, 1, Milliseconds);
    return Reap();
}

void TSlideshowProcess::Ended() {
    if (m_stopping) return;
    m_channel.reset();
    ++m_generation;
    if (m_ended) m_ended();
    // Out of the process object's own signal.
    QTimer::singleShot(0, this, &TSlideshowProcess::Start);
}

void TSlideshowProcess::Pause() {
    if (m_channel) m_channel->SendPause();
}

void TSlideshowProcess::Stop() {
    if (m_stopping) return;
    m_stopping = true;
    m_channel.reset();
    if (m_pid < 0) return;
    // As the first process of a PID namespace of its own, it gets from here only KILL and the
    // signals it handles: TERM, once its handler is set.
    ::kill(m_pid, SIGTERM);
    if (!WaitEnd(2000)) {
        ::kill(m_pid, SIGKILL);
        WaitEnd(5000);
    }
}
