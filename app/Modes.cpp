#include "app/Modes.h"

#include "lock/PasswordLock.h"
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

int RunSaver(int& argc, char** argv, const TPasswordLock& Password) {
    TApplication Application(argc, argv);
    InstallPGMessageBoxHook();
    TMayEnd MayEnd;
    if (Password.Locking())
        MayEnd = [&Password](unsigned long Window) { return Password.MayEnd(Window); };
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
    TSaverWindow Window(nullptr, TSaverPlacement::FullScreen, std::move(MayEnd));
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
