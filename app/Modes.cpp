#include "app/Modes.h"

#include "lock/LockWindow.h"
#include "lock/PasswordLock.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "setup/CaptionBar.h"
#include "setup/HelpWindow.h"
#include "setup/SetupDialog.h"
#include "slideshow/SaverWindow.h"

#include <cstdio>
#include <memory>

int RunConfigure(int& Argc, char** Argv) {
    TApplication Application(Argc, Argv);
    SetApplicationTitle(QStringLiteral("Tuikelo"));
    // The setup dialog is the main window: closing it ends the loop. The help window stays
    // hidden until "Ohje" shows it.
    TSetupDialog Setup;
    THelpWindow Help;
    Setup.SetHelpWindow(&Help);
    CenterOnScreen(&Setup);
    Setup.show();
    Application.exec();
    return 0;
}

namespace {

// Runs the main window that Make makes until it closes. TERM, INT and HUP close it the usual
// way, so that the display size is set back, also while a box of its creation is up.
template <class TMake> int RunMainWindow(int& Argc, char** Argv, TMake Make) {
    TApplication Application(Argc, Argv);
    QWidget* Shown = nullptr;
    bool Ending = false;
    const TEndSignals Signals([&](int) {
        Ending = true;
        if (Shown) Shown->close();
        QCoreApplication::exit(0);
    });
    const auto Window = Make();
    Shown = Window.get();
    if (Ending) return 0;
    Window->show();
    Application.exec();
    return 0;
}

} // namespace

int RunSaver(int& Argc, char** Argv, const TPasswordLock& Password) {
    // With a password the lock runs here and the slideshow in a process of its own, drawing
    // into the lock's window, so that nothing a picture or a list does can stop or uncover the
    // lock.
    if (Password.Locking())
        return RunMainWindow(Argc, Argv,
                             [&Password] { return std::make_unique<TLockWindow>(Password); });
    // The saver window is the main window; closing it ends the loop, and its destruction sets
    // the display mode back. The title stays the executable's name.
    return RunMainWindow(Argc, Argv, [] {
        return std::make_unique<TSaverWindow>(nullptr, TSaverPlacement::FullScreen);
    });
}

int ReportStartUpError(const std::string& Message) {
    const QByteArray Line = ErrorReportText(QString::fromStdString(Message)).toUtf8();
    std::fprintf(stderr, "tuikelo: %s\n", Line.constData());
    return 1;
}
