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

// At most `cap` bytes of `text`, not ending inside a character.
QByteArray Capped(const QByteArray& text, qsizetype cap) {
    if (text.size() <= cap) return text;
    qsizetype end = cap;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.left(end);
}

QByteArray EncodeBox(const TBoxRequest& request) {
    QByteArray message;
    message += BoxTag;
    message += char('0' + request.kind);
    message += request.okCancel ? '2' : '1';
    message += Capped(request.caption.toUtf8(), LargestCaption);
    message += '\0';
    message += Capped(request.text.toUtf8(), LargestText);
    return message;
}

TBoxRequest DecodeBox(const QByteArray& message) {
    TBoxRequest request;
    if (message.size() < 3) return request;
    const int kind = message[1] - '0';
    if (kind == TBoxRequest::ErrorReport || kind == TBoxRequest::Warning)
        request.kind = static_cast<TBoxRequest::TKind>(kind);
    request.okCancel = message[2] == '2';
    const QByteArray rest = message.mid(3);
    const qsizetype split = rest.indexOf('\0');
    request.caption =
        QString::fromUtf8(Capped(rest.left(split < 0 ? rest.size() : split), LargestCaption));
    if (split >= 0) request.text = QString::fromUtf8(Capped(rest.mid(split + 1), LargestText));
    return request;
}

} // namespace

bool TLockChannel::MakePair(int ends[2]) {
    return ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0;
}

int TLockChannel::FromEnvironment() {
    const char* value = std::getenv(EnvironmentName);
    if (!value) return -1;
    const std::string text = value;
    ::unsetenv(EnvironmentName);
    char* end = nullptr;
    errno = 0;
    const long fd = std::strtol(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end || fd < 3 || fd > 65535) return -1;
    // Only a socket of datagrams is a lock's channel.
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return -1;
    return int(fd);
}

TLockChannel::TLockChannel(int end, QObject* parent) : QObject(parent), m_end(end) {
    if (m_end < 0) return;
    m_notifier = new QSocketNotifier(m_end, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TLockChannel::Read);
}

TLockChannel::~TLockChannel() {
    if (m_end >= 0) ::close(m_end);
}

bool TLockChannel::Send(const QByteArray& message, bool wait) {
    if (m_end < 0) return false;
    const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
    for (;;) {
        const ssize_t sent = ::send(m_end, message.constData(), size_t(message.size()), flags);
        if (sent >= 0 || errno != EINTR) return sent == message.size();
    }
}

void TLockChannel::SendAnswer(bool ok) {
    Send(QByteArray(1, AnswerTag) + (ok ? '1' : '0'), false);
    // The next box may come.
    if (m_boxPending && m_end >= 0) {
        m_boxPending = false;
        m_notifier->setEnabled(true);
    }
}

void TLockChannel::SendPause() {
    Send(QByteArray(1, PauseTag), false);
}

bool TLockChannel::Ask(const TBoxRequest& request) {
    m_answer = -1;
    if (!Send(EncodeBox(request), true)) return false;
    // Left when the answer comes, the channel closes or the application ends.
    QEventLoop wait;
    QEventLoop* outer = std::exchange(m_waiting, &wait);
    wait.exec();
    m_waiting = outer;
    return m_answer == 1;
}

void TLockChannel::Read() {
    for (;;) {
        QByteArray buffer(LargestMessage, Qt::Uninitialized);
        const ssize_t got = ::recv(m_end, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (got <= 0) {
            Close();
            return;
        }
        buffer.truncate(got);
        switch (buffer[0]) {
        case AnswerTag:
            m_answer = buffer.size() > 1 && buffer[1] == '1' ? 1 : 0;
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
                const TBoxRequest request = DecodeBox(buffer);
                m_boxPending = true;
                m_notifier->setEnabled(false);
                QTimer::singleShot(0, this, [this, request] {
                    if (m_box) m_box(request);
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
