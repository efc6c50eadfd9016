#include "settings/UserState.h"

#include "base/StateDirectory.h"
#include "settings/Profile.h"

#include <exception>

namespace {

constexpr char FoldersFileName[] = "folders.ini";
constexpr char FoldersSection[] = "folders";

} // namespace

std::string LastFolder(std::string_view Dialog) {
    return ReadProfileString(StateDirectory() + FoldersFileName, FoldersSection, Dialog, "");
}

void KeepLastFolder(std::string_view Dialog, const std::string& Folder) {
    // Quoted, so that blanks at its ends stay; what the INI reader gives back is at most
    // 1023 bytes.
    if (Folder.find_first_of("\r\n") != std::string::npos || Folder.size() > 1023) return;
    const std::string Directory = PrivateStateDirectory();
    if (Directory.empty()) return;
    try {
        WriteProfileString(Directory + FoldersFileName, FoldersSection, Dialog, '"' + Folder + '"');
    } catch (const std::exception&) {
        // Only a convenience: the dialog opens in the pictures folder next time.
    }
}
