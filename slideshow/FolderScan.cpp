#include "slideshow/FolderScan.h"

#include "PGReaders.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

TPictureExtensions RegisteredPictureExtensions() {
    TPictureExtensions Extensions;
    for (const TFileFormat& Format : FileFormats())
        for (const TFileFormatExtension& E : Format.extensions)
            Extensions.push_back(ReaderExtension("." + E.extension));
    return Extensions;
}

namespace {

char FoldCase(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool IsDigit(char C) {
    return C >= '0' && C <= '9';
}

// Negative, zero or positive as A comes before, with or after B in natural order, case folded.
int NaturalCompare(std::string_view A, std::string_view B) {
    size_t I = 0, J = 0;
    while (I < A.size() && J < B.size()) {
        if (IsDigit(A[I]) && IsDigit(B[J])) {
            const size_t ZerosA = I, ZerosB = J;
            while (I < A.size() && A[I] == '0') ++I;
            while (J < B.size() && B[J] == '0') ++J;
            const size_t StartA = I, StartB = J;
            while (I < A.size() && IsDigit(A[I])) ++I;
            while (J < B.size() && IsDigit(B[J])) ++J;
            // Without leading zeros, the longer run is the larger number.
            if (I - StartA != J - StartB) return I - StartA < J - StartB ? -1 : 1;
            if (const int C = A.substr(StartA, I - StartA).compare(B.substr(StartB, J - StartB)))
                return C;
            // The same value: fewer leading zeros first ("7" before "007").
            if (StartA - ZerosA != StartB - ZerosB) return StartA - ZerosA < StartB - ZerosB ? -1 : 1;
            continue;
        }
        const auto CA = static_cast<unsigned char>(FoldCase(A[I]));
        const auto CB = static_cast<unsigned char>(FoldCase(B[J]));
        if (CA != CB) return CA < CB ? -1 : 1;
        ++I, ++J;
    }
    const size_t RestA = A.size() - I, RestB = B.size() - J;
    return RestA == RestB ? 0 : RestA < RestB ? -1 : 1;
}

// A file descriptor, closed with its owner.
class TFd {
public:
    explicit TFd(int Fd = -1) : m_fd(Fd) {}
    TFd(TFd&& Other) noexcept : m_fd(std::exchange(Other.m_fd, -1)) {}
    TFd& operator=(TFd&& Other) noexcept {
        std::swap(m_fd, Other.m_fd);
        return *this;
    }
    ~TFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct TDirCloser {
    void operator()(DIR* Dir) const { ::closedir(Dir); }
};

struct TFolderName {
    std::string name;
    unsigned char type; // d_type: DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN, ...
};

// The names of the open folder Fd but those with a leading dot, in natural order; empty when
// it cannot be read.
std::vector<TFolderName> ReadFolder(int Fd) {
    std::vector<TFolderName> Names;
    const int Copy = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (Copy < 0) return Names;
    const std::unique_ptr<DIR, TDirCloser> Dir(::fdopendir(Copy));
    if (!Dir) {
        ::close(Copy);
        return Names;
    }
    while (const dirent* Entry = ::readdir(Dir.get()))
        if (Entry->d_name[0] != '.') Names.push_back({Entry->d_name, Entry->d_type});
    std::sort(Names.begin(), Names.end(), [](const TFolderName& A, const TFolderName& B) {
        return NaturalLess(A.name, B.name);
    });
    return Names;
}

constexpr uint32_t NoFolder = std::numeric_limits<uint32_t>::max();

} // namespace

bool NaturalLess(std::string_view A, std::string_view B) {
    const int C = NaturalCompare(A, B);
    return C != 0 ? C < 0 : A < B;
}

bool HasPictureExtension(std::string_view Name, const TPictureExtensions& Extensions) {
    const size_t Dot = Name.find_last_of("./");
    if (Dot == std::string_view::npos || Name[Dot] != '.') return false;
    const std::string_view Extension = Name.substr(Dot + 1);
    return std::any_of(Extensions.begin(), Extensions.end(), [Extension](const std::string& E) {
        return E.size() == Extension.size() &&
               std::equal(E.begin(), E.end(), Extension.begin(),
                          [](char X, char Y) { return X == FoldCase(Y); });
    });
}

// What the finding thread and the owner share. Paths are stored compactly: every folder and
// picture is a name in one buffer and the index of its folder, a list entry a name without one.
struct TPictureSource::TShared {
    TStringList entries;
    TPictureExtensions extensions;
    size_t maxPictures = MaxFolderPictures;
    std::atomic<bool> stop{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    struct TNode {
        uint32_t folder;     // NoFolder: a list entry
        uint32_t nameOffset; // into names
        uint32_t nameLength;
    };
    std::vector<char> names;
    std::vector<TNode> folders;
    std::vector<TNode> pictures;
    bool done = false;
    bool folderPicture = false; // a picture under a folder has been found
    std::function<void()> notice;
    size_t noticeAfter = std::numeric_limits<size_t>::max();

    // What a thread waiting on changed waits for: more pictures than this, or one under a
    // folder. Waking it for every picture would cost more than the finding.
    size_t waitAfter = std::numeric_limits<size_t>::max();
    bool folderWaiter = false;

    // Under the lock.
    void Announce() {
        if (notice && (pictures.size() > noticeAfter || done)) {
            noticeAfter = std::numeric_limits<size_t>::max();
            notice();
        }
        if (done || pictures.size() > waitAfter || (folderWaiter && folderPicture)) {
            waitAfter = std::numeric_limits<size_t>::max();
            folderWaiter = false;
            changed.notify_all();
        }
    }

    // Under the lock held by Guard: waits until Ready(), at most for Timeout.
    template <class TReady>
    bool Wait(std::unique_lock<std::mutex>& Guard, std::chrono::milliseconds Timeout,
              size_t After, bool Folder, TReady Ready) {
        const auto Deadline = std::chrono::steady_clock::now() + Timeout;
        while (!Ready()) {
            waitAfter = std::min(waitAfter, After);
            folderWaiter = folderWaiter || Folder;
            if (changed.wait_until(Guard, Deadline) == std::cv_status::timeout) return Ready();
        }
        return true;
    }

    // A node for Name; false when the buffer is full.
    bool Store(std::vector<TNode>& Nodes, uint32_t Folder, std::string_view Name) {
        if (names.size() + Name.size() > std::numeric_limits<uint32_t>::max()) return false;
        Nodes.push_back({Folder, uint32_t(names.size()), uint32_t(Name.size())});
        names.insert(names.end(), Name.begin(), Name.end());
        return true;
    }

    // False when no more pictures may be taken.
    bool AddPicture(uint32_t Folder, std::string_view Name) {
        const std::lock_guard Guard(lock);
        if (pictures.size() >= maxPictures || !Store(pictures, Folder, Name)) return false;
        if (Folder != NoFolder) folderPicture = true;
        Announce();
        return true;
    }

    uint32_t AddFolder(uint32_t Parent, std::string_view Name) {
        const std::lock_guard Guard(lock);
        if (folders.size() >= std::numeric_limits<uint32_t>::max() - 1 ||
            !Store(folders, Parent, Name))
            return NoFolder;
        return uint32_t(folders.size() - 1);
    }

    void Finish() {
        const std::lock_guard Guard(lock);
        done = true;
        Announce();
    }

    std::string PathOf(const TNode& Picture) const {
        std::vector<const TNode*> Chain{&Picture};
        for (uint32_t F = Picture.folder; F != NoFolder; F = folders[F].folder)
            Chain.push_back(&folders[F]);
        std::string Path;
        for (auto Node = Chain.rbegin(); Node != Chain.rend(); ++Node) {
            if (!Path.empty() && Path.back() != '/') Path += '/';
            Path.append(names.data() + (*Node)->nameOffset, (*Node)->nameLength);
        }
        return Path;
    }

    // The thread's work: every entry in turn.
    void Run() {
        for (const std::string& Entry : entries) {
            if (stop) break;
            struct stat Info;
            if (!Entry.empty() && ::stat(Entry.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode)) {
                if (!ScanFolder(Entry)) break;
            } else {
                if (!AddPicture(NoFolder, Entry)) break;
            }
        }
        Finish();
    }

    // Every picture under the folder Path; false when no more pictures may be taken.
    bool ScanFolder(const std::string& Path) {
        struct TLevel {
            TFd fd;
            uint32_t folder;
            std::vector<TFolderName> names;
            size_t next = 0;
        };
        std::set<std::pair<dev_t, ino_t>> Seen;
        std::vector<TLevel> Levels;
        // Opens a folder (a link to one followed) that was not read before, on the path.
        const auto Enter = [&](int At, const char* Name, uint32_t Parent) {
            TFd Fd(::openat(At, Name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat Info;
            if (!Fd.Valid() || ::fstat(Fd.Get(), &Info) != 0) return true;
            if (!Seen.insert({Info.st_dev, Info.st_ino}).second) return true;
            const uint32_t Folder = AddFolder(Parent, Name);
            if (Folder == NoFolder) return false;
            std::vector<TFolderName> Names = ReadFolder(Fd.Get());
            Levels.push_back({std::move(Fd), Folder, std::move(Names)});
            return true;
        };
        if (!Enter(AT_FDCWD, Path.c_str(), NoFolder)) return false;
        while (!Levels.empty()) {
            if (stop) return false;
            TLevel& Level = Levels.back();
            if (Level.next == Level.names.size()) {
                Levels.pop_back();
                continue;
            }
            const TFolderName& Name = Level.names[Level.next++];
            bool Folder = Name.type == DT_DIR;
            bool File = Name.type == DT_REG;
            const bool Picture = HasPictureExtension(Name.name, extensions);
            if (Name.type == DT_LNK || Name.type == DT_UNKNOWN) {
                struct stat Info;
                if (::fstatat(Level.fd.Get(), Name.name.c_str(), &Info, 0) != 0) continue;
                Folder = S_ISDIR(Info.st_mode);
                File = S_ISREG(Info.st_mode);
            }
            if (File && Picture) {
                if (!AddPicture(Level.folder, Name.name)) return false;
            } else if (Folder && Levels.size() <= size_t(MaxFolderDepth)) {
                // Levels.back() may move while the next level is pushed.
                const int At = Level.fd.Get();
                const uint32_t Parent = Level.folder;
                if (!Enter(At, Name.name.c_str(), Parent)) return false;
            }
        }
        return true;
    }
};

TPictureSource::TPictureSource(TStringList Entries, TPictureExtensions Extensions,
                               size_t MaxPictures)
    : m_shared(std::make_shared<TShared>()) {
    m_shared->entries = std::move(Entries);
    m_shared->extensions = std::move(Extensions);
    m_shared->maxPictures = MaxPictures;
    // The thread holds the shared part; nothing of this object is touched after it is gone.
    std::thread([Shared = m_shared] { Shared->Run(); }).detach();
}

TPictureSource::~TPictureSource() {
    const std::lock_guard Guard(m_shared->lock);
    m_shared->stop = true;
    m_shared->notice = nullptr;
}

size_t TPictureSource::Count() const {
    const std::lock_guard Guard(m_shared->lock);
    return m_shared->pictures.size();
}

bool TPictureSource::Done() const {
    const std::lock_guard Guard(m_shared->lock);
    return m_shared->done;
}

std::string TPictureSource::Path(size_t Index) const {
    const std::lock_guard Guard(m_shared->lock);
    return m_shared->PathOf(m_shared->pictures.at(Index));
}

bool TPictureSource::Listed(size_t Index) const {
    const std::lock_guard Guard(m_shared->lock);
    return m_shared->pictures.at(Index).folder == NoFolder;
}

void TPictureSource::SetNotice(std::function<void()> Notice) {
    const std::lock_guard Guard(m_shared->lock);
    m_shared->notice = std::move(Notice);
}

void TPictureSource::RequestNotice(size_t Count) {
    const std::lock_guard Guard(m_shared->lock);
    m_shared->noticeAfter = Count;
    m_shared->Announce();
}

bool TPictureSource::WaitForMore(size_t Count, std::chrono::milliseconds Timeout) const {
    std::unique_lock Guard(m_shared->lock);
    return m_shared->Wait(Guard, Timeout, Count, false, [this, Count] {
        return m_shared->done || m_shared->pictures.size() > Count;
    });
}

bool TPictureSource::WaitForFolderPicture(std::chrono::milliseconds Timeout) const {
    std::unique_lock Guard(m_shared->lock);
    return m_shared->Wait(Guard, Timeout, std::numeric_limits<size_t>::max(), true,
                          [this] { return m_shared->done || m_shared->folderPicture; });
}

size_t TPictureSource::StoredBytes() const {
    const std::lock_guard Guard(m_shared->lock);
    return m_shared->names.capacity() +
           (m_shared->folders.capacity() + m_shared->pictures.capacity()) * sizeof(TShared::TNode);
}
