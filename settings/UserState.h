#pragma once
// What the program keeps for itself between runs, apart from the user's settings: a folder of
// ours under $XDG_STATE_HOME (the per-user instance lock when there is no runtime folder, the
// folders the open dialogs were last left in).

#include <string>
#include <string_view>

// $XDG_STATE_HOME/tuikelo/, or ~/.local/state/tuikelo/ when that is unset, empty or not an
// absolute path; "/" always appended.
std::string StateDirectory();

// StateDirectory(), made when missing (mode 0700, missing parents too), when it is a folder
// of this user that nobody else may enter (no group or other permission bits); "" otherwise.
// Nothing of another user's can then be planted in it.
std::string PrivateStateDirectory();

// The folder the open dialog `dialog` was last left in, or "" when none was kept.
std::string LastFolder(std::string_view dialog);
// Keeps `folder` as that dialog's last folder; a folder that cannot be kept (no private
// state folder, a line break in its name, a write that fails) is not kept, silently.
void KeepLastFolder(std::string_view dialog, const std::string& folder);
