/*
 * Carries signals into the event loop through a non-blocking pipe. Note runs as the signal handler
 * and writes one byte; the notifier then wakes Read, which empties the pipe and reports only the
 * last number. The pipe stays open for the process, while the constructor and destructor swap the
 * handlers.
 */
#include "platform/Signals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> EndSignals{SIGTERM, SIGINT, SIGHUP};

// One pipe per process: a handler may only touch what is safe in a signal.
int PipeEnds[2] = {-1, -1};
std::array<struct sigaction, EndSignals.size()> Earlier;

void Note(int Signal) {
    // The write may change errno under the code that was interrupted.
    const int Saved = errno;
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    // A full pipe already holds a wake-up; losing this one changes nothing.
    [[maybe_unused]] const ssize_t N = ::write(PipeEnds[1], &Byte, 1);
    errno = Saved;
}

} // namespace

TEndSignals::TEndSignals(std::function<void(int)> OnSignal, QObject* Parent)
    : QObject(Parent), m_onSignal(std::move(OnSignal)) {
    // A later object reuses the pipe. If making it fails, m_notifier stays null and the destructor
    // has no handlers to restore.
    if (PipeEnds[0] < 0 && ::pipe2(PipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(PipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TEndSignals::Read);
    struct sigaction Action = {};
    Action.sa_handler = Note;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < EndSignals.size(); ++i)
        sigaction(EndSignals[i], &Action, &Earlier[i]);
}

TEndSignals::~TEndSignals() {
    if (!m_notifier) return;
    for (std::size_t i = 0; i < EndSignals.size(); ++i)
        sigaction(EndSignals[i], &Earlier[i], nullptr);
}

void TEndSignals::Read() {
    unsigned char Byte = 0;
    int Last = 0;
    while (::read(PipeEnds[0], &Byte, 1) == 1) Last = Byte;
    if (Last != 0 && m_onSignal) m_onSignal(Last);
}
