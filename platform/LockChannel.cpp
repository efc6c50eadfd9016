#include "platform/LockChannel.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

// Datagrams: one box, answer or Pause each. A box carries its kind, its buttons, the caption
// and the text, the caption cut at 256 bytes and the text at 4,096 (at the last whole
// character), whichever side sends it; the lock reads no more than such a box, and whatever
// is beyond is lost.
constexpr char BoxTag = 'B', AnswerTag = 'A', PauseTag = 'P';
constexpr qsizetype LargestCaption = 256, LargestText = 4096;
constexpr qsizetype LargestMessage = 3 + LargestCaption + 1 + LargestText;

// At most `Cap` bytes of `text`, not ending inside a character.
QByteArray Capped(const QByteArray& Text, qsizetype Cap) {
    if (Text.size() <= Cap) return Text;
    qsizetype End = Cap;
    while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) --End;
    return Text.left(End);
}

QByteArray EncodeBox(const TBoxRequest& Request) {
    QByteArray Message;
    Message += BoxTag;
    Message += char('0' + Request.kind);
    Message += Request.okCancel ? '2' : '1';
    Message += Capped(Request.caption.toUtf8(), LargestCaption);
    Message += '\0';
    Message += Capped(Request.text.toUtf8(), LargestText);
    return Message;
}

TBoxRequest DecodeBox(const QByteArray& Message) {
    TBoxRequest Request;
    if (Message.size() < 3) return Request;
    const int Kind = Message[1] - '0';
    if (Kind == TBoxRequest::ErrorReport || Kind == TBoxRequest::Warning)
        Request.kind = static_cast<TBoxRequest::TKind>(Kind);
    Request.okCancel = Message[2] == '2';
    const QByteArray Rest = Message.mid(3);
    const qsizetype Split = Rest.indexOf('\0');
    Request.caption =
        QString::fromUtf8(Capped(Rest.left(Split < 0 ? Rest.size() : Split), LargestCaption));
    if (Split >= 0) Request.text = QString::fromUtf8(Capped(Rest.mid(Split + 1), LargestText));
    return Request;
}

} // namespace

bool TLockChannel::MakePair(int Ends[2]) {
    return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Ends) == 0;
}

int TLockChannel::FromEnvironment() {
    const char* Value = std::getenv(EnvironmentName);
    if (!Value) return -1;
    const std::string Text = Value;
    ::unsetenv(EnvironmentName);
    char* End = nullptr;
    errno = 0;
    const long Fd = std::strtol(Text.c_str(), &End, 10);
    if (errno || End == Text.c_str() || *End || Fd < 3 || Fd > 65535) return -1;
    // Only a socket of datagrams is a lock's channel.
    int Type = 0;
    socklen_t Length = sizeof Type;
    if (::getsockopt(int(Fd), SOL_SOCKET, SO_TYPE, &Type, &Length) != 0 || Type != SOCK_SEQPACKET)
        return -1;
    return int(Fd);
}

TLockChannel::TLockChannel(int End, QObject* Parent) : QObject(Parent), m_end(End) {
    if (m_end < 0) return;
    m_notifier = new QSocketNotifier(m_end, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TLockChannel::Read);
}

TLockChannel::~TLockChannel() {
    if (m_end >= 0) ::close(m_end);
}

bool TLockChannel::Send(const QByteArray& Message, bool Wait) {
    if (m_end < 0) return false;
    const int Flags = MSG_NOSIGNAL | (Wait ? 0 : MSG_DONTWAIT);
    for (;;) {
        const ssize_t Sent = ::send(m_end, Message.constData(), size_t(Message.size()), Flags);
        if (Sent >= 0 || errno != EINTR) return Sent == Message.size();
    }
}

void TLockChannel::SendAnswer(bool Ok) {
    Send(QByteArray(1, AnswerTag) + (Ok ? '1' : '0'), false);
    // The next box may come.
    if (m_boxPending && m_end >= 0) {
        m_boxPending = false;
        m_notifier->setEnabled(true);
    }
}

void TLockChannel::SendPause() {
    Send(QByteArray(1, PauseTag), false);
}

bool TLockChannel::Ask(const TBoxRequest& Request) {
    m_answer = -1;
    if (!Send(EncodeBox(Request), true)) return false;
    // Left when the answer comes, the channel closes or the application ends.
    QEventLoop Wait;
    QEventLoop* Outer = std::exchange(m_waiting, &Wait);
    Wait.exec();
    m_waiting = Outer;
    return m_answer == 1;
}

void TLockChannel::Read() {
    for (;;) {
        QByteArray Buffer(LargestMessage, Qt::Uninitialized);
        const ssize_t Got = ::recv(m_end, Buffer.data(), size_t(Buffer.size()), MSG_DONTWAIT);
        if (Got < 0 && errno == EINTR) continue;
        if (Got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (Got <= 0) {
            Close();
            return;
        }
        Buffer.truncate(Got);
        switch (Buffer[0]) {
        case AnswerTag:
            m_answer = Buffer.size() > 1 && Buffer[1] == '1' ? 1 : 0;
            if (m_waiting) m_waiting->quit();
            break;
        case PauseTag:
            if (m_pause)
                QTimer::singleShot(0, this, [this] {
                    if (m_pause) m_pause();
                });
            break;
        case BoxTag:
            if (m_box) {
                // One box at a time: nothing more is read until it is answered, so that a
                // slideshow that sends box after box waits in its send.
                const TBoxRequest Request = DecodeBox(Buffer);
                m_boxPending = true;
                m_notifier->setEnabled(false);
                QTimer::singleShot(0, this, [this, Request] {
                    if (m_box) m_box(Request);
                });
                return;
            }
            break;
        default:
            break;
        }
    }
}

void TLockChannel::Close() {
    if (m_end < 0) return;
    m_notifier->setEnabled(false);
    ::close(m_end);
    m_end = -1;
    if (m_waiting) m_waiting->quit();
    if (m_closed)
        QTimer::singleShot(0, this, [this] {
            if (m_closed) m_closed();
        });
}
