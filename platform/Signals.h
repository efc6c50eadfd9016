#pragma once
// Signals handled in the event loop instead of by a handler: the signals are blocked and read
// from a signalfd. Make the watch before any thread starts (the toolkit's application object
// starts some), so that every thread of the process keeps them blocked.

#include <functional>
#include <initializer_list>
#include <memory>

class QSocketNotifier;

class TSignalWatch {
public:
    explicit TSignalWatch(std::initializer_list<int> watched);
    ~TSignalWatch();
    TSignalWatch(const TSignalWatch&) = delete;
    TSignalWatch& operator=(const TSignalWatch&) = delete;

    // From now on each signal that arrives calls `handler` from the event loop (needs the
    // application object). Signals that came before are handled at once.
    void Deliver(std::function<void(int)> handler);

private:
    void Read();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void(int)> m_handler;
};
