#include "platform/InstanceLock.h"

#include "base/StateDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder of the lock file after the runtime folder: made only when it is needed.
std::string FallbackPath(std::string_view name) {
    // Never a shared folder such as /tmp, where another user could take the name first.
    const std::string state = PrivateStateDirectory();
    if (state.empty()) return "";
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    return state + std::string(name) + "-" + host;
}

} // namespace

TInstanceLock::TInstanceLock(std::string_view name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && Take(std::string(runtime) + "/" + std::string(name))) return;
    if (const std::string path = FallbackPath(name); !path.empty()) Take(path);
}

bool TInstanceLock::Take(const std::string& path) {
    // No link is followed, and a file that another user planted is not used, so nobody else
    // can hold or redirect this user's lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return false;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        m_state = TInstanceLockState::Held;
        m_path = path;
        return true;
    }
    const bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    if (!taken) return false;
    m_state = TInstanceLockState::AlreadyRunning;
    m_path = path;
    return true;
}

TInstanceLock::~TInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}
