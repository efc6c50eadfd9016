#pragma once
// Each mode's own code. main() decides the mode, takes the instance guard (all but the
// password change) and calls exactly one of these; each returns the process exit code.

class TPasswordLock;

int RunChangePassword(int& argc, char** argv); // the password provider's change dialog
int RunPreview(int& argc, char** argv);        // the logo in the host window SecondArgument names
int RunConfigure(int& argc, char** argv);      // the setup dialog and the hidden help window
// The saver window as the main window, locked when `password` says so.
int RunSaver(int& argc, char** argv, const TPasswordLock& password);
