#include "base/StateDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

namespace {

// Makes each missing folder of `path` (absolute, no trailing "/") with mode 0700.
bool MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

} // namespace

std::string StateDirectory() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const std::string base =
        state && *state == '/' ? std::string(state) : HomeDirectory() + "/.local/state";
    return base + "/tuikelo/";
}

std::string PrivateStateDirectory() {
    const std::string directory = StateDirectory();
    if (directory.front() != '/') return "";
    const std::string path = directory.substr(0, directory.size() - 1);
    if (!MakeFolders(path)) return "";
    // Not followed when it is a link: the folder itself must be ours.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return "";
    return directory;
}
