/*
 * Checks how the saver's settings are read from and written to tuikel.ini, from the rules of the
 * text format up to what a save does to links, modes and a file it cannot write. Most tests put
 * text in place, run LoadSettings or SaveSettings, and compare the resulting structure or the
 * exact bytes. The path comes from XDG_CONFIG_HOME, which the fixture sets for each test. Saves
 * expected to fail for lack of rights or space run in a child process, which reports its error
 * through a pipe.
 */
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
std::ostream& operator<<(std::ostream& Os, const TSaverSettings& S) {
    return Os << S.resolution << " backgroundColor=" << S.backgroundColor << " hints=" << S.hints
              << " backgroundSound=" << S.backgroundSound << " reserved=" << S.reserved
              << " shuffle=" << S.shuffle << " singlePicture=" << S.singlePicture
              << " changeResolution=" << S.changeResolution
              << " keepCurrentResolution=" << S.keepCurrentResolution
              << " intervalSeconds=" << S.intervalSeconds;
}

namespace {

using TSettings = TSaverSettings;

// Each test gets its own configuration directory and starts from the defaults.
// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class IniFile : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    // Nothing makes this directory in advance: SaveSettings must be able to create it.
    std::string Dir() const { return m_config / "tuikelo"; }
    std::string Ini() const { return Dir() + "/tuikel.ini"; }

    TTempDir m_config;
    TSettings m_settings; // the defaults
};

TEST_F(IniFile, WindowsDirectoryFollowsXdgConfigHome) {
    EXPECT_EQ(ConfigDirectory(), m_config.Path() + "/tuikelo/");
    // An empty variable and an unset one both lead to .config below HOME. The result ends with a
    // slash in each case.
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tuikelo/");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ConfigDirectory(), "/home/someone/.config/tuikelo/");
}

TEST_F(IniFile, LoadReadsWhatTheFileHoldsAndKeepsTheRest) {
    struct TCase {
        const char* name;
        const char* text;
        // Turns a structure of defaults into the expected one, so a case names only the fields
        // that its text changes.
        std::function<void(TSettings&)> expect;
    };
    // For text that must have no effect: a refused value leaves the default standing and does not
    // become 0 or false.
    const auto Unchanged = [](TSettings&) {};
    // Numbers may be decimal or hexadecimal with 0x, 0X or $, but one wrong character refuses the
    // whole value: 12abc is not 12. Names of sections and keys match in any case. Only a matching
    // pair of quotes is taken off. The first section of the name is the only one searched, even
    // when it is empty and a later one holds the key.
    const TCase Cases[] = {
        {"only nopeus", "[tuikelo]\nnopeus=12\n", [](TSettings& S) { S.intervalSeconds = 12; }},
        {"0x hex", "[tuikelo]\ntaustavari=0xFF\n", [](TSettings& S) { S.backgroundColor = 255; }},
        {"0X hex", "[tuikelo]\ntaustavari=0XfF\n", [](TSettings& S) { S.backgroundColor = 255; }},
        {"dollar hex", "[tuikelo]\ntaustavari=$FF\n",
         [](TSettings& S) { S.backgroundColor = 255; }},
        {"a word", "[tuikelo]\ntaustavari=red\n", Unchanged},
        {"bare 0x", "[tuikelo]\ntaustavari=0x\n", Unchanged},
        {"digits then letters", "[tuikelo]\nnopeus=12abc\n", Unchanged},
        {"out of range", "[tuikelo]\nnopeus=4294967301\n", Unchanged},
        {"negative", "[tuikelo]\nnopeus=-3\n", [](TSettings& S) { S.intervalSeconds = -3; }},
        {"boolean 2", "[tuikelo]\narvotaan=2\n", [](TSettings& S) { S.shuffle = true; }},
        {"boolean 0", "[tuikelo]\nteema=0\nvakimus=0\n",
         [](TSettings& S) { S.backgroundSound = S.reserved = false; }},
        {"empty boolean", "[tuikelo]\nteema=\n", Unchanged},
        {"case and blanks", "[ TUIKELO ]\r\n  NoPeUs =  7  \r\n",
         [](TSettings& S) { S.intervalSeconds = 7; }},
        {"double quotes", "[tuikelo]\nresoluutio=\"1024x768\"\n",
         [](TSettings& S) { S.resolution = "1024x768"; }},
        {"single quotes", "[tuikelo]\nresoluutio= '640x480' \n",
         [](TSettings& S) { S.resolution = "640x480"; }},
        {"unmatched quotes", "[tuikelo]\nresoluutio=\"640x480'\n",
         [](TSettings& S) { S.resolution = "\"640x480'"; }},
        {"size kept as written", "[tuikelo]\nresoluutio=1024X768\n",
         [](TSettings& S) { S.resolution = "1024X768"; }},
        {"other section only", "[muu]\nnopeus=9\n", Unchanged},
        {"first key wins", "[tuikelo]\nnopeus=3\nnopeus=4\n[tuikelo]\nnopeus=8\n",
         [](TSettings& S) { S.intervalSeconds = 3; }},
        {"first section wins", "[tuikelo]\n[tuikelo]\nnopeus=4\n", Unchanged},
        {"comment line", "[tuikelo]\n;nopeus=9\n", Unchanged},
        {"no section line", "nopeus=9\n", Unchanged},
        {"garbage",
         "\x7f"
         "ELF\x01\x00\xff\xfe[tui\nkelo]=\n\x00\x00",
         Unchanged},
        {"the ten of older files, kaikkinaytot left at its default",
         "[tuikelo]\nresoluutio=1280x1024\ntaustavari=16711680\nohjekupla=0\nteema=0\n"
         "vakimus=0\narvotaan=1\nyksikuva=1\nresomuutos=1\nnykyresb=0\nnopeus=60\n",
         [](TSettings& S) {
             // The values stand in the order of the structure's fields, and the last is
             // allMonitors, which the text does not mention and which must stay true.
             S = {"1280x1024", 16711680, false, false, false, true, true, true, false, 60, true};
         }},
        {"kaikkinaytot off", "[tuikelo]\nkaikkinaytot=0\n",
         [](TSettings& S) { S.allMonitors = false; }},
    };
    for (const TCase& c : Cases) {
        WriteBytes(Ini(), c.text);
        // Starts each case from the defaults, so that a value loaded by one cannot hide a failure
        // in the next.
        m_settings = {};
        LoadSettings(m_settings);
        TSettings Expected;
        c.expect(Expected);
        EXPECT_EQ(m_settings, Expected) << c.name;
    }
}

TEST_F(IniFile, MissingFileGivesTheDefaults) {
    LoadSettings(m_settings);
    EXPECT_EQ(m_settings, TSettings{});
}

TEST_F(IniFile, ReadGivesAtMost1023Bytes) {
    WriteBytes(Ini(), "[tuikelo]\nresoluutio=" + std::string(5000, 'x') + "\n");
    LoadSettings(m_settings);
    // The rest of an overlong value is dropped without an error.
    EXPECT_EQ(m_settings.resolution, std::string(1023, 'x'));
}

TEST_F(IniFile, SaveCreatesThePrivateDirectoryAndWritesTheKeysInOrder) {
    m_settings = {"1024x768", 255, false, true, false, true, false, true, false, -7, false};
    SaveSettings(m_settings);
    // Booleans are written as 0 and 1, the colour in decimal, and the interval keeps its sign.
    EXPECT_EQ(ReadBytes(Ini()), "[tuikelo]\nresoluutio=1024x768\ntaustavari=255\nohjekupla=0\n"
                                "teema=1\nvakimus=0\narvotaan=1\nyksikuva=0\nresomuutos=1\n"
                                "nykyresb=0\nnopeus=-7\nkaikkinaytot=0\n");
    struct stat St;
    ASSERT_EQ(stat(Dir().c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0700u);

    // Starts from the defaults, so each value that differs from them must have come from the file.
    TSettings Loaded;
    LoadSettings(Loaded);
    EXPECT_EQ(Loaded, m_settings);
}

TEST_F(IniFile, SaveKeepsForeignLinesAndReplacesValuesWhereTheyStand) {
    WriteBytes(Ini(), "; oma kommentti\n[muu]\navain=arvo\n\n[TUIKELO]\nNopeus = 3\nvieras=1\n"
                      "vakimus=0\n\n[loppu]\nx=y");
    LoadSettings(m_settings);
    m_settings.intervalSeconds = 9;
    SaveSettings(m_settings);
    // The second save must find every key the first one added and replace it there; otherwise keys
    // would pile up with each save.
    SaveSettings(m_settings);
    // Nopeus keeps its place and spelling and loses only the blanks around the equals sign.
    // Missing keys go after the section's last line, in the usual order and ahead of the blank
    // line before [loppu]. The file's last line still has no line break.
    EXPECT_EQ(ReadBytes(Ini()), "; oma kommentti\n[muu]\navain=arvo\n\n[TUIKELO]\nNopeus=9\n"
                                "vieras=1\nvakimus=0\nresoluutio=800x600\ntaustavari=0\n"
                                "ohjekupla=1\nteema=1\narvotaan=0\nyksikuva=0\nresomuutos=0\n"
                                "nykyresb=1\nkaikkinaytot=1\n\n[loppu]\nx=y");
}

TEST_F(IniFile, WritesFollowTheFilesLineBreaks) {
    struct TCase {
        const char* before;
        const char* section;
        const char* after;
    };
    // Added lines end the way the file's own lines do, and with LF where there is none to follow.
    // An unfinished last line is ended before anything is added. A new section is set off by a
    // blank line unless the text is empty, and S finds the existing [s].
    const TCase Cases[] = {
        {"", "s", "[s]\nk=v\n"},
        {"[a]\r\nx=1\r\n", "s", "[a]\r\nx=1\r\n\r\n[s]\r\nk=v\r\n"},
        {"[a]\nx=1", "s", "[a]\nx=1\n\n[s]\nk=v\n"},
        {"[s]\nx=1", "S", "[s]\nx=1\nk=v\n"},
        {"[s]", "s", "[s]\nk=v\n"},
        {"[s]\r\nk = old \r\n", "s", "[s]\r\nk=v\r\n"},
    };
    for (const TCase& c : Cases) EXPECT_EQ(SetProfileValue(c.before, c.section, "k", "v"), c.after);
}

TEST_F(IniFile, ATwoMegabyteFileIsReadForItsFirstMegabyte) {
    const size_t Limit = 1u << 20;
    // Comment lines of 64 bytes fill the space up to the limit, so that the limit falls inside the
    // value of taustavari.
    std::string Text = "[tuikelo]\nnopeus=12\n";
    while (Text.size() + 64 < Limit - 12) Text += ";" + std::string(62, 'c') + "\n";
    // One last comment line pads the text to exactly 12 bytes below the limit; the 1 taken off is
    // for its line break.
    Text += std::string(Limit - 12 - Text.size() - 1, ';') + "\n";
    Text += "taustavari=42\n";
    // "taustavari=4" is 12 characters, so the limit separates the 4 from the 2.
    ASSERT_EQ(Text.substr(Limit - 12, 12), "taustavari=4") << "the first megabyte ends there";
    while (Text.size() < 2 * Limit) Text += ";" + std::string(62, 'c') + "\n";
    // Lies past the limit, so the resolution must stay at its default.
    Text += "resoluutio=1024x768\n";
    WriteBytes(Ini(), Text);
    LoadSettings(m_settings);
    TSettings Expected;
    Expected.intervalSeconds = 12;
    // Of the 42 only the 4 is within the limit, and the cut value is taken as it stands.
    Expected.backgroundColor = 4;
    EXPECT_EQ(m_settings, Expected);
}

// The names of the directory's entries that each event of mask touched, in order.
std::vector<std::string> Events(int Watch, uint32_t Mask) {
    std::vector<std::string> Names;
    // The records are read in place through a cast, so the buffer needs their alignment.
    alignas(inotify_event) char Buffer[65536];
    // Watch must be non-blocking: on an empty queue read then returns -1 and ends the loop, where
    // a blocking one would wait. Events outside the mask are consumed too, so a second call would
    // not find them.
    for (ssize_t n; (n = read(Watch, Buffer, sizeof Buffer)) > 0;) {
        for (char* p = Buffer; p < Buffer + n;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(p);
            // The length is 0 for an event on the watched directory itself, which carries no name.
            if (Event->mask & Mask) Names.emplace_back(Event->len ? Event->name : "");
            // Records vary in size: len counts the name together with its padding, so it leads to
            // the next header.
            p += sizeof(inotify_event) + Event->len;
        }
    }
    return Names;
}

TEST_F(IniFile, OneSaveIsOneRewrite) {
    WriteBytes(Ini(), "[tuikelo]\nnopeus=3\n");
    const int Watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(Watch, 0);
    // Watches the directory because a rename puts another file in the old one's place, which a
    // watch on the file would not follow. It starts after the setup has written, so only the save
    // is seen.
    ASSERT_GE(inotify_add_watch(Watch, Dir().c_str(), IN_CREATE | IN_MOVED_TO | IN_MODIFY), 0);
    struct stat Before {};
    ASSERT_EQ(stat(Ini().c_str(), &Before), 0);

    m_settings.intervalSeconds = 9;
    SaveSettings(m_settings);
    // The kernel queued the events before the calls above returned.
    const std::vector<std::string> Renamed = Events(Watch, IN_MOVED_TO);
    close(Watch);
    // Eleven keys are saved, yet there is one rename: the whole text is put together before the
    // file is replaced.
    EXPECT_EQ(Renamed, std::vector<std::string>{"tuikel.ini"});
    struct stat After {};
    ASSERT_EQ(stat(Ini().c_str(), &After), 0);
    // Another inode number shows that a new file took the old one's place and that the old one was
    // not written over.
    EXPECT_NE(After.st_ino, Before.st_ino);
    TSettings Loaded;
    LoadSettings(Loaded);
    EXPECT_EQ(Loaded, m_settings);
}

TEST_F(IniFile, ASaveFollowsALinkedFileAndKeepsTheLinkAndTheUmask) {
    const std::string Target = m_config / "dotfiles/tuikel.ini";
    WriteBytes(Target, "[tuikelo]\nnopeus=3\n");
    chmod(Target.c_str(), 0644);
    std::filesystem::create_directories(Dir());
    std::filesystem::create_symlink(Target, Ini());
    // A mask of 077 takes the group's and others' rights from the 0644 set above, which gives the
    // 0600 expected below. The old mask is put back right after the save.
    const mode_t Old = umask(077);
    SaveSettings(m_settings);
    umask(Old);
    struct stat St {};
    // lstat looks at the link itself, while the stat that follows checks the target.
    ASSERT_EQ(lstat(Ini().c_str(), &St), 0);
    EXPECT_TRUE(S_ISLNK(St.st_mode));
    ASSERT_EQ(stat(Target.c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(Target), "[tuikelo]\nnopeus=5\nresoluutio=800x600\ntaustavari=0\n"
                                 "ohjekupla=1\nteema=1\nvakimus=1\narvotaan=0\nyksikuva=0\n"
                                 "resomuutos=0\nnykyresb=1\nkaikkinaytot=1\n");
}

TEST_F(IniFile, ALinkToADeviceIsNeitherReadNorReplaced) {
    std::filesystem::create_directories(Dir());
    std::filesystem::create_symlink("/dev/zero", Ini());
    // /dev/zero has no end, so a reader that opened it and read up to the end would not return.
    LoadSettings(m_settings);
    EXPECT_EQ(m_settings, TSettings{});
    try {
        SaveSettings(m_settings);
        ADD_FAILURE() << "saved";
    } catch (const EWriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + Ini());
    }
    EXPECT_EQ(std::filesystem::read_symlink(Ini()), "/dev/zero");
}

// Runs SaveSettings in a child process under a restriction and returns the error message
// it reported ("" when the write went through, "skip" when the restriction is unavailable).
std::string SaveInChild(const TSettings& Settings, const std::function<bool()>& Restrict) {
    // The restrictions change the user id or the limits of a whole process and cannot all be taken
    // back, so they are applied in a child, and only its message comes back through the pipe.
    int Fds[2];
    if (pipe(Fds) != 0) return "pipe failed";
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Fds[0]);
        std::string Report;
        if (!Restrict()) {
            Report = "skip";
        } else {
            try {
                SaveSettings(Settings);
            } catch (const EWriteError& e) {
                Report = e.what();
            }
        }
        // A successful save leaves Report empty, so nothing is written and the parent reads an
        // empty text.
        if (write(Fds[1], Report.data(), Report.size()) < 0) _exit(2);
        // Leaves without running the test program's exit handlers or this fixture's destructors,
        // which belong to the parent.
        _exit(0);
    }
    // The parent's copy of the writing end must be closed, or the read below would not meet the
    // end of the data after the child has gone.
    close(Fds[1]);
    std::string Report;
    char Buffer[512];
    for (ssize_t n; (n = read(Fds[0], Buffer, sizeof Buffer)) > 0;)
        Report.append(Buffer, size_t(n));
    close(Fds[0]);
    int Status = 0;
    // Collects the ended child, which would otherwise remain as a zombie.
    waitpid(Pid, &Status, 0);
    return Report;
}

TEST_F(IniFile, FailedWriteReportsThePathAndLeavesTheOldFileIntact) {
    struct TCase {
        const char* name;
        std::function<bool()> restrict; // runs in the child
    };
    const TCase Cases[] = {
        {"read-only directory",
         [] {
             // Root writes anywhere; a plain user meets the directory's permissions.
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
             // The group is given up before the user, since a process that is no longer root may
             // not change its group.
             return true;
         }},
        {"full disk",
         [] {
             // Past the size limit a write fails as on a full disk.
             signal(SIGXFSZ, SIG_IGN);
             rlimit Limit;
             getrlimit(RLIMIT_FSIZE, &Limit);
             // Twenty bytes are too few for the new text. With SIGXFSZ ignored, a write past them
             // returns an error instead of ending the child.
             Limit.rlim_cur = 20;
             return setrlimit(RLIMIT_FSIZE, &Limit) == 0;
         }},
    };
    const std::string Old = "[tuikelo]\nnopeus=3\n";
    for (const TCase& c : Cases) {
        WriteBytes(Ini(), Old);
        // The child may run as another user, who needs search permission here to reach the
        // directory below.
        chmod(m_config.Path().c_str(), 0755);
        // Without write permission on the directory no entry in it can be created or renamed by a
        // plain user.
        chmod(Dir().c_str(), 0555);
        chmod(Ini().c_str(), 0644);
        // A hundred letters take the new text well past the 20 bytes allowed in the second case.
        m_settings.resolution = std::string(100, 'r');
        const std::string Report = SaveInChild(m_settings, c.restrict);
        // Gives the write permission back before anything can leave this round of the loop, so
        // that the directory can be emptied again.
        chmod(Dir().c_str(), 0700);
        if (Report == "skip") {
            ADD_FAILURE() << c.name << ": the restriction could not be set up";
            continue;
        }
        EXPECT_EQ(Report, "Unable to write to " + Ini()) << c.name;
        // The old text must be whole: a save that wrote straight into the file could have cut it
        // short.
        EXPECT_EQ(ReadBytes(Ini()), Old) << c.name;
        size_t Files = 0;
        for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Dir()))
            ++Files;
        EXPECT_EQ(Files, 1u) << c.name << ": a temporary file was left behind";
    }
}

} // namespace
