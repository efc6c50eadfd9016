#pragma once
// Each mode's own code. main() decides the mode, takes the instance guard (all but the
// password change and the hack) and calls exactly one of these; each returns the process exit
// code.

#include <string>

class TPasswordLock;

// The password change and the preview take the upper-cased second argument: the id of the
// window the change dialog belongs to, or of the host window the preview draws into.
int RunChangePassword(int& Argc, char** Argv, const std::string& SecondArgument);
int RunPreview(int& Argc, char** Argv, const std::string& SecondArgument); // the logo
int RunConfigure(int& Argc, char** Argv); // the setup dialog and the hidden help window
// The saver window as the main window, a real run; locked when `Password` says so.
int RunSaver(int& Argc, char** Argv, const TPasswordLock& Password);
// The slideshow drawn into another program's window (0: the root window) until that window
// is gone or TERM, INT or HUP comes; no instance lock, input, grab or display-size change.
// A display that cannot be opened is reported as a start-up error.
int RunHack(int& Argc, char** Argv, unsigned long HostId);

// An error before any window exists: one line on stderr, "tuikelo: " and the message with the
// error report's full-stop rule. Returns the exit code for it, 1.
int ReportStartUpError(const std::string& Message);
