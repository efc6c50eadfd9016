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
std::string FallbackPath(std::string_view Name) {
    // Never a shared folder such as /tmp, where another user could take the name first.
    const std::string State = PrivateStateDirectory();
    if (State.empty()) return "";
    char Host[256] = {};
    if (::gethostname(Host, sizeof Host - 1) != 0) Host[0] = 0;
    return State + std::string(Name) + "-" + Host;
}

} // namespace

TInstanceLock::TInstanceLock(std::string_view Name) {
    const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
    if (Runtime && *Runtime && Take(std::string(Runtime) + "/" + std::string(Name))) return;
    if (const std::string Path = FallbackPath(Name); !Path.empty()) Take(Path);
}

bool TInstanceLock::Take(const std::string& Path) {
    // No link is followed, and a file that another user planted is not used, so nobody else
    // can hold or redirect this user's lock.
    const int Fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0) return false;
    struct stat St;
    if (fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != getuid()) {
        ::close(Fd);
        return false;
    }
    int Rc;
    do Rc = ::flock(Fd, LOCK_EX | LOCK_NB);
    while (Rc != 0 && errno == EINTR);
    if (Rc == 0) {
        m_fd = Fd;
        m_state = TInstanceLockState::Held;
        m_path = Path;
        return true;
    }
    const bool Taken = errno == EWOULDBLOCK;
    ::close(Fd);
    if (!Taken) return false;
    m_state = TInstanceLockState::AlreadyRunning;
    m_path = Path;
    return true;
}

TInstanceLock::~TInstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}
