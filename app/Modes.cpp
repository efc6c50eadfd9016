#include "app/Modes.h"

#include "lock/LockWindow.h"
#include "lock/PasswordLock.h"
#include "PGMessageBoxHook.h"
#include "platform/MessageBox.h"
#include "platform/Signals.h"
#include "setup/CaptionBar.h"
#include "setup/HelpWindow.h"
#include "setup/SetupDialog.h"
#include "slideshow/SaverWindow.h"

#include <cstdio>

int RunConfigure(int& argc, char** argv) {
    TApplication Application(argc, argv);
    InstallPGMessageBoxHook();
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

// With a password the lock runs here and the slideshow in a process of its own, drawing into
// the lock's window, so that nothing a picture or a list does can stop or uncover the lock.
int RunLock(int& argc, char** argv, const TPasswordLock& Password) {
    TApplication Application(argc, argv);
    TLockWindow* Lock = nullptr;
    bool Ending = false;
    // TERM, INT and HUP end the lock the usual way: the slideshow ended, the display size set
    // back.
    const TEndSignals Signals([&](int) {
        Ending = true;
        if (Lock) Lock->close();
        QCoreApplication::exit(0);
    });
    TLockWindow Window(Password);
    Lock = &Window;
    if (!Ending) Application.exec();
    return 0;
}

} // namespace

int RunSaver(int& argc, char** argv, const TPasswordLock& Password) {
    if (Password.Locking()) return RunLock(argc, argv, Password);
    TApplication Application(argc, argv);
    InstallPGMessageBoxHook();
    // TERM, INT and HUP end the run the usual way, so the display size is set back; also
    // while a box of the window's creation is up.
    TSaverWindow* Saver = nullptr;
    bool Ending = false;
    const TEndSignals Signals([&](int) {
        Ending = true;
        if (Saver) Saver->close();
        QCoreApplication::exit(0);
    });
    // The saver window is the main window; closing it ends the loop, and its destruction
    // sets the display mode back. The title stays the executable's name.
    TSaverWindow Window(nullptr, TSaverPlacement::FullScreen);
    Saver = &Window;
    if (Ending) return 0;
    Window.show();
    Application.exec();
    return 0;
}

int ReportStartUpError(const std::string& message) {
    const QByteArray Line = ErrorReportText(QString::fromStdString(message)).toUtf8();
    std::fprintf(stderr, "tuikelo: %s\n", Line.constData());
    return 1;
}
