/*
 * Works out the directory that holds the program's modules, and wraps dlopen in an object that
 * owns the handle. A load takes a full path and either hands it straight to dlopen or first copies
 * the file into anonymous memory and opens that copy by its /proc/self/fd name. A failed load
 * leaves a null handle and a text saying why, and both the symbol lookup and the destructor check
 * for that null.
 */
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

std::string ModuleDirectoryFor(const std::string& ExecutablePath) {
    fs::path Bin = fs::path(ExecutablePath).parent_path();
    fs::path Installed = (Bin / ".." / "lib" / "tuikelo").lexically_normal();
    fs::path BuildTree = (Bin / ".." / "platform" / "providers").lexically_normal();
    std::error_code Ec;
    if (fs::is_directory(Installed, Ec)) return Installed.string();
    if (fs::is_directory(BuildTree, Ec)) return BuildTree.string();
    return Installed.string();
}

std::string ModuleDirectory() {
    std::error_code Ec;
    fs::path Exe = fs::read_symlink("/proc/self/exe", Ec);
    // An unreadable link gives a relative directory such as ../lib/tuikelo, and TModule refuses a
    // path built on it because it lacks the leading slash.
    return ModuleDirectoryFor(Ec ? std::string() : Exe.string());
}

namespace {

class TFd {
public:
    explicit TFd(int Fd) : m_fd(Fd) {}
    ~TFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

std::string Errno(const std::string& What) {
    return What + ": " + std::strerror(errno);
}

// Copies the regular file at `path` into an anonymous memory file; its descriptor, or -1 with
// `Error` set.
int MemoryCopy(const std::string& Path, std::string& Error) {
    const TFd File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat St;
    // The type is asked of the open descriptor, not of the path, so it belongs to the very file
    // that is read below.
    if (File.Get() < 0 || fstat(File.Get(), &St) != 0) {
        Error = Errno(Path);
        return -1;
    }
    if (!S_ISREG(St.st_mode)) {
        Error = Path + ": not a regular file";
        return -1;
    }
    const int Copy = memfd_create("tuikelo-module", MFD_CLOEXEC);
    if (Copy < 0) {
        Error = Errno("memfd_create");
        return -1;
    }
    char Buffer[65536];
    for (;;) {
        const ssize_t N = ::read(File.Get(), Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR) continue;
        if (N < 0) {
            Error = Errno(Path);
            ::close(Copy);
            return -1;
        }
        if (N == 0) break;
        // A write may take less than it was given: if 4096 of 65536 bytes go out, the next one
        // starts at Buffer + 4096 with 61440 left.
        for (ssize_t Done = 0; Done < N;) {
            const ssize_t W = ::write(Copy, Buffer + Done, std::size_t(N - Done));
            if (W < 0 && errno == EINTR) continue;
            if (W < 0) {
                Error = Errno("memfd write");
                ::close(Copy);
                return -1;
            }
            Done += W;
        }
    }
    return Copy;
}

} // namespace

TModule::TModule(const std::string& Path, TLoad Load) {
    // Only a full path: never a search through the library path.
    if (Path.empty() || Path.front() != '/') {
        m_error = Path + ": not a full path";
        return;
    }
    if (Load == FromFile) {
        m_handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        // Stays open to the end of this block, since dlopen reaches the copy through the
        // descriptor's number.
        const TFd Copy(MemoryCopy(Path, m_error));
        if (Copy.Get() < 0) return;
        // The mapping keeps the copy alive after its descriptor is closed.
        const std::string Name = "/proc/self/fd/" + std::to_string(Copy.Get());
        m_handle = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!m_handle) {
        const char* Why = dlerror();
        m_error = Why ? Why : Path + ": cannot be loaded";
    }
}

TModule::~TModule() {
    if (m_handle) dlclose(m_handle);
}

// In glibc a null handle is RTLD_DEFAULT, so without the check a failed module would search the
// whole program for the name.
void* TModule::Symbol(const char* Name) const {
    return m_handle ? dlsym(m_handle, Name) : nullptr;
}
