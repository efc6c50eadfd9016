#pragma once
// The slideshow of a locked screen, run as a process of its own that draws into a window of the
// lock (`<this program> -window-id ID`), so that nothing it reads or decodes can stop, stall or
// uncover the lock. Its boxes come to the lock over a channel and are answered there; Pause
// goes to it. When it ends in any way the lock did not ask for, it is started again, at most
// MaxRestarts times in all. It runs confined (platform/Confinement.h): whatever code comes to
// run in it cannot signal, trace or write the lock or any other process.

#include "platform/MessageBox.h"

#include <QObject>

#include <functional>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;
class TLockChannel;

class TSlideshowProcess : public QObject {
public:
    static constexpr int MaxRestarts = 3;

    // `Host` gives the id of the window to draw into at each start.
    explicit TSlideshowProcess(std::function<unsigned long()> Host, QObject* Parent = nullptr);
    ~TSlideshowProcess() override; // Stop()
    TSlideshowProcess(const TSlideshowProcess&) = delete;
    TSlideshowProcess& operator=(const TSlideshowProcess&) = delete;

    void Start();
    // Ends it (TERM, and KILL when it has not ended after a short grace) and waits for it; no
    // restart follows.
    void Stop();
    void Pause();

    // A box of the slideshow: show it, then call Answer with the answer (true for OK). An answer
    // after that slideshow has ended is dropped.
    using TAnswer = std::function<void(bool Ok)>;
    void OnBox(std::function<void(const TBoxRequest&, TAnswer)> Box) { m_box = std::move(Box); }
    // It ended without being asked to (before any restart).
    void OnEnded(std::function<void()> Ended) { m_ended = std::move(Ended); }

private:
    void Ended();
    // Reaps the process once its pidfd says it ended; true when it has.
    bool Reap();
    bool WaitEnd(int Milliseconds);

    std::function<unsigned long()> m_host;
    std::function<void(const TBoxRequest&, TAnswer)> m_box;
    std::function<void()> m_ended;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    QSocketNotifier* m_endNotifier = nullptr;
    std::unique_ptr<TLockChannel> m_channel;
    int m_starts = 0;
    unsigned m_generation = 0; // of the running slideshow, so that late answers are dropped
    bool m_stopping = false;
};
