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

bool TryStrToInt(std::string_view Text, int32_t& Value) {
    size_t i = 0;
    while (i < Text.size() && (Text[i] == ' ' || Text[i] == '\t')) ++i;
    bool Negative = false;
    int Base = 10;
    if (i < Text.size() && Text[i] == '$') {
        Base = 16;
        ++i;
    } else if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) {
        Negative = Text[i] == '-';
        ++i;
    }
    if (i == Text.size()) return false;
    // Accumulate in 64 bits; the bound is checked after every digit so nothing overflows.
    const int64_t Limit = Negative ? int64_t{INT32_MAX} + 1 : int64_t{INT32_MAX};
    int64_t Result = 0;
    for (; i < Text.size(); ++i) {
        const char C = Text[i];
        int Digit;
        if (C >= '0' && C <= '9')
            Digit = C - '0';
        else if (Base == 16 && C >= 'a' && C <= 'f')
            Digit = C - 'a' + 10;
        else if (Base == 16 && C >= 'A' && C <= 'F')
            Digit = C - 'A' + 10;
        else
            return false;
        Result = Result * Base + Digit;
        if (Result > Limit) return false;
    }
    Value = static_cast<int32_t>(Negative ? -Result : Result);
    return true;
}

int32_t StrToInt(std::string_view Text) {
    int32_t Value;
    if (!TryStrToInt(Text, Value))
        throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
    return Value;
}

namespace {

std::mt19937& Generator() {
    static std::mt19937 Generator; // the same default state in every process
    return Generator;
}

} // namespace

void Randomize() {
    const auto Now = std::chrono::system_clock::now().time_since_epoch().count();
    const auto Tick = std::chrono::steady_clock::now().time_since_epoch().count();
    Generator().seed(static_cast<uint32_t>(Now ^ (Now >> 32) ^ Tick));
}

void SetRandSeed(uint32_t Seed) {
    Generator().seed(Seed);
}

int32_t Random(int32_t Range) {
    if (Range <= 0) return 0;
    // Draws at or above the largest multiple of range are thrown back, so every result
    // is equally likely.
    const uint64_t Span = uint64_t{1} << 32;
    const uint64_t Accepted = Span - Span % static_cast<uint64_t>(Range);
    for (;;) {
        const uint64_t Draw = Generator()();
        if (Draw < Accepted) return static_cast<int32_t>(Draw % static_cast<uint64_t>(Range));
    }
}

bool FileExists(const std::string& Path) {
    struct stat St;
    return stat(Path.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

std::string ExtractFilePath(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

std::string ExtractFileName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ExtractFileExt(const std::string& Path) {
    const std::string Name = ExtractFileName(Path);
    const size_t Dot = Name.rfind('.');
    return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

namespace {

class TFileDescriptor {
public:
    explicit TFileDescriptor(int Fd) : m_fd(Fd) {}
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    ~TFileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    // Closes now so that a failing close (a late write error) is seen.
    bool Close() {
        const int Fd = m_fd;
        m_fd = -1;
        return ::close(Fd) == 0;
    }

private:
    int m_fd;
};

// Removes the temporary file unless it was renamed into place.
class TTemporaryName {
public:
    explicit TTemporaryName(std::string Name) : m_name(std::move(Name)) {}
    TTemporaryName(const TTemporaryName&) = delete;
    TTemporaryName& operator=(const TTemporaryName&) = delete;
    ~TTemporaryName() {
        if (!m_committed) ::unlink(m_name.c_str());
    }
    void Commit() { m_committed = true; }

private:
    std::string m_name;
    bool m_committed = false;
};

bool MakeDirectories(const std::string& Dir) {
    struct stat St;
    if (stat(Dir.c_str(), &St) == 0) return S_ISDIR(St.st_mode);
    for (size_t Pos = 1; Pos <= Dir.size(); ++Pos) {
        if (Pos != Dir.size() && Dir[Pos] != '/') continue;
        const std::string Part = Dir.substr(0, Pos);
        if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return stat(Dir.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

bool WriteAll(int Fd, std::string_view Bytes) {
    while (!Bytes.empty()) {
        const ssize_t N = ::write(Fd, Bytes.data(), Bytes.size());
        if (N < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        Bytes.remove_prefix(static_cast<size_t>(N));
    }
    return true;
}

// The file a path finally names: symbolic links are followed one by one, each relative
// target read from its link's directory; a missing last name is the file to create.
std::optional<std::string> FinalTarget(std::string Path) {
    for (int Hop = 0; Hop < 40; ++Hop) {
        struct stat St;
        if (::lstat(Path.c_str(), &St) != 0) {
            if (errno == ENOENT) return Path;
            return std::nullopt;
        }
        if (!S_ISLNK(St.st_mode)) return Path;
        std::string Link(PATH_MAX, '\0');
        const ssize_t N = ::readlink(Path.c_str(), Link.data(), Link.size());
        if (N <= 0 || size_t(N) >= Link.size()) return std::nullopt;
        Link.resize(size_t(N));
        Path = Link.front() == '/' ? Link : ExtractFilePath(Path) + Link;
    }
    return std::nullopt; // a loop
}

constexpr std::string_view TemporaryLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TemporarySuffixLength = 6;

// "<name>." and six letters or digits, as mkstemp names them. A suffix of lower-case letters
// alone is a word such as "backup", a file of the user's; ours never look so.
bool IsTemporaryOf(std::string_view Entry, std::string_view Name) {
    if (Entry.size() != Name.size() + 1 + TemporarySuffixLength || !Entry.starts_with(Name) ||
        Entry[Name.size()] != '.')
        return false;
    const std::string_view Suffix = Entry.substr(Name.size() + 1);
    bool Word = true;
    for (const char C : Suffix) {
        if (TemporaryLetters.find(C) == std::string_view::npos) return false;
        if (C < 'a' || C > 'z') Word = false;
    }
    return !Word;
}

// Temporaries of the file that a crash left in its directory: regular files of ours.
void RemoveStaleTemporaries(const std::string& Dir, const std::string& Name) {
    DIR* Listing = ::opendir(Dir.c_str());
    if (!Listing) return;
    const uid_t User = ::geteuid();
    while (const dirent* Entry = ::readdir(Listing)) {
        if (!IsTemporaryOf(Entry->d_name, Name)) continue;
        struct stat St;
        if (::fstatat(::dirfd(Listing), Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(St.st_mode) && St.st_uid == User)
            ::unlinkat(::dirfd(Listing), Entry->d_name, 0);
    }
    ::closedir(Listing);
}

// Creates "<target>.XXXXXX" exclusively. The mode is given to open(), so the kernel narrows
// it by the umask. The letters come from the kernel, not from the process-wide generator,
// whose draws belong to the shuffle.
int CreateTemporary(const std::string& Target, mode_t Mode, std::string& Name) {
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        unsigned char Random[TemporarySuffixLength];
        if (::getrandom(Random, sizeof Random, 0) != ssize_t(sizeof Random)) return -1;
        std::string Suffix;
        for (const unsigned char R : Random)
            Suffix += TemporaryLetters[R % TemporaryLetters.size()];
        Name = Target + "." + Suffix;
        if (!IsTemporaryOf(ExtractFileName(Name), ExtractFileName(Target))) continue;
        const int Fd =
            ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (Fd >= 0 || errno != EEXIST) return Fd;
    }
    return -1;
}

bool ReplaceFile(const std::string& Path, std::string_view Bytes) {
    std::string Dir = ExtractFilePath(Path);
    if (Dir.empty()) Dir = "./";
    if (!MakeDirectories(Dir)) return false;

    const std::optional<std::string> Target = FinalTarget(Path);
    if (!Target) return false;
    std::string TargetDir = ExtractFilePath(*Target);
    if (TargetDir.empty()) TargetDir = "./";
    mode_t Mode = 0666;
    if (struct stat Old; ::stat(Target->c_str(), &Old) == 0) {
        // Rename would put a regular file in place of a device or a FIFO.
        if (!S_ISREG(Old.st_mode)) return false;
        Mode = Old.st_mode & 0777;
    }
    RemoveStaleTemporaries(TargetDir, ExtractFileName(*Target));

    std::string Name;
    TFileDescriptor Fd(CreateTemporary(*Target, Mode, Name));
    if (Fd.Get() < 0) return false;
    TTemporaryName Temporary(Name);
    if (!WriteAll(Fd.Get(), Bytes) || ::fsync(Fd.Get()) != 0 || !Fd.Close()) return false;
    if (::rename(Name.c_str(), Target->c_str()) != 0) return false;
    Temporary.Commit();

    // The rename itself reaches the disk with the directory; the new content is already
    // in place, so a failure here is not reported.
    TFileDescriptor Dirfd(::open(TargetDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (Dirfd.Get() >= 0) ::fsync(Dirfd.Get());
    return true;
}

} // namespace

std::string ReadFileBytes(const std::string& Path, size_t MaxBytes) {
    const auto Fail = [&](int Error) {
        return EFOpenError("Cannot open file \"" + Path + "\". " + std::strerror(Error));
    };
    // O_NONBLOCK: opening a FIFO must not wait for a writer. It is cleared once the file is
    // known to be a regular one.
    TFileDescriptor Fd(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (Fd.Get() < 0) throw Fail(errno);
    struct stat St;
    if (::fstat(Fd.Get(), &St) != 0) throw Fail(errno);
    if (S_ISDIR(St.st_mode)) throw Fail(EISDIR);
    if (!S_ISREG(St.st_mode)) throw Fail(ENOTSUP);
    const int Flags = ::fcntl(Fd.Get(), F_GETFL);
    if (Flags < 0 || ::fcntl(Fd.Get(), F_SETFL, Flags & ~O_NONBLOCK) != 0) throw Fail(errno);

    std::string Bytes;
    Bytes.reserve(std::min<uint64_t>(uint64_t(std::max<off_t>(St.st_size, 0)), MaxBytes));
    char Buffer[65536];
    while (Bytes.size() < MaxBytes) {
        const ssize_t N =
            ::read(Fd.Get(), Buffer, std::min(sizeof Buffer, MaxBytes - Bytes.size()));
        if (N > 0) {
            Bytes.append(Buffer, static_cast<size_t>(N));
            continue;
        }
        if (N == 0) break;
        if (errno != EINTR) throw Fail(errno);
    }
    return Bytes;
}

void WriteFileAtomic(const std::string& Path, std::string_view Bytes) {
    if (!ReplaceFile(Path, Bytes)) throw EWriteError("Unable to write to " + Path);
}
