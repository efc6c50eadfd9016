#include "app/Modes.h"

#include "platform/ForeignWindow.h"
#include "platform/LockChannel.h"
#include "platform/MessageBox.h"
#include "platform/Monitors.h"
#include "platform/Signals.h"
#include "slideshow/SaverWindow.h"

#include <QLoggingCategory>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>

int RunHack(int& Argc, char** Argv, unsigned long HostId) {
    // Started by a lock: its channel, to be taken before anything else can see it.
    const int LockEnd = TLockChannel::FromEnvironment();
    // The toolkit would end the process with an abort on a display it cannot open.
    if (const std::string Problem = DisplayProblem(); !Problem.empty())
        return ReportStartUpError(Problem);
    TApplication Application(Argc, Argv);
    // Hosts end their display programs with SIGTERM (a terminal with SIGINT): a quiet end.
    bool Ending = false;
    const auto End = [&Ending] {
        Ending = true;
        QCoreApplication::exit(0);
    };
    const TEndSignals Signals([&End](int) { End(); });
    // The host's window may vanish at any moment, taking ours with it; the toolkit's reports
    // of requests on a window already gone say nothing useful then.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.warning=false"));

    TSaverWindow* Shown = nullptr;
    std::unique_ptr<TLockChannel> Lock;
    if (LockEnd >= 0) {
        // The lock shows our boxes above its cover and answers them; Pause comes from it, since
        // the input is its own; without the lock there is nothing left to show.
        Lock = std::make_unique<TLockChannel>(LockEnd);
        SendMessagesTo([&Lock](const TBoxRequest& Request) { return Lock->Ask(Request); });
        Lock->OnPause([&Shown] {
            if (Shown) Shown->EndOrPauseOnKey(Qt::Key_Pause);
        });
        Lock->OnClosed(End);
    } else {
        // No box of ours may come up over or under the host's window: a picture that cannot
        // be read stops the show as usual, and its text goes to the host as one line, the
        // box's lines joined with a space.
        SendMessagesTo([](const TBoxRequest& Request) {
            QString Text = Request.text;
            Text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
            Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            const QByteArray Line = Text.toUtf8() + '\n';
            std::fwrite(Line.constData(), 1, static_cast<size_t>(Line.size()), stderr);
            std::fflush(stderr);
            return true;
        });
    }

    TForeignWindow Host(HostId);
    if (!Host.Exists()) return 0;
    // Owned here, made before the saver window so that it outlives it.
    const std::unique_ptr<QWindow> HostWindow(QWindow::fromWinId(Host.Id()));

    TSaverWindow Window(nullptr, TSaverPlacement::Embedded);
    if (Ending) return 0;
    Shown = &Window;
    Window.winId();
    Window.windowHandle()->setParent(HostWindow.get());
    Window.setGeometry(QRect(QPoint(0, 0), Host.Size()));
    Host.OnResized([&Window](QSize Size) { Window.setGeometry(QRect(QPoint(0, 0), Size)); });
    // Straight out of the loop: a quit would first ask every window, the host's too, to close.
    Host.OnDestroyed(End);
    Window.show();
    // Over the root window the show stays beneath every other window, as the root's own
    // picture would.
    if (HostId == 0) Window.lower();
    Application.exec();
    Shown = nullptr;
    return 0;
}
