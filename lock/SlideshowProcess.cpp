#include "lock/SlideshowProcess.h"

#include "platform/LockChannel.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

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

    delete m_process;
    m_process = new QProcess(this);
    // The program this process runs, whatever has been done to its file since.
    m_process->setProgram(QStringLiteral("/proc/self/exe"));
    m_process->setArguments({QStringLiteral("-window-id"), QString::number(m_host())});
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QString::fromLatin1(TLockChannel::EnvironmentName),
                       QString::number(Ends[1]));
    m_process->setProcessEnvironment(Environment);
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    const pid_t Lock = ::getpid();
    const int ChildEnd = Ends[1];
    m_process->setChildProcessModifier([Lock, ChildEnd] {
        // The slideshow never outlives the lock, even one killed before it could end it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != Lock) ::_exit(1);
        ::fcntl(ChildEnd, F_SETFD, 0);
        // Short of memory, the kernel ends the slideshow first, never the lock; set before the
        // program starts, so that its own start-up is covered too.
        const int Score = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
        if (Score >= 0) {
            [[maybe_unused]] const ssize_t Written = ::write(Score, "1000", 4);
            ::close(Score);
        }
    });
    connect(m_process, &QProcess::finished, this, &TSlideshowProcess::Ended);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError Error) {
        if (Error == QProcess::FailedToStart) Ended();
    });
    m_process->start();
    ::close(ChildEnd);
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
    if (!m_process || m_process->state() == QProcess::NotRunning) return;
    m_process->terminate();
    if (!m_process->waitForFinished(2000)) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}
