#pragma once
// The folder of ours under $XDG_STATE_HOME, where the program keeps what is its own between
// runs, apart from the user's settings: the per-user instance lock when there is no runtime
// folder, the folders the open dialogs were last left in.

#include <string>

// $HOME, else the password database's home folder of this user, else "".
std::string HomeDirectory();

// $XDG_STATE_HOME/tuikelo/, or ~/.local/state/tuikelo/ when that is unset, empty or not an
// absolute path; "/" always appended.
std::string StateDirectory();

// StateDirectory(), made when missing (mode 0700, missing parents too), when it is a folder
// of this user that nobody else may enter (no group or other permission bits); "" otherwise.
// Nothing of another user's can then be planted in it.
std::string PrivateStateDirectory();
