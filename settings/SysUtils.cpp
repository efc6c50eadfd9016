/*
 * Implements strict integer parsing, one shared random generator, path splitting and whole-file
 * reading and replacing. The file half rests on two small owners: TFileDescriptor closes its
 * descriptor and TTemporaryName unlinks its file on every early return. ReplaceFile reports each
 * failure as false, and WriteFileAtomic turns that into the one exception callers see. The
 * generator is a plain static without a lock, so calls from several threads need their own
 * ordering.
 */
#include "settings/SysUtils.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

// Writes to value just once, after the whole text has passed, so a caller's default survives a
// failure. A "$" takes the place of the sign: "$-5" fails, and so does "$FFFFFFFF", which is above
// INT32_MAX.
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
    // Rejects an empty text and a lone "+", "-" or "$", which would otherwise come out as 0.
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
    // Negating in 64 bits lets "-2147483648" through, whose magnitude does not fit in int32_t.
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
    // The seed has 32 bits, so the upper half of the clock value is folded into the lower before
    // the cast drops it.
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
    // For range 10, 2^32 % 10 is 6, so accepted is 4294967290 and the six highest draws are
    // repeated; kept, they would favour the results 0 to 5.
    const uint64_t accepted = span - span % static_cast<uint64_t>(range);
    for (;;) {
        const uint64_t draw = Generator()();
        if (draw < accepted) return static_cast<int32_t>(draw % static_cast<uint64_t>(range));
    }
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
    // Searches the name alone, so the dot in "/a.b/c" is not taken for an extension. A name such
    // as ".profile" comes back whole.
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
        // The member is cleared before closing, so the destructor cannot close the same number
        // again, which might by then belong to another file.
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

// Creates each missing parent in turn: for "/a/b/" it tries "/a", "/a/b" and "/a/b/", the last
// giving a harmless EEXIST. Starting at position 1 keeps the root's slash from producing an empty
// name.
bool MakeDirectories(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/') continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so the result is checked
    // once more.
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The order matters: content and permissions are complete and flushed before the rename makes them
// visible under path. Until commit() is reached, each return removes the temporary file and leaves
// the old one alone.
bool ReplaceFile(const std::string& path, std::string_view bytes) {
    std::string dir = ExtractFilePath(path);
    if (dir.empty()) dir = "./";
    if (!MakeDirectories(dir)) return false;

    std::string name = path + ".XXXXXX";
    // mkostemp fills in the X characters inside name itself, so the later unlink and rename use
    // the real name. It creates the file with mode 0600, which stays when there is no old file to
    // copy from.
    TFileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd.get() < 0) return false;
    TTemporaryName temporary(name);

    // The new file keeps the permissions of the one it replaces.
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && ::fchmod(fd.get(), old.st_mode & 07777) != 0) return false;
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0 || !fd.close()) return false;
    if (::rename(name.c_str(), path.c_str()) != 0) return false;
    temporary.commit();

    // The rename itself reaches the disk with the directory; the new content is already
    // in place, so a failure here is not reported.
    TFileDescriptor dirfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd.get() >= 0) ::fsync(dirfd.get());
    return true;
}

} // namespace

std::string ReadFileBytes(const std::string& path) {
    TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    if (fd.get() >= 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0) return bytes;
            // An interrupted read is tried again. Other errors leave the loop for the throw below,
            // which a failed open reaches as well; a directory, for instance, opens but cannot be
            // read.
            if (errno != EINTR) break;
        }
    }
    throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    if (!ReplaceFile(path, bytes)) throw EWriteError("Unable to write to " + path);
}
