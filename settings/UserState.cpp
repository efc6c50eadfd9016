#include "settings/UserState.h"

#include "base/StateDirectory.h"
#include "settings/Profile.h"

#include <exception>

namespace {

constexpr char FoldersFileName[] = "folders.ini";
constexpr char FoldersSection[] = "folders";

} // namespace

std::string LastFolder(std::string_view dialog) {
    return ReadProfileString(StateDirectory() + FoldersFileName, FoldersSection, dialog, "");
}

void KeepLastFolder(std::string_view dialog, const std::string& folder) {
    // Quoted, so that blanks at its ends stay; what the INI reader gives back is at most
    // 1023 bytes.
    if (folder.find_first_of("\r\n") != std::string::npos || folder.size() > 1023) return;
    const std::string directory = PrivateStateDirectory();
    if (directory.empty()) return;
    try {
        WriteProfileString(directory + FoldersFileName, FoldersSection, dialog, '"' + folder + '"');
    } catch (const std::exception&) {
        // Only a convenience: the dialog opens in the pictures folder next time.
    }
}
