#include "app/Modes.h"

#include "platform/MessageBox.h"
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

int RunSaver(int& argc, char** argv) {
    TApplication Application(argc, argv);
    InstallPGMessageBoxHook();
    // The saver window is the main window; closing it ends the loop, and its destruction
    // sets the display mode back. The title stays the executable's name.
    TSaverWindow Window;
    Window.show();
    Application.exec();
    return 0;
}

int ReportStartUpError(const std::string& message) {
    const QByteArray Line = ErrorReportText(QString::fromStdString(message)).toUtf8();
    std::fprintf(stderr, "tuikelo: %s\n", Line.constData());
    return 1;
}
