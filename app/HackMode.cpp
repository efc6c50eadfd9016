#include "app/Modes.h"

#include "platform/ForeignWindow.h"
#include "platform/MessageBox.h"
#include "platform/Monitors.h"
#include "platform/Signals.h"
#include "slideshow/SaverWindow.h"

#include <QLoggingCategory>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

int RunHack(int& argc, char** argv, unsigned long HostId) {
    // The toolkit would end the process with an abort on a display it cannot open.
    if (const std::string Problem = DisplayProblem(); !Problem.empty())
        return ReportStartUpError(Problem);
    // Hosts end their display programs with SIGTERM (a terminal with SIGINT): a quiet end.
    TSignalWatch Signals({SIGTERM, SIGINT});
    TApplication Application(argc, argv);
    // The host's window may vanish at any moment, taking ours with it; the toolkit's reports
    // of requests on a window already gone say nothing useful then.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.warning=false"));

    // No box of ours may come up over or under the host's window: a picture that cannot be
    // read stops the show as usual, and its text goes to the host as one line.
    SendMessagesTo([](const QString& Text) {
        const QByteArray Line = Text.toUtf8() + '\n';
        std::fwrite(Line.constData(), 1, static_cast<size_t>(Line.size()), stderr);
        std::fflush(stderr);
    });
    InstallPGMessageBoxHook();

    TForeignWindow Host(HostId);
    if (!Host.Exists()) return 0;
    // Owned here, made before the saver window so that it outlives it.
    const std::unique_ptr<QWindow> HostWindow(QWindow::fromWinId(Host.Id()));

    TSaverWindow Window(nullptr, TSaverPlacement::Embedded);
    Window.winId();
    Window.windowHandle()->setParent(HostWindow.get());
    Window.setGeometry(QRect(QPoint(0, 0), Host.Size()));
    Host.OnResized([&Window](QSize Size) { Window.setGeometry(QRect(QPoint(0, 0), Size)); });
    // Straight out of the loop: a quit would first ask every window, the host's too, to close.
    Host.OnDestroyed([] { QCoreApplication::exit(0); });
    Signals.Deliver([](int) { QCoreApplication::exit(0); });
    Window.show();
    // Over the root window the show stays beneath every other window, as the root's own
    // picture would.
    if (HostId == 0) Window.lower();
    Application.exec();
    return 0;
}
