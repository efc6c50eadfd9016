#include "base/SysUtils.h"
#include "settings/Profile.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Found by the test framework beside the type it prints.
std::ostream& operator<<(std::ostream& os, const TSaverSettings& s) {
    return os << s.resolution << " backgroundColor=" << s.backgroundColor << " hints=" << s.hints
              << " backgroundSound=" << s.backgroundSound << " reserved=" << s.reserved
              << " shuffle=" << s.shuffle << " singlePicture=" << s.singlePicture
              << " changeResolution=" << s.changeResolution
              << " keepCurrentResolution=" << s.keepCurrentResolution
              << " intervalSeconds=" << s.intervalSeconds;
}

namespace {

using Settings = TSaverSettings;

// Each test gets its own configuration directory and starts from the defaults.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
    std::string Dir() const { return config / "tuikelo"; }
    std::string Ini() const { return Dir() + "/tuikel.ini"; }

    TempDir config;
    Settings settings; // the defaults
};

TEST_F(IniFile, WindowsDirectoryFollowsXdgConfigHome) {
    EXPECT_EQ(ConfigDirectory(), config.path() + "/tuikelo/");
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tuikelo/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tuikelo/");
}

TEST_F(IniFile, LoadReadsWhatTheFileHoldsAndKeepsTheRest) {
    struct Case {
        const char* name;
        const char* text;
        std::function<void(Settings&)> expect;
    };
    const auto unchanged = [](Settings&) {};
    const Case cases[] = {
        {"only nopeus", "[tuikelo]\nnopeus=12\n", [](Settings& s) { s.intervalSeconds = 12; }},
        {"0x hex", "[tuikelo]\ntaustavari=0xFF\n", [](Settings& s) { s.backgroundColor = 255; }},
        {"0X hex", "[tuikelo]\ntaustavari=0XfF\n", [](Settings& s) { s.backgroundColor = 255; }},
        {"dollar hex", "[tuikelo]\ntaustavari=$FF\n", [](Settings& s) { s.backgroundColor = 255; }},
        {"a word", "[tuikelo]\ntaustavari=red\n", unchanged},
        {"bare 0x", "[tuikelo]\ntaustavari=0x\n", unchanged},
        {"digits then letters", "[tuikelo]\nnopeus=12abc\n", unchanged},
        {"out of range", "[tuikelo]\nnopeus=4294967301\n", unchanged},
        {"negative", "[tuikelo]\nnopeus=-3\n", [](Settings& s) { s.intervalSeconds = -3; }},
        {"boolean 2", "[tuikelo]\narvotaan=2\n", [](Settings& s) { s.shuffle = true; }},
        {"boolean 0", "[tuikelo]\nteema=0\nvakimus=0\n",
         [](Settings& s) { s.backgroundSound = s.reserved = false; }},
        {"empty boolean", "[tuikelo]\nteema=\n", unchanged},
        {"case and blanks", "[ TUIKELO ]\r\n  NoPeUs =  7  \r\n",
         [](Settings& s) { s.intervalSeconds = 7; }},
        {"double quotes", "[tuikelo]\nresoluutio=\"1024x768\"\n",
         [](Settings& s) { s.resolution = "1024x768"; }},
        {"single quotes", "[tuikelo]\nresoluutio= '640x480' \n",
         [](Settings& s) { s.resolution = "640x480"; }},
        {"unmatched quotes", "[tuikelo]\nresoluutio=\"640x480'\n",
         [](Settings& s) { s.resolution = "\"640x480'"; }},
        {"size kept as written", "[tuikelo]\nresoluutio=1024X768\n",
         [](Settings& s) { s.resolution = "1024X768"; }},
        {"other section only", "[muu]\nnopeus=9\n", unchanged},
        {"first key wins", "[tuikelo]\nnopeus=3\nnopeus=4\n[tuikelo]\nnopeus=8\n",
         [](Settings& s) { s.intervalSeconds = 3; }},
        {"first section wins", "[tuikelo]\n[tuikelo]\nnopeus=4\n", unchanged},
        {"comment line", "[tuikelo]\n;nopeus=9\n", unchanged},
        {"no section line", "nopeus=9\n", unchanged},
        {"garbage",
         "\x7f"
         "ELF\x01\x00\xff\xfe[tui\nkelo]=\n\x00\x00",
         unchanged},
        {"the ten of older files, kaikkinaytot left at its default",
         "[tuikelo]\nresoluutio=1280x1024\ntaustavari=16711680\nohjekupla=0\nteema=0\n"
         "vakimus=0\narvotaan=1\nyksikuva=1\nresomuutos=1\nnykyresb=0\nnopeus=60\n",
         [](Settings& s) {
             s = {"1280x1024", 16711680, false, false, false, true, true, true, false, 60, true};
         }},
        {"kaikkinaytot off", "[tuikelo]\nkaikkinaytot=0\n",
         [](Settings& s) { s.allMonitors = false; }},
    };
    for (const Case& c : cases) {
        WriteBytes(Ini(), c.text);
        settings = {};
        LoadSettings(settings);
        Settings expected;
        c.expect(expected);
        EXPECT_EQ(settings, expected) << c.name;
    }
}

TEST_F(IniFile, MissingFileGivesTheDefaults) {
    LoadSettings(settings);
    EXPECT_EQ(settings, Settings{});
}

TEST_F(IniFile, ReadGivesAtMost1023Bytes) {
    WriteBytes(Ini(), "[tuikelo]\nresoluutio=" + std::string(5000, 'x') + "\n");
    LoadSettings(settings);
    EXPECT_EQ(settings.resolution, std::string(1023, 'x'));
}

TEST_F(IniFile, SaveCreatesThePrivateDirectoryAndWritesTheKeysInOrder) {
    settings = {"1024x768", 255, false, true, false, true, false, true, false, -7, false};
    SaveSettings(settings);
    EXPECT_EQ(ReadBytes(Ini()), "[tuikelo]\nresoluutio=1024x768\ntaustavari=255\nohjekupla=0\n"
                                "teema=1\nvakimus=0\narvotaan=1\nyksikuva=0\nresomuutos=1\n"
                                "nykyresb=0\nnopeus=-7\nkaikkinaytot=0\n");
    struct stat st;
    ASSERT_EQ(stat(Dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    Settings loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded, settings);
}

TEST_F(IniFile, SaveKeepsForeignLinesAndReplacesValuesWhereTheyStand) {
    WriteBytes(Ini(), "; oma kommentti\n[muu]\navain=arvo\n\n[TUIKELO]\nNopeus = 3\nvieras=1\n"
                      "vakimus=0\n\n[loppu]\nx=y");
    LoadSettings(settings);
    settings.intervalSeconds = 9;
    SaveSettings(settings);
    SaveSettings(settings);
    EXPECT_EQ(ReadBytes(Ini()), "; oma kommentti\n[muu]\navain=arvo\n\n[TUIKELO]\nNopeus=9\n"
                                "vieras=1\nvakimus=0\nresoluutio=800x600\ntaustavari=0\n"
                                "ohjekupla=1\nteema=1\narvotaan=0\nyksikuva=0\nresomuutos=0\n"
                                "nykyresb=1\nkaikkinaytot=1\n\n[loppu]\nx=y");
}

TEST_F(IniFile, WritesFollowTheFilesLineBreaks) {
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    };
    const Case cases[] = {
        {"", "s", "[s]\nk=v\n"},
        {"[a]\r\nx=1\r\n", "s", "[a]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        {"[a]\nx=1", "s", "[a]\nx=1\n\n[s]\nk=v\n"},
        {"[s]\nx=1", "S", "[s]\nx=1\nk=v\n"},
        {"[s]", "s", "[s]\nk=v\n"},
        {"[s]\r\nk = old \r\n", "s", "[s]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(SetProfileValue(c.before, c.section, "k", "v"), c.after);
}

TEST_F(IniFile, ATwoMegabyteFileIsReadForItsFirstMegabyte) {
    const size_t limit = 1u << 20;
    std::string text = "[tuikelo]\nnopeus=12\n";
    while (text.size() + 64 < limit - 12) text += ";" + std::string(62, 'c') + "\n";
    text += std::string(limit - 12 - text.size() - 1, ';') + "\n";
    text += "taustavari=42\n";
    ASSERT_EQ(text.substr(limit - 12, 12), "taustavari=4") << "the first megabyte ends there";
    while (text.size() < 2 * limit) text += ";" + std::string(62, 'c') + "\n";
    text += "resoluutio=1024x768\n";
    WriteBytes(Ini(), text);
    LoadSettings(settings);
    Settings expected;
    expected.intervalSeconds = 12;
    expected.backgroundColor = 4;
    EXPECT_EQ(settings, expected);
}

// The names of the directory's entries that each event of mask touched, in order.
std::vector<std::string> Events(int watch, uint32_t mask) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            if (event->mask & mask) names.emplace_back(event->len ? event->name : "");
            p += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

TEST_F(IniFile, OneSaveIsOneRewrite) {
    WriteBytes(Ini(), "[tuikelo]\nnopeus=3\n");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, Dir().c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    struct stat before {};
    ASSERT_EQ(stat(Ini().c_str(), &before), 0);

    settings.intervalSeconds = 9;
    SaveSettings(settings);
    // The kernel queued the events before the calls above returned.
    const std::vector<std::string> renamed = Events(watch, IN_MOVED_TO);
    close(watch);
    EXPECT_EQ(renamed, std::vector<std::string>{"tuikel.ini"});
    struct stat after {};
    ASSERT_EQ(stat(Ini().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    Settings loaded;
    LoadSettings(loaded);
    EXPECT_EQ(loaded, settings);
}

TEST_F(IniFile, ASaveFollowsALinkedFileAndKeepsTheLinkAndTheUmask) {
    const std::string target = config / "dotfiles/tuikel.ini";
    WriteBytes(target, "[tuikelo]\nnopeus=3\n");
    chmod(target.c_str(), 0644);
    std::filesystem::create_directories(Dir());
    std::filesystem::create_symlink(target, Ini());
    const mode_t old = umask(077);
    SaveSettings(settings);
    umask(old);
    struct stat st {};
    ASSERT_EQ(lstat(Ini().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(target), "[tuikelo]\nnopeus=5\nresoluutio=800x600\ntaustavari=0\n"
                                 "ohjekupla=1\nteema=1\nvakimus=1\narvotaan=0\nyksikuva=0\n"
                                 "resomuutos=0\nnykyresb=1\nkaikkinaytot=1\n");
}

TEST_F(IniFile, ALinkToADeviceIsNeitherReadNorReplaced) {
    std::filesystem::create_directories(Dir());
    std::filesystem::create_symlink("/dev/zero", Ini());
    LoadSettings(settings);
    EXPECT_EQ(settings, Settings{});
    try {
        SaveSettings(settings);
        ADD_FAILURE() << "saved";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + Ini());
    }
    EXPECT_EQ(std::filesystem::read_symlink(Ini()), "/dev/zero");
}

// Runs SaveSettings in a child process under a restriction and returns the error message
// it reported ("" when the write went through, "skip" when the restriction is unavailable).
std::string SaveInChild(const Settings& settings, const std::function<bool()>& restrict) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string report;
        if (!restrict()) {
            report = "skip";
        } else {
            try {
                SaveSettings(settings);
            } catch (const EWriteError& e) {
                report = e.what();
            }
        }
        if (write(fds[1], report.data(), report.size()) < 0) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return report;
}

TEST_F(IniFile, FailedWriteReportsThePathAndLeavesTheOldFileIntact) {
    struct Case {
        const char* name;
        std::function<bool()> restrict; // runs in the child
    };
    const Case cases[] = {
        {"read-only directory",
         [] {
             // Root writes anywhere; a plain user meets the directory's permissions.
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
             return true;
         }},
        {"full disk",
         [] {
             // Past the size limit a write fails as on a full disk.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit;
             getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 20;
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
    };
    const std::string old = "[tuikelo]\nnopeus=3\n";
    for (const Case& c : cases) {
        WriteBytes(Ini(), old);
        chmod(config.path().c_str(), 0755);
        chmod(Dir().c_str(), 0555);
        chmod(Ini().c_str(), 0644);
        settings.resolution = std::string(100, 'r');
        const std::string report = SaveInChild(settings, c.restrict);
        chmod(Dir().c_str(), 0700);
        if (report == "skip") {
            ADD_FAILURE() << c.name << ": the restriction could not be set up";
            continue;
        }
        EXPECT_EQ(report, "Unable to write to " + Ini()) << c.name;
        EXPECT_EQ(ReadBytes(Ini()), old) << c.name;
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Dir()))
            ++files;
        EXPECT_EQ(files, 1u) << c.name << ": a temporary file was left behind";
    }
}

} // namespace
