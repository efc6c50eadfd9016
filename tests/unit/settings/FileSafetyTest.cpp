// Reading and rewriting our files when they are not what they should be: FIFOs, devices,
// directories and links in their place, files of any size, temporaries left by a crash, a
// narrow umask.
#include "base/SysUtils.h"
#include "settings/ListFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The set makes the result independent of directory_iterator's order, which is unspecified, so a
// directory's whole content can be compared at once.
std::set<std::string> Names(const std::string& Dir) {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir))
        Names.insert(Entry.path().filename().string());
    return Names;
}

// stat follows links, so a link gives its target's mode. The mask keeps the set-id bits, which the
// 04755 case below needs.
mode_t Mode(const std::string& Path) {
    struct stat St {};
    EXPECT_EQ(stat(Path.c_str(), &St), 0) << Path;
    return St.st_mode & 07777;
}

// lstat looks at the link itself, where stat would report its target. A missing path gives false.
bool IsLink(const std::string& Path) {
    struct stat St {};
    return lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

// Gives the link's text as it was stored, one step only: a relative target stays relative.
std::string LinkTarget(const std::string& Path) {
    return std::filesystem::read_symlink(Path).string();
}

// Sets the umask for one scope.
class TUmask {
public:
    // umask() sets the new mask and returns the previous one, so one call does both. The mask
    // belongs to the whole process, not to this object.
    explicit TUmask(mode_t Mask) : m_old(umask(Mask)) {}
    // Runs also when a failing ASSERT leaves the scope early, so the mask does not leak into later
    // tests.
    ~TUmask() { umask(m_old); }

private:
    mode_t m_old;
};

TEST(ReadFileBytes, RefusesAtOnceWhatIsNoRegularFile) {
    TTempDir Dir;
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir / "folder");
    std::filesystem::create_symlink("/dev/zero", Dir / "zero-link");
    // A relative target is resolved from the directory that holds the link, not from the working
    // directory.
    std::filesystem::create_symlink("fifo", Dir / "fifo-link");
    struct TCase {
        std::string path;
        const char* reason;
    };
    // A FIFO without a writer would hold an open() without O_NONBLOCK for ever, /dev/zero a
    // read.
    const TCase Cases[] = {
        {Dir / "fifo", "Operation not supported"}, {Dir / "fifo-link", "Operation not supported"},
        {"/dev/zero", "Operation not supported"},  {Dir / "zero-link", "Operation not supported"},
        {Dir / "folder", "Is a directory"},        {Dir / "missing", "No such file or directory"},
    };
    for (const TCase& c : Cases) {
        try {
            ReadFileBytes(c.path, 100);
            // Reached only if the read returned. An exception of another type is not caught below
            // and fails the test as well.
            ADD_FAILURE() << c.path << " was read";
        } catch (const EFOpenError& e) {
            // The message names the path as the caller gave it: for fifo-link that is the link,
            // not the FIFO behind it.
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + c.path + "\". " + std::string(c.reason));
        }
        EXPECT_THROW(LoadListFile(c.path), EFOpenError) << c.path;
    }
}

// The limit is a cap, not a demand: of ten bytes a limit of 4 gives the first four, while 10 and
// 1000 both give them all.
TEST(ReadFileBytes, ReadsOnlyUpToTheLimit) {
    TTempDir Dir;
    WriteBytes(Dir / "f", "0123456789");
    EXPECT_EQ(ReadFileBytes(Dir / "f", 4), "0123");
    EXPECT_EQ(ReadFileBytes(Dir / "f", 10), "0123456789");
    EXPECT_EQ(ReadFileBytes(Dir / "f", 1000), "0123456789");
}

TEST(ListFile, ATwentyMegabyteListIsReadForItsFirstSixteen) {
    TTempDir Dir;
    // The long folder name makes each line a little over 200 bytes, so about 100,000 entries fill
    // the 20 MB.
    const std::string Folder = "/home/u/Kuvat/" + std::string(180, 'k') + "/";
    std::string Text;
    for (int i = 0; Text.size() < (20u << 20); ++i) Text += Folder + std::to_string(i) + ".jpg\r\n";
    WriteBytes(Dir / "tuikel.txt", Text);
    const TStringList Entries = LoadListFile(Dir / "tuikel.txt");
    const std::string_view First = std::string_view(Text).substr(0, 16u << 20);
    // The expected list comes from the same splitter applied to the first 16,777,216 bytes, so
    // this checks where reading stops rather than how lines are split.
    EXPECT_EQ(Entries, SplitListText(First));
    EXPECT_EQ(Entries.front(), Folder + "0.jpg");
    // The text after the last line break before the cut is an unfinished path, and it is kept as
    // the last entry.
    EXPECT_EQ(Entries.back(), First.substr(First.rfind('\n') + 1)) << "cut where 16 MB end";
}

TEST(WriteFileAtomic, RemovesTemporariesACrashLeft) {
    TTempDir Dir;
    const std::string Path = Dir / "tuikel.ini";
    WriteBytes(Path, "old");
    // A rewrite killed half way: past the size limit the kernel ends the process (SIGXFSZ)
    // in the middle of writing its temporary file.
    const pid_t Pid = fork();
    // The write runs in a child because the size limit and the signal would otherwise end the test
    // program itself.
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
        // An ignored signal is inherited across fork, and the write would then fail with an error
        // instead of ending the process.
        signal(SIGXFSZ, SIG_DFL);
        // Ten bytes as both soft and hard limit, against the 100 that are written below.
        const rlimit Limit{10, 10};
        setrlimit(RLIMIT_FSIZE, &Limit);
        WriteFileAtomic(Path, std::string(100, 'x'));
        // Reached only if the write survived, which the WIFSIGNALED check then reports. _exit
        // keeps the child from running the test program's exit handlers.
        _exit(0);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Pid, &Status, 0), Pid);
    ASSERT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXFSZ);
    std::set<std::string> Left = Names(Dir.Path());
    ASSERT_EQ(Left.size(), 2u) << "the crash left its temporary file";
    Left.erase("tuikel.ini");
    const std::string Crashed = *Left.begin();
    // "tuikel.ini." is 11 characters long and the temporary file adds six of its own, which makes
    // 17.
    EXPECT_TRUE(Crashed.starts_with("tuikel.ini.") && Crashed.size() == 17) << Crashed;
    EXPECT_EQ(ReadBytes(Path), "old");

    // Files that only look alike stay: other names, other lengths, a word, a folder.
    const std::set<std::string> Others = {"tuikel.ini.backup",  "tuikel.ini.Ab3x",
                                          "tuikel.txt.Ab3xYz",  "tuikel.ini.Ab3xYz7",
                                          "xtuikel.ini.Ab3xYz", "tuikel.ini.Ab-xYz"};
    // Near misses of the temporary name: four or seven characters where six belong, a hyphen among
    // them, another file's name, a letter in front. "backup" even has the right length and must
    // still stay.
    for (const std::string& Name : Others) WriteBytes(Dir / Name, "keep");
    // The name fits the pattern, but a directory is not a temporary file.
    std::filesystem::create_directory(Dir / "tuikel.ini.Dir123");
    // Fits in name and kind, so the next write must remove it together with the file the child
    // left.
    WriteBytes(Dir / "tuikel.ini.Q1w2e3", "an older crash");

    WriteFileAtomic(Path, "new");
    // Neither the child's temporary file nor tuikel.ini.Q1w2e3 is in the expected set.
    std::set<std::string> Expected = Others;
    Expected.insert({"tuikel.ini", "tuikel.ini.Dir123"});
    EXPECT_EQ(Names(Dir.Path()), Expected);
    EXPECT_EQ(ReadBytes(Path), "new");
}

TEST(WriteFileAtomic, ALinkStaysALinkAndItsTargetIsRewritten) {
    TTempDir Dir;
    std::filesystem::create_directories(Dir / "conf");
    std::filesystem::create_directories(Dir / "dotfiles/tuikelo");
    WriteBytes(Dir / "dotfiles/tuikelo/real.ini", "old");
    // Differs from the 0644 a new file gets under umask 022, so finding 0640 afterwards shows that
    // the mode was carried over.
    chmod((Dir / "dotfiles/tuikelo/real.ini").c_str(), 0640);
    // conf/tuikel.ini -> middle.ini -> ../dotfiles/tuikelo/real.ini, both relative
    std::filesystem::create_symlink("../dotfiles/tuikelo/real.ini", Dir / "conf/middle.ini");
    std::filesystem::create_symlink("middle.ini", Dir / "conf/tuikel.ini");
    // Lies beside the final target, not beside the link, so the cleanup has to look in the
    // directory the links lead to.
    WriteBytes(Dir / "dotfiles/tuikelo/real.ini.Zz9Zz9", "left by a crash");

    WriteFileAtomic(Dir / "conf/tuikel.ini", "new");
    // A rename onto the path as given would have put a plain file in the link's place, so both
    // links of the chain are checked.
    EXPECT_TRUE(IsLink(Dir / "conf/tuikel.ini"));
    EXPECT_EQ(LinkTarget(Dir / "conf/tuikel.ini"), "middle.ini");
    EXPECT_TRUE(IsLink(Dir / "conf/middle.ini"));
    EXPECT_EQ(ReadBytes(Dir / "dotfiles/tuikelo/real.ini"), "new");
    EXPECT_EQ(Mode(Dir / "dotfiles/tuikelo/real.ini"), 0640u);
    EXPECT_EQ(Names(Dir / "conf"), (std::set<std::string>{"middle.ini", "tuikel.ini"}));
    EXPECT_EQ(Names(Dir / "dotfiles/tuikelo"), std::set<std::string>{"real.ini"});

    // A link whose target does not exist yet: the target is made.
    std::filesystem::create_symlink(Dir / "dotfiles/tuikelo/list.txt", Dir / "conf/tuikel.txt");
    // Every entry ends with CR LF, the last one included.
    SaveListFile(Dir / "conf/tuikel.txt", {"a", "b"});
    EXPECT_TRUE(IsLink(Dir / "conf/tuikel.txt"));
    EXPECT_EQ(ReadBytes(Dir / "dotfiles/tuikelo/list.txt"), "a\r\nb\r\n");
}

TEST(WriteFileAtomic, RefusesToReplaceWhatIsNoRegularFile) {
    TTempDir Dir;
    ASSERT_EQ(mkfifo((Dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(Dir / "folder");
    std::filesystem::create_symlink("/dev/zero", Dir / "zero.ini");
    std::filesystem::create_symlink("fifo", Dir / "fifo.ini");
    std::filesystem::create_symlink("folder", Dir / "folder.ini");
    // Points to itself, so following it fails with too many levels of links.
    std::filesystem::create_symlink("loop.ini", Dir / "loop.ini");
    for (const char* Name : {"zero.ini", "fifo.ini", "folder.ini", "loop.ini", "fifo", "folder"}) {
        const std::string Path = Dir / Name;
        // The state before the attempt is kept so that the refusal can be shown to have changed
        // nothing.
        const bool Link = IsLink(Path);
        const std::string Target = Link ? LinkTarget(Path) : "";
        try {
            WriteFileAtomic(Path, "x");
            ADD_FAILURE() << Name << " was replaced";
        } catch (const EWriteError& e) {
            // The message is the same for all six and names the given path, not what it leads to.
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + Path);
        }
        EXPECT_EQ(IsLink(Path), Link) << Name;
        if (Link) {
            EXPECT_EQ(LinkTarget(Path), Target) << Name;
        }
    }
    struct stat St {};
    ASSERT_EQ(stat((Dir / "fifo").c_str(), &St), 0);
    EXPECT_TRUE(S_ISFIFO(St.st_mode));
    // The full listing also shows that no temporary file was left by a refused write.
    EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"fifo", "folder", "zero.ini", "fifo.ini",
                                                        "folder.ini", "loop.ini"}));
}

TEST(WriteFileAtomic, NoFileGetsMoreThanTheUmaskAllows) {
    struct TCase {
        mode_t umask;
        std::optional<mode_t> before; // nullopt: a new file
        mode_t after;
    };
    // A new file gets 0666 without the bits of the umask: 022 gives 0644. An existing file keeps
    // its own mode less those bits: 0666 under 077 becomes 0600, while 0600 under 022 stays 0600
    // and is not widened. The set-uid bit is dropped, so 04755 becomes 0755.
    const TCase Cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
        {077, 0644, 0600},         {077, 0666, 0600},         {022, 0600, 0600},
        {022, 0640, 0640},         {022, 0666, 0644},         {002, 0664, 0664},
        {022, 04755, 0755},
    };
    for (const TCase& c : Cases) {
        TTempDir Dir;
        const std::string Path = Dir / "tuikel.txt";
        if (c.before) {
            WriteBytes(Path, "old");
            // chmod is not subject to the umask, so the file starts with exactly the mode of the
            // case.
            ASSERT_EQ(chmod(Path.c_str(), *c.before), 0);
        }
        {
            // Covers only the save, so that the setup of the next case runs under the normal mask.
            TUmask Mask(c.umask);
            SaveListFile(Path, {"a"});
        }
        EXPECT_EQ(Mode(Path), c.after)
            << std::oct << "umask " << c.umask << ", before " << (c.before ? *c.before : 0);
    }
}

} // namespace
