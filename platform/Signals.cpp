#include "platform/Signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

TSignalWatch::TSignalWatch(std::initializer_list<int> watched) {
    sigset_t set;
    sigemptyset(&set);
    for (int number : watched) sigaddset(&set, number);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without the descriptor the signals keep their default action.
    if (m_fd < 0) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TSignalWatch::~TSignalWatch() {
    m_notifier.reset();
    if (m_fd >= 0) close(m_fd);
}

void TSignalWatch::Deliver(std::function<void(int)> handler) {
    if (m_fd < 0) return;
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Read(); });
    Read();
}

void TSignalWatch::Read() {
    signalfd_siginfo info;
    while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        if (m_handler) m_handler(static_cast<int>(info.ssi_signo));
}
