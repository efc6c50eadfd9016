#include "app/Modes.h"

#include "platform/MessageBox.h"
#include "setup/CaptionBar.h"
#include "setup/Ssetup.h"
#include "setup/aboutp.h"
#include "slideshow/Unit1.h"

int RunConfigure(int& argc, char** argv) {
    TApplication Application(argc, argv);
    InstallPGMessageBoxHook();
    SetApplicationTitle(QStringLiteral("Tuikelo"));
    // The setup dialog is the main window: closing it ends the loop. The help window stays
    // hidden until "Ohje" shows it.
    TSetup Setup;
    TForm2 Form2;
    Setup.SetHelpWindow(&Form2);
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
    TForm1 Form1;
    Form1.show();
    Application.exec();
    return 0;
}
