#include "base/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return false;
    // Accumulate in 64 bits; the bound is checked after every digit so nothing overflows.
    const int64_t limit = negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    int64_t result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        result = result * base + digit;
        if (result > limit) return false;
    }
    value = static_cast<int32_t>(negative ? -result : result);
    return true;
}

int32_t StrToInt(std::string_view text) {
    int32_t value;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

namespace {

std::mt19937& Generator() {
    static std::mt19937 generator; // the same default state in every process
    return generator;
}

} // namespace

void Randomize() {
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    Generator().seed(static_cast<uint32_t>(now ^ (now >> 32) ^ tick));
}

void SetRandSeed(uint32_t seed) {
    Generator().seed(seed);
}

int32_t Random(int32_t range) {
    if (range <= 0) return 0;
    // Draws at or above the largest multiple of range are thrown back, so every result
    // is equally likely.
    const uint64_t span = uint64_t{1} << 32;
    const uint64_t accepted = span - span % static_cast<uint64_t>(range);
    for (;;) {
        const uint64_t draw = Generator()();
        if (draw < accepted) return static_cast<int32_t>(draw % static_cast<uint64_t>(range));
    }
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ExtractFilePath(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : m_fd(fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now so that a failing close (a late write error) is seen.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Removes the temporary file unless it was renamed into place.
class TTemporaryName {
public:
    explicit TTemporaryName(std::string name) : m_name(std::move(name)) {}
    TTemporaryName(const TTemporaryName&) = delete;
    TTemporaryName& operator=(const TTemporaryName&) = delete;
    ~TTemporaryName() {
        if (!m_committed) ::unlink(m_name.c_str());
    }
    void commit() { m_committed = true; }

private:
    std::string m_name;
    bool m_committed = false;
};

bool MakeDirectories(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The file a path finally names: symbolic links are followed one by one, each relative
// target read from its link's directory; a missing last name is the file to create.
std::optional<std::string> FinalTarget(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || size_t(n) >= link.size()) return std::nullopt;
        link.resize(size_t(n));
        path = link.front() == '/' ? link : ExtractFilePath(path) + link;
    }
    return std::nullopt; // a loop
}

constexpr std::string_view TemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TemporarySuffixLength = 6;

// "<name>." and six letters or digits, as mkstemp names them. A suffix of lower-case letters
// alone is a word such as "backup", a file of the user's; ours never look so.
bool IsTemporaryOf(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + 1 + TemporarySuffixLength || !entry.starts_with(name) ||
        entry[name.size()] != '.')
        return false;
    const std::string_view suffix = entry.substr(name.size() + 1);
    bool word = true;
    for (const char c : suffix) {
        if (TemporaryLetters.find(c) == std::string_view::npos) return false;
        if (c < 'a' || c > 'z') word = false;
    }
    return !word;
}

// Temporaries of the file that a crash left in its directory: regular files of ours.
void RemoveStaleTemporaries(const std::string& dir, const std::string& name) {
    DIR* listing = ::opendir(dir.c_str());
    if (!listing) return;
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, name)) continue;
        struct stat st;
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == user)
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

// Creates "<target>.XXXXXX" exclusively. The mode is given to open(), so the kernel narrows
// it by the umask. The letters come from the kernel, not from the process-wide generator,
// whose draws belong to the shuffle.
int CreateTemporary(const std::string& target, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[TemporarySuffixLength];
        if (::getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return -1;
        std::string suffix;
        for (const unsigned char r : random)
            suffix += TemporaryLetters[r % TemporaryLetters.size()];
        name = target + "." + suffix;
        if (!IsTemporaryOf(ExtractFileName(name), ExtractFileName(target))) continue;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool ReplaceFile(const std::string& path, std::string_view bytes) {
    std::string dir = ExtractFilePath(path);
    if (dir.empty()) dir = "./";
    if (!MakeDirectories(dir)) return false;

    const std::optional<std::string> target = FinalTarget(path);
    if (!target) return false;
    std::string targetDir = ExtractFilePath(*target);
    if (targetDir.empty()) targetDir = "./";
    mode_t mode = 0666;
    if (struct stat old; ::stat(target->c_str(), &old) == 0) {
        // Rename would put a regular file in place of a device or a FIFO.
        if (!S_ISREG(old.st_mode)) return false;
        mode = old.st_mode & 0777;
    }
    RemoveStaleTemporaries(targetDir, ExtractFileName(*target));

    std::string name;
    TFileDescriptor fd(CreateTemporary(*target, mode, name));
    if (fd.get() < 0) return false;
    TTemporaryName temporary(name);
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) return false;
    if (::rename(name.c_str(), target->c_str()) != 0) return false;
    temporary.commit();

    // The rename itself reaches the disk with the directory; the new content is already
    // in place, so a failure here is not reported.
    TFileDescriptor dirfd(::open(targetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() >= 0) ::fsync(dirfd.get());
    return true;
}

} // namespace

std::string ReadFileBytes(const std::string& path, size_t maxBytes) {
    const auto fail = [&](int error) {
        return EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(error));
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It is cleared once the file is
    // known to be a regular one.
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) throw fail(errno);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) throw fail(errno);
    if (S_ISDIR(st.st_mode)) throw fail(EISDIR);
    if (!S_ISREG(st.st_mode)) throw fail(ENOTSUP);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw fail(errno);

    std::string bytes;
    bytes.reserve(std::min<uint64_t>(uint64_t(std::max<off_t>(st.st_size, 0)), maxBytes));
    char buffer[65536];
    while (bytes.size() < maxBytes) {
        const ssize_t n =
            ::read(fd.get(), buffer, std::min(sizeof buffer, maxBytes - bytes.size()));
        if (n > 0) {
            bytes.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n == 0) break;
        if (errno != EINTR) throw fail(errno);
    }
    return bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    if (!ReplaceFile(path, bytes)) throw EWriteError("Unable to write to " + path);
}
