#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> Candidates(std::string_view name) {
    std::vector<std::string> paths;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        paths.push_back(std::string(runtime) + "/" + std::string(name));
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    paths.push_back(dir + "/" + std::string(name) + "-" + std::to_string(getuid()));
    return paths;
}

} // namespace

TInstanceLock::TInstanceLock(std::string_view name) {
    for (const std::string& path : Candidates(name)) {
        // No link is followed, and a file that another user planted is not used, so
        // nobody else can hold or redirect this user's lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
            ::close(fd);
            continue;
        }
        int rc;
        do rc = ::flock(fd, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            m_fd = fd;
            m_state = TInstanceLockState::Held;
            m_path = path;
            return;
        }
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (taken) {
            m_state = TInstanceLockState::AlreadyRunning;
            m_path = path;
            return;
        }
    }
}

TInstanceLock::~TInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}
