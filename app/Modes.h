#pragma once
// Each mode's own code. main() decides the mode, takes the instance guard (all but the
// password change) and calls exactly one of these; each returns the process exit code.

int RunChangePassword(int& argc, char** argv); // the password provider's change dialog
int RunPreview(int& argc, char** argv);        // the logo in the host window SecondArgument names
int RunConfigure(int& argc, char** argv);      // the setup dialog and the hidden help window
int RunSaver(int& argc, char** argv);          // the saver window as the main window
// The slideshow drawn into another program's window (0: the root window) until that window
// is gone or SIGTERM or SIGINT comes; no instance lock, input, grab or display-size change.
int RunHack(int& argc, char** argv, unsigned long HostId);
