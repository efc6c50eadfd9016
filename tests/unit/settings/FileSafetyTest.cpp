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

std::set<std::string> Names(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkTarget(const std::string& path) {
    return std::filesystem::read_symlink(path).string();
}

// Sets the umask for one scope.
class TUmask {
public:
    explicit TUmask(mode_t mask) : m_old(umask(mask)) {}
    ~TUmask() { umask(m_old); }

private:
    mode_t m_old;
};

TEST(ReadFileBytes, RefusesAtOnceWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("/dev/zero", dir / "zero-link");
    std::filesystem::create_symlink("fifo", dir / "fifo-link");
    struct Case {
        std::string path;
        const char* reason;
    };
    // A FIFO without a writer would hold an open() without O_NONBLOCK for ever, /dev/zero a
    // read.
    const Case cases[] = {
        {dir / "fifo", "Operation not supported"}, {dir / "fifo-link", "Operation not supported"},
        {"/dev/zero", "Operation not supported"},  {dir / "zero-link", "Operation not supported"},
        {dir / "folder", "Is a directory"},        {dir / "missing", "No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            ReadFileBytes(c.path, 100);
            ADD_FAILURE() << c.path << " was read";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Cannot open file \"" + c.path + "\". " + std::string(c.reason));
        }
        EXPECT_THROW(LoadListFile(c.path), EFOpenError) << c.path;
    }
}

TEST(ReadFileBytes, ReadsOnlyUpToTheLimit) {
    TempDir dir;
    WriteBytes(dir / "f", "0123456789");
    EXPECT_EQ(ReadFileBytes(dir / "f", 4), "0123");
    EXPECT_EQ(ReadFileBytes(dir / "f", 10), "0123456789");
    EXPECT_EQ(ReadFileBytes(dir / "f", 1000), "0123456789");
}

TEST(ListFile, ATwentyMegabyteListIsReadForItsFirstSixteen) {
    TempDir dir;
    const std::string folder = "/home/u/Kuvat/" + std::string(180, 'k') + "/";
    std::string text;
    for (int i = 0; text.size() < (20u << 20); ++i) text += folder + std::to_string(i) + ".jpg\r\n";
    WriteBytes(dir / "tuikel.txt", text);
    const TStringList entries = LoadListFile(dir / "tuikel.txt");
    const std::string_view first = std::string_view(text).substr(0, 16u << 20);
    EXPECT_EQ(entries, SplitListText(first));
    EXPECT_EQ(entries.front(), folder + "0.jpg");
    EXPECT_EQ(entries.back(), first.substr(first.rfind('\n') + 1)) << "cut where 16 MB end";
}

TEST(WriteFileAtomic, RemovesTemporariesACrashLeft) {
    TempDir dir;
    const std::string path = dir / "tuikel.ini";
    WriteBytes(path, "old");
    // A rewrite killed half way: past the size limit the kernel ends the process (SIGXFSZ)
    // in the middle of writing its temporary file.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{10, 10};
        setrlimit(RLIMIT_FSIZE, &limit);
        WriteFileAtomic(path, std::string(100, 'x'));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    std::set<std::string> left = Names(dir.path());
    ASSERT_EQ(left.size(), 2u) << "the crash left its temporary file";
    left.erase("tuikel.ini");
    const std::string crashed = *left.begin();
    EXPECT_TRUE(crashed.starts_with("tuikel.ini.") && crashed.size() == 17) << crashed;
    EXPECT_EQ(ReadBytes(path), "old");

    // Files that only look alike stay: other names, other lengths, a word, a folder.
    const std::set<std::string> others = {"tuikel.ini.backup",  "tuikel.ini.Ab3x",
                                          "tuikel.txt.Ab3xYz",  "tuikel.ini.Ab3xYz7",
                                          "xtuikel.ini.Ab3xYz", "tuikel.ini.Ab-xYz"};
    for (const std::string& name : others) WriteBytes(dir / name, "keep");
    std::filesystem::create_directory(dir / "tuikel.ini.Dir123");
    WriteBytes(dir / "tuikel.ini.Q1w2e3", "an older crash");

    WriteFileAtomic(path, "new");
    std::set<std::string> expected = others;
    expected.insert({"tuikel.ini", "tuikel.ini.Dir123"});
    EXPECT_EQ(Names(dir.path()), expected);
    EXPECT_EQ(ReadBytes(path), "new");
}

TEST(WriteFileAtomic, ALinkStaysALinkAndItsTargetIsRewritten) {
    TempDir dir;
    std::filesystem::create_directories(dir / "conf");
    std::filesystem::create_directories(dir / "dotfiles/tuikelo");
    WriteBytes(dir / "dotfiles/tuikelo/real.ini", "old");
    chmod((dir / "dotfiles/tuikelo/real.ini").c_str(), 0640);
    // conf/tuikel.ini -> middle.ini -> ../dotfiles/tuikelo/real.ini, both relative
    std::filesystem::create_symlink("../dotfiles/tuikelo/real.ini", dir / "conf/middle.ini");
    std::filesystem::create_symlink("middle.ini", dir / "conf/tuikel.ini");
    WriteBytes(dir / "dotfiles/tuikelo/real.ini.Zz9Zz9", "left by a crash");

    WriteFileAtomic(dir / "conf/tuikel.ini", "new");
    EXPECT_TRUE(IsLink(dir / "conf/tuikel.ini"));
    EXPECT_EQ(LinkTarget(dir / "conf/tuikel.ini"), "middle.ini");
    EXPECT_TRUE(IsLink(dir / "conf/middle.ini"));
    EXPECT_EQ(ReadBytes(dir / "dotfiles/tuikelo/real.ini"), "new");
    EXPECT_EQ(Mode(dir / "dotfiles/tuikelo/real.ini"), 0640u);
    EXPECT_EQ(Names(dir / "conf"), (std::set<std::string>{"middle.ini", "tuikel.ini"}));
    EXPECT_EQ(Names(dir / "dotfiles/tuikelo"), std::set<std::string>{"real.ini"});

    // A link whose target does not exist yet: the target is made.
    std::filesystem::create_symlink(dir / "dotfiles/tuikelo/list.txt", dir / "conf/tuikel.txt");
    SaveListFile(dir / "conf/tuikel.txt", {"a", "b"});
    EXPECT_TRUE(IsLink(dir / "conf/tuikel.txt"));
    EXPECT_EQ(ReadBytes(dir / "dotfiles/tuikelo/list.txt"), "a\r\nb\r\n");
}

TEST(WriteFileAtomic, RefusesToReplaceWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.ini");
    std::filesystem::create_symlink("fifo", dir / "fifo.ini");
    std::filesystem::create_symlink("folder", dir / "folder.ini");
    std::filesystem::create_symlink("loop.ini", dir / "loop.ini");
    for (const char* name : {"zero.ini", "fifo.ini", "folder.ini", "loop.ini", "fifo", "folder"}) {
        const std::string path = dir / name;
        const bool link = IsLink(path);
        const std::string target = link ? LinkTarget(path) : "";
        try {
            WriteFileAtomic(path, "x");
            ADD_FAILURE() << name << " was replaced";
        } catch (const EWriteError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
        EXPECT_EQ(IsLink(path), link) << name;
        if (link) {
            EXPECT_EQ(LinkTarget(path), target) << name;
        }
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"fifo", "folder", "zero.ini", "fifo.ini",
                                                        "folder.ini", "loop.ini"}));
}

TEST(WriteFileAtomic, NoFileGetsMoreThanTheUmaskAllows) {
    struct Case {
        mode_t umask;
        std::optional<mode_t> before; // nullopt: a new file
        mode_t after;
    };
    const Case cases[] = {
        {022, std::nullopt, 0644}, {077, std::nullopt, 0600}, {002, std::nullopt, 0664},
        {077, 0644, 0600},         {077, 0666, 0600},         {022, 0600, 0600},
        {022, 0640, 0640},         {022, 0666, 0644},         {002, 0664, 0664},
        {022, 04755, 0755},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "tuikel.txt";
        if (c.before) {
            WriteBytes(path, "old");
            ASSERT_EQ(chmod(path.c_str(), *c.before), 0);
        }
        {
            TUmask mask(c.umask);
            SaveListFile(path, {"a"});
        }
        EXPECT_EQ(Mode(path), c.after)
            << std::oct << "umask " << c.umask << ", before " << (c.before ? *c.before : 0);
    }
}

} // namespace
