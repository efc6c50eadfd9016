#include "platform/Module.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string ModuleDirectoryFor(const std::string& executablePath) {
    fs::path bin = fs::path(executablePath).parent_path();
    fs::path installed = (bin / ".." / "lib" / "tuikelo").lexically_normal();
    fs::path buildTree = (bin / ".." / "platform" / "providers").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec)) return installed.string();
    if (fs::is_directory(buildTree, ec)) return buildTree.string();
    return installed.string();
}

std::string ModuleDirectory() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ModuleDirectoryFor(ec ? std::string() : exe.string());
}

namespace {

class TFd {
public:
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Copies the regular file at `path` into an anonymous memory file; its descriptor, or -1 with
// `error` set.
int MemoryCopy(const std::string& path, std::string& error) {
    const TFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (file.Get() < 0 || fstat(file.Get(), &st) != 0) {
        error = Errno(path);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        return -1;
    }
    const int copy = memfd_create("tuikelo-module", MFD_CLOEXEC);
    if (copy < 0) {
        error = Errno("memfd_create");
        return -1;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Errno(path);
            ::close(copy);
            return -1;
        }
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(copy, buffer + done, std::size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                error = Errno("memfd write");
                ::close(copy);
                return -1;
            }
            done += w;
        }
    }
    return copy;
}

} // namespace

TModule::TModule(const std::string& path, TLoad load) {
    // Only a full path: never a search through the library path.
    if (path.empty() || path.front() != '/') {
        m_error = path + ": not a full path";
        return;
    }
    if (load == FromFile) {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        const TFd copy(MemoryCopy(path, m_error));
        if (copy.Get() < 0) return;
        // The mapping keeps the copy alive after its descriptor is closed.
        const std::string name = "/proc/self/fd/" + std::to_string(copy.Get());
        m_handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!m_handle) {
        const char* why = dlerror();
        m_error = why ? why : path + ": cannot be loaded";
    }
}

TModule::~TModule() {
    if (m_handle) dlclose(m_handle);
}

void* TModule::Symbol(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}
