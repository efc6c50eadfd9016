/*
 * Works out the per-user state folder from the environment, falling back to the password database,
 * and on request creates it and checks its type, owner and mode.
 */
#include "base/StateDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string HomeDirectory() {
    const char* Home = std::getenv("HOME");
    if (Home && *Home) return Home;
    if (const passwd* Pw = getpwuid(getuid()); Pw && Pw->pw_dir) return Pw->pw_dir;
    return "";
}

namespace {

// Makes each missing folder of `Path` (absolute, no trailing "/") with mode 0700.
bool MakeFolders(const std::string& Path) {
    // The search starts at 1 to pass over the root "/": "/a/b" makes "/a", then find() gives npos
    // and substr() takes all of "/a/b".
    for (size_t Slash = Path.find('/', 1);; Slash = Path.find('/', Slash + 1)) {
        const std::string Part = Path.substr(0, Slash);
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (Slash == std::string::npos) return true;
    }
}

} // namespace

std::string StateDirectory() {
    const char* State = std::getenv("XDG_STATE_HOME");
    const std::string Base =
        State && *State == '/' ? std::string(State) : HomeDirectory() + "/.local/state";
    return Base + "/tuikelo/";
}

std::string PrivateStateDirectory() {
    const std::string Directory = StateDirectory();
    // A relative $HOME gets this far, and would make the folder depend on the current directory.
    if (Directory.front() != '/') return "";
    // With a trailing "/" lstat() would follow a link, so the check needs the path without it.
    const std::string Path = Directory.substr(0, Directory.size() - 1);
    if (!MakeFolders(Path)) return "";
    // Not followed when it is a link: the folder itself must be ours.
    struct stat St;
    if (::lstat(Path.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::getuid() ||
        (St.st_mode & 077) != 0)
        return "";
    return Directory;
}
