#include "slideshow/PlayList.h"
#include "settings/Settings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <numeric>
#include <optional>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A frame that fails on the names in its bad set, as a frame fails on a broken picture.
class Frame : public TPictureFrame {
public:
    Frame(int width, int height, const std::set<std::string>& bad)
        : m_width(width), m_height(height), m_bad(bad) {}
    std::string FileName() const override { return m_name; }
    void SetFileName(const std::string& name) override {
        loads.push_back(name);
        m_name.clear();
        if (m_bad.contains(name)) throw std::runtime_error("BMP: broken");
        m_name = name;
    }
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void SetPosition(int l, int t) override { left = l, top = t; }

    std::vector<std::string> loads; // every assignment, in order
    int left = -1, top = -1;

private:
    std::string m_name;
    int m_width, m_height;
    const std::set<std::string>& m_bad;
};

class Host : public TSlideshowHost {
public:
    void StopTimer() override { ++stops; }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void StartSound(const std::string& path) override { sounds.push_back(path); }
    // Monitor 0 is 800 x 600, the next ones a portrait 1080 x 1920.
    int ScreenWidth(size_t monitor) const override { return monitor == 0 ? 800 : 1080; }
    int ScreenHeight(size_t monitor) const override { return monitor == 0 ? 600 : 1920; }

    int stops = 0;
    std::vector<std::string> messages, sounds;
};

using Shown = std::array<std::string, 5>; // centre, topLeft, topRight, bottomLeft, bottomRight

class PlayList : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", config.path().c_str(), 1); }
    Shown Frames() const {
        return {centre.FileName(), topLeft.FileName(), topRight.FileName(), bottomLeft.FileName(),
                bottomRight.FileName()};
    }
    void WriteList(const char* name, const std::string& text) {
        WriteBytes(ConfigDirectory() + name, text);
    }
    std::string Message(const std::string& entry) const {
        return "Kuva " + entry + " on viallinen tai\r" +
               "v\xc3\xa4\xc3\xa4r\xc3\xa4\xc3\xa4 tyyppi\xc3\xa4. Ohjelma "
               "keskeytet\xc3\xa4\xc3\xa4n.";
    }

    TempDir config;
    std::set<std::string> bad;
    Frame centre{266, 580, bad}, topLeft{267, 300, bad}, topRight{267, 300, bad},
        bottomLeft{267, 300, bad}, bottomRight{267, 300, bad};
    Host host;
    TSaverSettings settings; // the defaults
    TShowState state;
    TPlayList list{centre, topLeft, topRight, bottomLeft, bottomRight, host, settings, state};
};

TEST_F(PlayList, RotationMovesEachPictureThroughTheFourCorners) {
    WriteList("tuikel.txt", "a\r\nb\r\nc\r\n");
    list.SetUpRealRun();
    EXPECT_EQ(Frames(), (Shown{"a", "", "", "", ""}));
    const Shown after[] = {
        {"b", "a", "", "", ""},
        {"c", "b", "a", "", ""},
        {"a", "c", "b", "a", ""},
        {"b", "a", "c", "b", "a"},
    };
    for (const Shown& expected : after) {
        centre.SetPosition(-1, -1);
        list.Tick();
        EXPECT_EQ(Frames(), expected) << "tick " << state.tickNumber;
        EXPECT_EQ(centre.left, (800 - 266) / 2);
        EXPECT_EQ(centre.top, (600 - 580) / 2);
    }
    EXPECT_EQ(bottomRight.loads, (std::vector<std::string>{"a"})) << "untouched for three ticks";
    EXPECT_EQ(host.stops, 0);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlayList, SinglePictureModeCyclesTheCenterOnly) {
    settings.singlePicture = true;
    WriteList("tuikel.txt", "a\nb\n");
    list.SetUpRealRun();
    std::vector<std::string> seen{centre.FileName()};
    for (int tick = 0; tick < 4; ++tick) {
        list.Tick();
        seen.push_back(centre.FileName());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "a", "b", "a"}));
    EXPECT_TRUE(topLeft.loads.empty() && bottomRight.loads.empty());
    EXPECT_EQ(centre.left, -1) << "not re-centred";
    EXPECT_EQ(state.tickNumber, 0);
}

TEST_F(PlayList, OneEntryIsLoadedAgainOnEveryTick) {
    for (const bool single : {false, true}) {
        settings.singlePicture = single;
        centre.loads.clear();
        WriteList("tuikel.txt", "only\r\n");
        list.SetUpRealRun();
        list.Tick();
        list.Tick();
        EXPECT_EQ(centre.loads, (std::vector<std::string>{"only", "only", "only"}));
    }
}

TEST_F(PlayList, BadThirdPictureStopsTheTimerAndNamesIt) {
    bad = {"c"};
    WriteList("tuikel.txt", "a\r\nb\r\nc\r\nd\r\n");
    list.SetUpRealRun();
    list.Tick();
    list.Tick();
    EXPECT_EQ(Frames(), (Shown{"", "b", "a", "", ""}));
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.messages, (std::vector<std::string>{Message("c")}));
    EXPECT_EQ(centre.left, 267) << "re-centred after the failure too";

    // Pause starts the timer again: the show goes on from the next entry.
    list.Tick();
    EXPECT_EQ(Frames(), (Shown{"d", "", "b", "a", ""}));
    EXPECT_EQ(host.stops, 1);
}

TEST_F(PlayList, BadPictureInSinglePictureMode) {
    settings.singlePicture = true;
    bad = {"/kuvat/rikki.jpg"};
    WriteList("tuikel.txt", "a\n/kuvat/rikki.jpg\n");
    list.SetUpRealRun();
    list.Tick();
    EXPECT_EQ(centre.FileName(), "");
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.messages, (std::vector<std::string>{Message("/kuvat/rikki.jpg")}));
}

TEST_F(PlayList, EmptyPlayListChangesNothing) {
    list.SetUpRealRun();
    list.Tick();
    list.Tick();
    EXPECT_TRUE(centre.loads.empty() && topLeft.loads.empty());
    EXPECT_TRUE(host.sounds.empty() && host.messages.empty());
    EXPECT_EQ(state.tickNumber, 2);
}

TEST_F(PlayList, RealRunPlaysTheFirstSoundWhateverItsExtension) {
    struct Case {
        bool backgroundSound;
        std::optional<std::string> sound;
    };
    WriteList("tuikel.txt", "a\r\nb\r\n");
    WriteList("tuikel2.txt", "/m/Teema.WAV\r\n/m/b.wav\r\n");
    for (const Case& c : {Case{true, "/m/Teema.WAV"}, Case{false, std::nullopt}}) {
        settings.backgroundSound = c.backgroundSound;
        host.sounds.clear();
        list.SetUpRealRun();
        EXPECT_EQ(list.Pictures(), (TStringList{"a", "b"}));
        EXPECT_EQ(list.Sounds(), (TStringList{"/m/Teema.WAV", "/m/b.wav"}));
        EXPECT_EQ(host.sounds,
                  c.sound ? std::vector<std::string>{*c.sound} : std::vector<std::string>{});
    }
}

TEST_F(PlayList, RealRunWithoutListFilesStartsEmpty) {
    list.SetUpTestRun({{"old", false}}, {}, false);
    centre.loads.clear();
    list.Sounds() = {"old.wav"};
    list.SetUpRealRun();
    EXPECT_TRUE(list.Pictures().empty() && list.Sounds().empty());
    EXPECT_TRUE(centre.loads.empty() && host.sounds.empty());
}

TEST_F(PlayList, RealRunShufflesWhenAsked) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\n");
    settings.shuffle = true;
    SetRandSeed(7);
    list.SetUpRealRun();
    TStringList expected = {"a", "b", "c", "d", "e", "f", "g"};
    SetRandSeed(7);
    ShuffleList(expected);
    EXPECT_EQ(list.Pictures(), expected);
    EXPECT_EQ(centre.FileName(), expected[0]);
}

TEST_F(PlayList, AListFileThatIsNoRegularFileRaisesAtOnce) {
    const std::string dir = ConfigDirectory();
    std::filesystem::create_directories(dir);
    for (const char* name : {"tuikel.txt", "tuikel2.txt"}) {
        ASSERT_EQ(mkfifo((dir + name).c_str(), 0600), 0);
        EXPECT_THROW(list.SetUpRealRun(), EFOpenError) << name;
        std::filesystem::remove(dir + name);
        std::filesystem::create_symlink("/dev/zero", dir + name);
        EXPECT_THROW(list.SetUpRealRun(), EFOpenError) << name;
        std::filesystem::remove(dir + name);
    }
    // A directory is no file: as if the list were missing.
    std::filesystem::create_directory(dir + "tuikel.txt");
    list.SetUpRealRun();
    EXPECT_TRUE(list.Pictures().empty());
}

TEST_F(PlayList, TestRunUsesTheUncheckedPicturesAndOnlyALowerCaseWav) {
    struct Case {
        TStringList sounds;
        bool backgroundSound;
        std::optional<std::string> played;
    };
    const Case cases[] = {
        {{"/m/a.wav", "/m/b.wav"}, true, "/m/a.wav"}, {{"/m/a.WAV"}, true, std::nullopt},
        {{"/m/a.mp3"}, true, std::nullopt},           {{"/m/a.wav/teema"}, true, std::nullopt},
        {{"/m/a.wav"}, false, std::nullopt},          {{}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        host.sounds.clear();
        settings.backgroundSound = !c.backgroundSound;
        list.SetUpTestRun({{"a", false}, {"b", true}, {"c", false}}, c.sounds, c.backgroundSound);
        EXPECT_EQ(list.Pictures(), (TStringList{"a", "c"}));
        EXPECT_EQ(centre.FileName(), "a");
        EXPECT_EQ(settings.backgroundSound, c.backgroundSound);
        EXPECT_EQ(host.sounds,
                  c.played ? std::vector<std::string>{*c.played} : std::vector<std::string>{})
            << (c.sounds.empty() ? "" : c.sounds[0]);
    }
}

TEST_F(PlayList, TestRunWithEveryPictureCheckedShowsOnlyTheBackground) {
    list.SetUpTestRun({{"a", true}, {"b", true}}, {"/m/a.wav"}, true);
    EXPECT_TRUE(list.Pictures().empty());
    list.Tick();
    EXPECT_TRUE(centre.loads.empty());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.sounds, std::vector<std::string>{"/m/a.wav"});
}

TEST_F(PlayList, TestRunWithAnEmptyDialogListDoesNothing) {
    list.SetUpTestRun({}, {"/m/a.wav"}, false);
    EXPECT_TRUE(settings.backgroundSound) << "the Musiikki box is not taken over";
    EXPECT_TRUE(host.sounds.empty() && centre.loads.empty());
}

TEST_F(PlayList, ClosingATestRunResetsThePositionsButNotTheTicks) {
    list.SetUpTestRun({{"a", false}, {"b", false}, {"c", false}}, {}, false);
    for (int tick = 0; tick < 4; ++tick) list.Tick();
    settings.singlePicture = true;
    list.Tick();
    ASSERT_EQ(state.rotationIndex, 1);
    ASSERT_EQ(state.singleIndex, 1);
    state.ResetPositions();
    EXPECT_EQ(state.rotationIndex, 0);
    EXPECT_EQ(state.singleIndex, 0);
    EXPECT_EQ(state.tickNumber, 4);

    // A new window's empty side frames are assigned from its first tick on.
    settings.singlePicture = false;
    Frame k{266, 600, bad}, k2{267, 300, bad}, k3{267, 300, bad}, k4{267, 300, bad},
        k5{267, 300, bad};
    TPlayList next{k, k2, k3, k4, k5, host, settings, state};
    next.SetUpTestRun({{"x", false}, {"y", false}}, {}, false);
    next.Tick();
    EXPECT_EQ(k.FileName(), "y");
    EXPECT_EQ(k2.FileName(), "x");
    EXPECT_EQ(k5.loads, std::vector<std::string>{""});
}

TEST_F(PlayList, AFolderEntryStandsForThePicturesUnderIt) {
    TempDir pictures;
    const std::string p = pictures.path();
    for (const char* name : {"k/10.jpg", "k/2.jpg", "k/1.jpg", "k/lue.txt"})
        WriteBytes(p + "/" + name, "x");
    settings.singlePicture = true;
    WriteList("tuikel.txt", "a\r\n" + p + "/k\r\nz\r\n");
    list.SetUpRealRun();
    ASSERT_TRUE(list.WaitForAllPictures(std::chrono::minutes(1)));
    list.PicturesArrived();
    ASSERT_TRUE(list.AllFound());
    EXPECT_EQ(list.Pictures(),
              (TStringList{"a", p + "/k/1.jpg", p + "/k/2.jpg", p + "/k/10.jpg", "z"}));
    // The test run expands it alike.
    list.SetUpTestRun({{p + "/k", false}, {"b", true}}, {}, false);
    ASSERT_TRUE(list.WaitForAllPictures(std::chrono::minutes(1)));
    list.PicturesArrived();
    EXPECT_EQ(list.Pictures(), (TStringList{p + "/k/1.jpg", p + "/k/2.jpg", p + "/k/10.jpg"}));
    EXPECT_EQ(centre.FileName(), p + "/k/1.jpg");
}

TEST_F(PlayList, APictureUnderAFolderThatFailsIsPassedOverAListedOneStops) {
    TempDir pictures;
    const std::string k = pictures.path() + "/k/";
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) WriteBytes(k + name, "x");
    for (const bool single : {true, false}) {
        settings.singlePicture = single;
        state = {};
        host = {};
        // The first two fail: the first picture shown is the third.
        bad = {k + "1.jpg", k + "2.jpg", "listattu.jpg"};
        WriteList("tuikel.txt", k + "\n" + "listattu.jpg\n");
        list.SetUpRealRun();
        ASSERT_TRUE(list.WaitForAllPictures(std::chrono::minutes(1)));
        list.PicturesArrived();
        EXPECT_EQ(centre.FileName(), k + "3.jpg");
        EXPECT_TRUE(host.messages.empty());
        list.Tick();
        EXPECT_EQ(centre.FileName(), k + "4.jpg");
        // The listed picture fails as it always did: the message and the stop.
        list.Tick();
        EXPECT_EQ(centre.FileName(), "");
        EXPECT_EQ(host.messages, (std::vector<std::string>{Message("listattu.jpg")}));
        EXPECT_EQ(host.stops, 1);
        // Past the end, the bad ones at the start are passed over again in the same tick.
        list.Tick();
        EXPECT_EQ(centre.FileName(), k + "3.jpg");
        EXPECT_EQ(host.messages.size(), 1u);
    }
    // Every picture under the folder fails: the frame stays empty, no message.
    bad = {k + "1.jpg", k + "2.jpg", k + "3.jpg", k + "4.jpg"};
    WriteList("tuikel.txt", k + "\n");
    host = {};
    settings.singlePicture = true;
    list.SetUpRealRun();
    ASSERT_TRUE(list.WaitForAllPictures(std::chrono::minutes(1)));
    list.PicturesArrived();
    list.Tick();
    EXPECT_EQ(centre.FileName(), "");
    EXPECT_TRUE(host.messages.empty());
}

// Three monitors, each with its own five frames.
class MonitorsPlayList : public PlayList {
protected:
    std::vector<Shown> AllFrames() const {
        std::vector<Shown> shown;
        for (const auto& frames : monitors) {
            Shown one;
            for (size_t i = 0; i < 5; ++i) one[i] = frames[i].FileName();
            shown.push_back(one);
        }
        return shown;
    }
    std::vector<std::string> Next() {
        std::vector<std::string> names;
        for (const std::string* entry : many.NextEntries()) names.push_back(*entry);
        return names;
    }
    std::array<std::array<Frame, 5>, 3> monitors{{
        {{{266, 600, bad}, {267, 300, bad}, {267, 300, bad}, {267, 300, bad}, {267, 300, bad}}},
        {{{360, 1920, bad}, {360, 960, bad}, {360, 960, bad}, {360, 960, bad}, {360, 960, bad}}},
        {{{360, 1920, bad}, {360, 960, bad}, {360, 960, bad}, {360, 960, bad}, {360, 960, bad}}},
    }};
    std::vector<TMonitorFrames> Frames(size_t count) {
        std::vector<TMonitorFrames> all;
        for (size_t m = 0; m < count; ++m) {
            TMonitorFrames f;
            for (size_t i = 0; i < 5; ++i) f[i] = &monitors[m][i];
            all.push_back(f);
        }
        return all;
    }
    TPlayList many{Frames(2), host, settings, state};
};

TEST_F(MonitorsPlayList, MonitorsTakeTheEntriesInTurnAndEachRotatesItsOwnFrames) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n");
    many.SetUpRealRun();
    EXPECT_EQ(
        AllFrames(),
        (std::vector<Shown>{{"a", "", "", "", ""}, {"b", "", "", "", ""}, {"", "", "", "", ""}}));
    EXPECT_EQ(Next(), (std::vector<std::string>{"c", "d"}));
    const std::vector<Shown> after[] = {
        {{"c", "a", "", "", ""}, {"d", "b", "", "", ""}},
        {{"e", "c", "a", "", ""}, {"f", "d", "b", "", ""}},
        {{"g", "e", "c", "a", ""}, {"h", "f", "d", "b", ""}},
        {{"i", "g", "e", "c", "a"}, {"j", "h", "f", "d", "b"}},
        {{"k", "i", "g", "e", "c"}, {"a", "j", "h", "f", "d"}},
    };
    for (const std::vector<Shown>& expected : after) {
        const std::vector<std::string> next = Next();
        many.Tick();
        const std::vector<Shown> shown = AllFrames();
        EXPECT_EQ(std::vector<Shown>(shown.begin(), shown.begin() + 2), expected)
            << "tick " << state.tickNumber;
        EXPECT_EQ(next, (std::vector<std::string>{shown[0][0], shown[1][0]})) << "decoded ahead";
        // Ten pictures on two monitors: none twice at once.
        std::set<std::string> once;
        for (const Shown& frames : shown) {
            for (const std::string& name : frames) {
                if (!name.empty()) {
                    EXPECT_TRUE(once.insert(name).second) << name;
                }
            }
        }
    }
    // Each centre is centred in its own monitor.
    EXPECT_EQ(monitors[0][0].left, (800 - 266) / 2);
    EXPECT_EQ(monitors[1][0].left, (1080 - 360) / 2);
    EXPECT_TRUE(monitors[2][0].loads.empty());
}

// A window that decodes the first pictures ahead: the set-up shows nothing, FirstEntries names
// what the first showing takes, shuffled too, and PicturesArrived shows exactly those.
TEST_F(MonitorsPlayList, TheFirstPicturesAreNamedBeforeTheyAreShown) {
    for (const bool shuffle : {false, true}) {
        SCOPED_TRACE(shuffle);
        settings.shuffle = shuffle;
        state = {};
        for (auto& frames : monitors)
            for (Frame& frame : frames) frame.loads.clear();
        WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\n");
        many.SetFirstShownOnArrival(true);
        many.SetUpRealRun();
        EXPECT_FALSE(many.Started());
        EXPECT_TRUE(monitors[0][0].loads.empty() && monitors[1][0].loads.empty());
        std::vector<std::string> first;
        for (const std::string* entry : many.FirstEntries()) first.push_back(*entry);
        ASSERT_EQ(first.size(), size_t(2));
        many.PicturesArrived();
        EXPECT_TRUE(many.Started());
        EXPECT_EQ(monitors[0][0].loads, std::vector<std::string>{first[0]});
        EXPECT_EQ(monitors[1][0].loads, std::vector<std::string>{first[1]});
        EXPECT_TRUE(many.FirstEntries().empty());
    }
}

TEST_F(MonitorsPlayList, SinglePictureModeGivesEachMonitorTheNextEntry) {
    settings.singlePicture = true;
    WriteList("tuikel.txt", "a\nb\nc\n");
    many.SetUpRealRun();
    std::vector<std::string> seen;
    for (int tick = 0; tick < 3; ++tick) {
        seen.push_back(monitors[0][0].FileName() + monitors[1][0].FileName());
        many.Tick();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"ab", "ca", "bc"}));
    EXPECT_TRUE(monitors[0][1].loads.empty() && monitors[1][4].loads.empty());
}

TEST_F(MonitorsPlayList, AMonitorAddedTakesTheNextEntryAtOnceAndARemovedOneDropsOut) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\n");
    many.SetUpRealRun();
    many.SetMonitors(Frames(3));
    EXPECT_EQ(AllFrames()[2], (Shown{"c", "", "", "", ""}));
    EXPECT_EQ(Next(), (std::vector<std::string>{"d", "e", "f"}));
    many.Tick();
    EXPECT_EQ(AllFrames(),
              (std::vector<Shown>{
                  {"d", "a", "", "", ""}, {"e", "b", "", "", ""}, {"f", "c", "", "", ""}}));
    many.SetMonitors(Frames(1));
    many.Tick();
    EXPECT_EQ(AllFrames()[0], (Shown{"g", "d", "a", "", ""}));
    EXPECT_EQ(AllFrames()[1][0], "e") << "left as it was";
}

TEST_F(MonitorsPlayList, ABadPictureStopsTheShowAtItsMonitor) {
    bad = {"c"};
    WriteList("tuikel.txt", "a\nb\nc\nd\n");
    many.SetUpRealRun();
    many.Tick();
    EXPECT_EQ(host.stops, 1);
    EXPECT_EQ(host.messages, (std::vector<std::string>{Message("c")}));
    EXPECT_TRUE(monitors[1][0].FileName() == "b") << "the next monitor is left alone";
}

TEST_F(MonitorsPlayList, AFirstListedPictureThatFailsLeavesEveryMonitorInTheColorUntilATick) {
    bad = {"a"};
    WriteList("tuikel.txt", "a\nb\nc\n");
    EXPECT_THROW(many.SetUpRealRun(), std::runtime_error);
    many.SetMonitors(Frames(2)); // the layout again, as every tick and monitor change does
    EXPECT_EQ(AllFrames()[0][0], "");
    EXPECT_TRUE(monitors[1][0].loads.empty());
    many.Tick();
    EXPECT_EQ(monitors[0][0].FileName(), "b");
    EXPECT_EQ(monitors[1][0].FileName(), "c");
}

TEST_F(MonitorsPlayList, EachMonitorPassesOverThePicturesUnderAFolderThatFail) {
    TempDir pictures;
    const std::string k = pictures.path() + "/k/";
    for (const char* name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"})
        WriteBytes(k + name, "x");
    bad = {k + "1.jpg", k + "3.jpg"};
    WriteList("tuikel.txt", k + "\n");
    many.SetUpRealRun();
    ASSERT_TRUE(many.WaitForAllPictures(std::chrono::minutes(1)));
    many.PicturesArrived();
    // The first monitor passes over 1, the second starts after it and passes over 3.
    EXPECT_EQ(monitors[0][0].FileName(), k + "2.jpg");
    EXPECT_EQ(monitors[1][0].FileName(), k + "4.jpg");
    many.Tick();
    EXPECT_EQ(monitors[0][0].FileName(), k + "5.jpg");
    EXPECT_EQ(monitors[1][0].FileName(), k + "2.jpg") << "1 passed over after the end";
    EXPECT_EQ(monitors[1][1].FileName(), k + "4.jpg");
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.stops, 0);
}

// The shuffle as first written: each move shifts the entries in between.
std::vector<uint32_t> ShuffledByMoves(size_t n) {
    std::vector<uint32_t> list(n);
    std::iota(list.begin(), list.end(), 0u);
    const int32_t count = int32_t(n);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t r = Random(count);
        if (r > i)
            std::rotate(list.begin() + i, list.begin() + i + 1, list.begin() + r + 1);
        else
            std::rotate(list.begin() + r, list.begin() + i, list.begin() + i + 1);
    }
    return list;
}

TEST(ShuffleList, GivesTheOrderOfMovingEachEntryInTurn) {
    struct Case {
        size_t size;
        uint32_t seeds;
    };
    const Case cases[] = {{0, 3},    {1, 3},    {2, 50},    {3, 50},    {5, 100},
                          {17, 100}, {64, 100}, {1000, 20}, {100000, 1}};
    for (const Case& c : cases) {
        for (uint32_t seed = 0; seed < c.seeds; ++seed) {
            SetRandSeed(seed);
            const std::vector<uint32_t> expected = ShuffledByMoves(c.size);
            const int32_t nextExpected = Random(1000000);
            SetRandSeed(seed);
            std::vector<uint32_t> list(c.size);
            std::iota(list.begin(), list.end(), 0u);
            ShuffleList(list);
            ASSERT_EQ(list, expected) << c.size << " entries, seed " << seed;
            ASSERT_EQ(Random(1000000), nextExpected) << "the same number of draws";
        }
    }
}

TEST(ShuffleList, IsAPermutationAndReachesEveryOrder) {
    std::set<TStringList> orders;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        SetRandSeed(seed);
        TStringList entries = {"a", "b", "c", "a"};
        ShuffleList(entries);
        TStringList sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, (TStringList{"a", "a", "b", "c"}));
        orders.insert(entries);
    }
    EXPECT_EQ(orders.size(), 12u) << "4 entries, one repeated: 12 orders";
    TStringList none;
    ShuffleList(none);
    EXPECT_TRUE(none.empty());
}

} // namespace
