/*
 * Keeps a single password hash on disk and checks passwords against it. StorePassword hashes,
 * writes a temporary file and renames it into place. Two readers bring the line back:
 * StoredPasswordHash turns each failure into an empty string, while ReadCheckedPasswordHash
 * inspects the file first and puts the reason in words. KnownHash filters the hash both on its way
 * out and on its way in, so a line of another form counts as no password.
 */
#include "platform/providers/PasswordStore.h"

#include "base/Exception.h"
#include "platform/UserSettings.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// libxcrypt's work areas are large and hold the password; each lives on the heap, wiped.
struct TCryptData {
    // crypt_r needs the area zeroed before its first use.
    crypt_data state;
    TCryptData() { std::memset(&state, 0, sizeof state); }
    ~TCryptData() { explicit_bzero(&state, sizeof state); }
};

// Owns one descriptor. A failed open may be held too, so users test Get() for a negative value.
// Copying is off because two owners would close the same number twice.
class TFd {
public:
    explicit TFd(int Fd) : m_fd(Fd) {}
    ~TFd() {
        if (m_fd >= 0) close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// The part before the last slash: "/a/b" gives "/a".
std::string Directory(const std::string& Path) {
    return Path.substr(0, Path.rfind('/'));
}

// Creates each missing level in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the
// leading slash, which would give an empty name. A level that already exists is accepted and keeps
// its mode.
void MakeDirectories(const std::string& Path) {
    for (std::size_t At = 1; At <= Path.size(); ++At) {
        if (At != Path.size() && Path[At] != '/') continue;
        const std::string Part = Path.substr(0, At);
        if (mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST)
            throw Exception("Cannot create " + Part + ": " + std::strerror(errno));
    }
}

// Accepts only the two prefixes that HashPassword produces. A line break inside would split the
// one-line file, so it is refused as well.
bool KnownHash(const std::string& Hash) {
    return (Hash.starts_with("$y$") || Hash.starts_with("$6$")) &&
           Hash.find_first_of(":\n\r") == std::string::npos;
}

std::string ReadFirstLine(const std::string& Path) {
    const TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (Fd.Get() < 0) return {};
    // Room for the longest hash and its line break; whatever follows in a longer file is not read.
    char Buffer[CRYPT_OUTPUT_SIZE + 2];
    std::size_t Have = 0;
    for (;;) {
        const ssize_t N = read(Fd.Get(), Buffer + Have, sizeof Buffer - Have);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Have += std::size_t(N);
        if (Have == sizeof Buffer) break;
    }
    const std::string Text(Buffer, Have);
    return Text.substr(0, Text.find('\n'));
}

// Reads until Limit bytes, end of file or an error. One read may return less than was asked for,
// hence the loop.
std::string ReadAll(int Fd, std::size_t Limit) {
    std::string Text(Limit, '\0');
    std::size_t Have = 0;
    while (Have < Limit) {
        const ssize_t N = read(Fd, Text.data() + Have, Limit - Have);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Have += std::size_t(N);
    }
    Text.resize(Have);
    return Text;
}

} // namespace

// Each failed check fills in the problem and returns before the hash is set, so a hash is handed
// out only when all of them passed.
TCheckedHash ReadCheckedPasswordHash() {
    const std::string Path = PasswordStorePath();
    TCheckedHash Result;
    struct stat Link;
    if (lstat(Path.c_str(), &Link) != 0) {
        Result.problem = "Salasanatiedostoa ei voi lukea: " + Path + " (" + std::strerror(errno) +
                         ")";
        return Result;
    }
    if (S_ISLNK(Link.st_mode)) {
        Result.problem = "Salasanatiedosto on symbolinen linkki: " + Path;
        return Result;
    }
    // O_NOFOLLOW also refuses a link that appeared after the lstat, and O_NONBLOCK keeps the open
    // from waiting on a pipe without a writer. The checks below use fstat on this descriptor, so
    // they describe the same file that is then read.
    const TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat St;
    if (Fd.Get() < 0 || fstat(Fd.Get(), &St) != 0) {
        Result.problem = "Salasanatiedostoa ei voi lukea: " + Path + " (" + std::strerror(errno) +
                         ")";
        return Result;
    }
    if (!S_ISREG(St.st_mode)) {
        Result.problem = "Salasanatiedosto ei ole tavallinen tiedosto: " + Path;
        return Result;
    }
    if (St.st_uid != geteuid()) {
        Result.problem = "Salasanatiedosto on toisen käyttäjän: " + Path;
        return Result;
    }
    // Only the write bits matter here: mode 0644 passes, 0664 does not.
    if (St.st_mode & (S_IWGRP | S_IWOTH)) {
        Result.problem = "Salasanatiedostoon voivat kirjoittaa muutkin: " + Path;
        return Result;
    }
    const std::string Text = ReadAll(Fd.Get(), CRYPT_OUTPUT_SIZE + 2);
    std::string Hash = Text.substr(0, Text.find('\n'));
    if (!KnownHash(Hash)) {
        Result.problem = "Salasanatiedostossa ei ole salasanaa: " + Path;
        return Result;
    }
    Result.hash = std::move(Hash);
    return Result;
}

// explicit_bzero, because a plain memset just before the memory is freed may be optimized away.
TSecret::~TSecret() {
    explicit_bzero(m_text.data(), m_text.size());
}

std::string PasswordStorePath() {
    return Directory(DesktopStorePath()) + "/screensaver-password";
}

std::string StoredPasswordHash() {
    std::string Hash = ReadFirstLine(PasswordStorePath());
    return KnownHash(Hash) ? Hash : std::string();
}

// A file whose first line is not a known hash counts as nothing stored.
bool PasswordStored() {
    return !StoredPasswordHash().empty();
}

std::string HashPassword(std::string_view Password) {
    const TSecret Phrase(Password); // crypt wants a terminated string: the copy is one
    char Setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Default cost; the salt's random bytes come from the system.
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, Setting, sizeof Setting) &&
        !crypt_gensalt_rn("$6$", 0, nullptr, 0, Setting, sizeof Setting))
        throw Exception(std::string("Cannot make a password salt: ") + std::strerror(errno));
    const auto Work = std::make_unique<TCryptData>();
    // The result points into Work, so it must be copied into the returned string before Work is
    // wiped. A failure may also come back as a short token starting with "*", which KnownHash
    // refuses.
    const char* Hash = crypt_r(Phrase.View().data(), Setting, &Work->state);
    if (!Hash || !KnownHash(Hash))
        throw Exception(std::string("Cannot hash the password: ") + std::strerror(errno));
    return Hash;
}

bool PasswordMatches(std::string_view Password, const std::string& Hash) {
    if (!KnownHash(Hash)) return false;
    const TSecret Phrase(Password);
    const auto Work = std::make_unique<TCryptData>();
    // The stored hash serves as the setting: crypt_r takes the method, cost and salt from its
    // front, so the right password yields the same string again.
    const char* Result = crypt_r(Phrase.View().data(), Hash.c_str(), &Work->state);
    if (!Result) return false;
    const std::size_t Length = std::strlen(Result);
    if (Length != Hash.size()) return false;
    // Collects the differing bits of all positions instead of stopping at the first: equal bytes
    // add 0, 'a' against 'b' adds 3, and a bit once set stays set.
    unsigned char Difference = 0;
    for (std::size_t I = 0; I < Length; ++I)
        Difference |= static_cast<unsigned char>(Result[I] ^ Hash[I]);
    return Difference == 0;
}

void StorePassword(std::string_view Password) {
    // Hashing comes first, so a failure there leaves the files untouched.
    const std::string Hash = HashPassword(Password) + "\n";
    const std::string Path = PasswordStorePath();
    MakeDirectories(Directory(Path));
    // In the same directory as the target, so that the rename can replace it in one step.
    const std::string Temp = Path + ".new";
    // A leftover from an interrupted run would make O_EXCL fail.
    unlink(Temp.c_str());
    {
        const TFd Fd(
            open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        // The umask may have taken bits from the mode given to open, so fchmod sets it exactly.
        // The fsync must precede the rename, or a crash could leave the final name on unwritten
        // data.
        if (Fd.Get() < 0 || fchmod(Fd.Get(), 0600) != 0 ||
            write(Fd.Get(), Hash.data(), Hash.size()) != ssize_t(Hash.size()) ||
            fsync(Fd.Get()) != 0) {
            // Saved first, since unlink may change errno.
            const int Error = errno;
            unlink(Temp.c_str());
            throw Exception("Cannot write " + Temp + ": " + std::strerror(Error));
        }
    }
    if (std::rename(Temp.c_str(), Path.c_str()) != 0) {
        const int Error = errno;
        unlink(Temp.c_str());
        throw Exception("Cannot write " + Path + ": " + std::strerror(Error));
    }
}

// A file that is already gone counts as removed.
void RemovePassword() {
    const std::string Path = PasswordStorePath();
    if (unlink(Path.c_str()) != 0 && errno != ENOENT)
        throw Exception("Cannot remove " + Path + ": " + std::strerror(errno));
}
