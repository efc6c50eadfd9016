#include "lock/LockPrompt.h"

#include "platform/WindowWatch.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// A prompt lost is started again after this pause, so that one that cannot come up at all (or
// a client that takes it away again and again) costs the lock little.
constexpr int RestartPauseMs = 100;

} // namespace

TLockPrompt::TLockPrompt(std::function<unsigned long()> Cover, QObject* Parent)
    : QObject(Parent), m_cover(std::move(Cover)) {}

TLockPrompt::~TLockPrompt() {
    m_wanted = false;
    m_watch.reset();
    End();
}

void TLockPrompt::Show(const TPromptState& State) {
    m_state = State;
    if (!m_wanted) {
        m_wanted = true;
        Start();
        return;
    }
    if (m_process) {
        const std::string Line = EncodePromptState(m_state);
        m_process->write(Line.data(), qint64(Line.size()));
    }
}

void TLockPrompt::Hide() {
    m_wanted = false;
    End();
}

void TLockPrompt::Start() {
    if (!m_wanted || m_process) return;
    m_process = new QProcess(this);
    // The program this process runs, whatever has been done to its file since.
    m_process->setProgram(QStringLiteral("/proc/self/exe"));
    m_process->setArguments({QStringLiteral("-lock-prompt"), QString::number(m_cover())});
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->setStandardErrorFile(QString()); // dropped
    const pid_t Lock = ::getpid();
    m_process->setChildProcessModifier([Lock] {
        // The prompt never outlives the lock.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Lock) ::_exit(1);
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, &TLockPrompt::ReadOutput);
    connect(m_process, &QProcess::finished, this, &TLockPrompt::Lost);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) Lost();
    });
    m_process->start();
    const std::string Line = EncodePromptState(m_state);
    m_process->write(Line.data(), qint64(Line.size()));
}

void TLockPrompt::End() {
    // The watch may be the one reporting now: it goes once its report is over.
    if (m_watch) {
        TWindowWatch* Watch = m_watch.release();
        QTimer::singleShot(0, this, [Watch] { delete Watch; });
    }
    if (!m_process) return;
    QProcess* Process = m_process;
    m_process = nullptr;
    Process->disconnect(this);
    if (Process->state() != QProcess::NotRunning) {
        Process->kill();
        Process->waitForFinished(2000);
    }
    Process->deleteLater();
}

void TLockPrompt::ReadOutput() {
    while (m_process && m_process->canReadLine()) {
        const QByteArray Line = m_process->readLine(256).trimmed();
        if (!Line.startsWith("window ")) continue;
        bool Ok = false;
        const unsigned long WindowId = Line.mid(7).toULong(&Ok);
        if (!Ok || WindowId == 0) continue;
        m_watch = std::make_unique<TWindowWatch>(WindowId, m_cover(), [this] { Lost(); });
    }
}

void TLockPrompt::Lost() {
    End();
    if (!m_wanted || m_restartDue) return;
    m_restartDue = true;
    QTimer::singleShot(RestartPauseMs, this, [this] {
        m_restartDue = false;
        Start();
    });
}
