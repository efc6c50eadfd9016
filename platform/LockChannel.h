#pragma once
// The channel between a lock and the slideshow it runs in a process of its own: one end of a
// socket pair of datagrams each. The slideshow sends every box it would show and waits for the
// answer; the lock shows the box above its cover and sends the answer, and passes the Pause key
// on. The lock holds one box at a time and reads its texts up to a cap (LockChannel.cpp). Either
// side sees the other's end as the channel closing.

#include "platform/MessageBox.h"

#include <QObject>

#include <functional>

class QEventLoop;
class QSocketNotifier;

class TLockChannel : public QObject {
public:
    // The environment variable that names the slideshow's end in the process the lock starts.
    static constexpr char EnvironmentName[] = "TUIKELO_LOCK_CHANNEL";

    // A new pair: ends[0] for the lock, ends[1] for the slideshow; both close on exec. False
    // when the system refuses.
    static bool MakePair(int Ends[2]);

    // The end the environment names (the variable is then removed); -1 when there is none.
    static int FromEnvironment();

    // Owns `End`.
    explicit TLockChannel(int End, QObject* Parent = nullptr);
    ~TLockChannel() override;
    TLockChannel(const TLockChannel&) = delete;
    TLockChannel& operator=(const TLockChannel&) = delete;

    // The slideshow's side: sends the box and waits for its answer, the events of this thread
    // handled meanwhile. False (as Cancel) when the channel closes first.
    bool Ask(const TBoxRequest& Request);

    // The lock's side. Never blocks: what a slideshow does not read is lost with it. A box is
    // read only once the one before it is answered.
    void SendAnswer(bool Ok);
    void SendPause();

    // Called from the event loop, never inside another of these: a box asked for (the lock's
    // side), the Pause key (the slideshow's side), and the other end gone.
    void OnBox(std::function<void(const TBoxRequest&)> Box) { m_box = std::move(Box); }
    void OnPause(std::function<void()> Pause) { m_pause = std::move(Pause); }
    void OnClosed(std::function<void()> Closed) { m_closed = std::move(Closed); }

    bool Closed() const { return m_end < 0; }

private:
    void Read();
    void Close();
    bool Send(const QByteArray& Message, bool Wait);

    int m_end = -1;
    QSocketNotifier* m_notifier = nullptr;
    std::function<void(const TBoxRequest&)> m_box;
    std::function<void()> m_pause;
    std::function<void()> m_closed;
    // The answer to the box asked last, once it came, and the wait for it.
    int m_answer = -1;
    // A box was read and not yet answered (the lock's side).
    bool m_boxPending = false;
    QEventLoop* m_waiting = nullptr;
};
