#pragma once
// What the program keeps for itself between runs in its state folder (base/StateDirectory.h),
// apart from the user's settings: the folders the open dialogs were last left in.

#include <string>
#include <string_view>

// The folder the open dialog `Dialog` was last left in, or "" when none was kept.
std::string LastFolder(std::string_view Dialog);
// Keeps `Folder` as that dialog's last folder; a folder that cannot be kept (no private
// state folder, a line break in its name, a write that fails) is not kept, silently.
void KeepLastFolder(std::string_view Dialog, const std::string& Folder);
