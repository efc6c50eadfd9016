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
class TFrame : public TPictureFrame {
public:
    // The set of bad names is kept by reference, so a test can change which pictures fail after
    // the frames are built. The set must outlive the frame.
    TFrame(int Width, int Height, const std::set<std::string>& Bad)
        : m_width(Width), m_height(Height), m_bad(Bad) {}
    std::string FileName() const override { return m_name; }
    void SetFileName(const std::string& Name) override {
        // The assignment is recorded before it can fail, and the old name is cleared before the
        // throw, so a failed load leaves the frame empty and still shows up in loads.
        loads.push_back(Name);
        m_name.clear();
        if (m_bad.contains(Name)) throw std::runtime_error("BMP: broken");
        m_name = Name;
    }
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    void SetPosition(int L, int T) override { left = L, top = T; }

    std::vector<std::string> loads; // every assignment, in order
    // No centred picture here gets a negative position, so -1 tells that the frame was not placed.
    int left = -1, top = -1;

private:
    std::string m_name;
    int m_width, m_height;
    const std::set<std::string>& m_bad;
};

// Records what the play list asks of its window instead of doing it. Assigning {} to it wipes the
// record in place, so a play list built on it goes on using the same object.
class THost : public TSlideshowHost {
public:
    void StopTimer() override { ++stops; }
    void ShowMessage(const std::string& Text) override { messages.push_back(Text); }
    void StartSound(const std::string& Path) override { sounds.push_back(Path); }
    // Monitor 0 is 800 x 600, the next ones a portrait 1080 x 1920.
    int ScreenWidth(size_t Monitor) const override { return Monitor == 0 ? 800 : 1080; }
    int ScreenHeight(size_t Monitor) const override { return Monitor == 0 ? 600 : 1920; }

    int stops = 0;
    std::vector<std::string> messages, sounds;
};

using TFramePaths =
    std::array<std::string, 5>; // centre, topLeft, topRight, bottomLeft, bottomRight

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class PlayList : public ::testing::Test {
protected:
    // Points the configuration directory into the test's own temporary directory, so the user's
    // lists are neither read nor overwritten. The last argument replaces the value that an earlier
    // test left in the process.
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1); }
    TFramePaths Frames() const {
        return {m_centre.FileName(), m_topLeft.FileName(), m_topRight.FileName(),
                m_bottomLeft.FileName(), m_bottomRight.FileName()};
    }
    void WriteList(const char* Name, const std::string& Text) {
        // The name is appended as it is, so ConfigDirectory has to end in a slash.
        WriteBytes(ConfigDirectory() + Name, Text);
    }
    // The expected text is spelled out in full, with ä as its two UTF-8 bytes and a lone CR as the
    // line break, so a change of one byte is noticed.
    std::string Message(const std::string& Entry) const {
        return "Kuva " + Entry + " on viallinen tai\r" +
               "v\xc3\xa4\xc3\xa4r\xc3\xa4\xc3\xa4 tyyppi\xc3\xa4. Ohjelma "
               "keskeytet\xc3\xa4\xc3\xa4n.";
    }

    // The order of these members matters. The frames refer to m_bad, and m_list is given the
    // frames, host, settings and state, so each must be built before its user; destruction then
    // runs the other way round.
    TTempDir m_config;
    std::set<std::string> m_bad;
    TFrame m_centre{266, 580, m_bad}, m_topLeft{267, 300, m_bad}, m_topRight{267, 300, m_bad},
        m_bottomLeft{267, 300, m_bad}, m_bottomRight{267, 300, m_bad};
    THost m_host;
    TSaverSettings m_settings; // the defaults
    TShowState m_state;
    TPlayList m_list{m_centre,      m_topLeft, m_topRight, m_bottomLeft,
                     m_bottomRight, m_host,    m_settings, m_state};
};

TEST_F(PlayList, RotationMovesEachPictureThroughTheFourCorners) {
    WriteList("tuikel.txt", "a\r\nb\r\nc\r\n");
    m_list.SetUpRealRun();
    EXPECT_EQ(Frames(), (TFramePaths{"a", "", "", "", ""}));
    // A picture goes from the centre to the top left, top right, bottom left and bottom right, one
    // step a tick. With three entries in five frames, a and b are each seen twice by the fourth
    // tick.
    const TFramePaths After[] = {
        {"b", "a", "", "", ""},
        {"c", "b", "a", "", ""},
        {"a", "c", "b", "a", ""},
        {"b", "a", "c", "b", "a"},
    };
    for (const TFramePaths& Expected : After) {
        // Moves the centre away so that the checks below prove this tick placed it: left is 267
        // and top is 10.
        m_centre.SetPosition(-1, -1);
        m_list.Tick();
        EXPECT_EQ(Frames(), Expected) << "tick " << m_state.tickNumber;
        EXPECT_EQ(m_centre.left, (800 - 266) / 2);
        EXPECT_EQ(m_centre.top, (600 - 580) / 2);
    }
    EXPECT_EQ(m_bottomRight.loads, (std::vector<std::string>{"a"})) << "untouched for three ticks";
    EXPECT_EQ(m_host.stops, 0);
    EXPECT_TRUE(m_host.messages.empty());
}

TEST_F(PlayList, SinglePictureModeCyclesTheCenterOnly) {
    m_settings.singlePicture = true;
    WriteList("tuikel.txt", "a\nb\n");
    m_list.SetUpRealRun();
    std::vector<std::string> Seen{m_centre.FileName()};
    for (int Tick = 0; Tick < 4; ++Tick) {
        m_list.Tick();
        Seen.push_back(m_centre.FileName());
    }
    EXPECT_EQ(Seen, (std::vector<std::string>{"a", "b", "a", "b", "a"}));
    EXPECT_TRUE(m_topLeft.loads.empty() && m_bottomRight.loads.empty());
    EXPECT_EQ(m_centre.left, -1) << "not re-centred";
    // Single picture mode keeps its own index and leaves the tick count of the rotation alone.
    EXPECT_EQ(m_state.tickNumber, 0);
}

// With one entry the next picture is the one already shown, yet it is assigned anew: once by the
// set-up and once by each of the two ticks, three loads in both modes.
TEST_F(PlayList, OneEntryIsLoadedAgainOnEveryTick) {
    for (const bool Single : {false, true}) {
        m_settings.singlePicture = Single;
        // Both rounds use the same frame, so the loads of the first must not count in the second.
        m_centre.loads.clear();
        WriteList("tuikel.txt", "only\r\n");
        m_list.SetUpRealRun();
        m_list.Tick();
        m_list.Tick();
        EXPECT_EQ(m_centre.loads, (std::vector<std::string>{"only", "only", "only"}));
    }
}

TEST_F(PlayList, BadThirdPictureStopsTheTimerAndNamesIt) {
    m_bad = {"c"};
    WriteList("tuikel.txt", "a\r\nb\r\nc\r\nd\r\n");
    m_list.SetUpRealRun();
    m_list.Tick();
    m_list.Tick();
    // The corners have moved on although the centre failed: the failure empties one frame and does
    // not undo the tick.
    EXPECT_EQ(Frames(), (TFramePaths{"", "b", "a", "", ""}));
    EXPECT_EQ(m_host.stops, 1);
    EXPECT_EQ(m_host.messages, (std::vector<std::string>{Message("c")}));
    EXPECT_EQ(m_centre.left, 267) << "re-centred after the failure too";

    // Pause starts the timer again: the show goes on from the next entry.
    m_list.Tick();
    // The corners take what their neighbour frames hold, not the list entries. The centre was
    // empty after c, so the top left is now empty too, and the gap travels on with the rotation.
    EXPECT_EQ(Frames(), (TFramePaths{"d", "", "b", "a", ""}));
    EXPECT_EQ(m_host.stops, 1);
}

TEST_F(PlayList, BadPictureInSinglePictureMode) {
    m_settings.singlePicture = true;
    m_bad = {"/kuvat/rikki.jpg"};
    WriteList("tuikel.txt", "a\n/kuvat/rikki.jpg\n");
    m_list.SetUpRealRun();
    m_list.Tick();
    EXPECT_EQ(m_centre.FileName(), "");
    EXPECT_EQ(m_host.stops, 1);
    EXPECT_EQ(m_host.messages, (std::vector<std::string>{Message("/kuvat/rikki.jpg")}));
}

// No list file is written, so both lists are empty. The ticks are still counted, though no frame
// is assigned.
TEST_F(PlayList, EmptyPlayListChangesNothing) {
    m_list.SetUpRealRun();
    m_list.Tick();
    m_list.Tick();
    EXPECT_TRUE(m_centre.loads.empty() && m_topLeft.loads.empty());
    EXPECT_TRUE(m_host.sounds.empty() && m_host.messages.empty());
    EXPECT_EQ(m_state.tickNumber, 2);
}

// The real run starts the first sound without a look at its extension, upper case included. With
// background sound off nothing is started, yet the sound list is still loaded.
TEST_F(PlayList, RealRunPlaysTheFirstSoundWhateverItsExtension) {
    struct TCase {
        bool backgroundSound;
        std::optional<std::string> sound;
    };
    WriteList("tuikel.txt", "a\r\nb\r\n");
    WriteList("tuikel2.txt", "/m/Teema.WAV\r\n/m/b.wav\r\n");
    for (const TCase& c : {TCase{true, "/m/Teema.WAV"}, TCase{false, std::nullopt}}) {
        m_settings.backgroundSound = c.backgroundSound;
        m_host.sounds.clear();
        m_list.SetUpRealRun();
        EXPECT_EQ(m_list.Pictures(), (TStringList{"a", "b"}));
        EXPECT_EQ(m_list.Sounds(), (TStringList{"/m/Teema.WAV", "/m/b.wav"}));
        EXPECT_EQ(m_host.sounds,
                  c.sound ? std::vector<std::string>{*c.sound} : std::vector<std::string>{});
    }
}

TEST_F(PlayList, RealRunWithoutListFilesStartsEmpty) {
    // Leaves a picture and a sound from an earlier run behind, so that the real run has something
    // to clear. The loads are wiped because the test run has already shown its picture.
    m_list.SetUpTestRun({{"old", false}}, {}, false);
    m_centre.loads.clear();
    m_list.Sounds() = {"old.wav"};
    m_list.SetUpRealRun();
    EXPECT_TRUE(m_list.Pictures().empty() && m_list.Sounds().empty());
    EXPECT_TRUE(m_centre.loads.empty() && m_host.sounds.empty());
}

TEST_F(PlayList, RealRunShufflesWhenAsked) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\n");
    m_settings.shuffle = true;
    SetRandSeed(7);
    m_list.SetUpRealRun();
    TStringList Expected = {"a", "b", "c", "d", "e", "f", "g"};
    // The same seed makes both shuffles draw alike. This holds as long as the set-up takes no
    // other random number before it shuffles.
    SetRandSeed(7);
    ShuffleList(Expected);
    EXPECT_EQ(m_list.Pictures(), Expected);
    EXPECT_EQ(m_centre.FileName(), Expected[0]);
}

TEST_F(PlayList, AListFileThatIsNoRegularFileRaisesAtOnce) {
    const std::string Dir = ConfigDirectory();
    std::filesystem::create_directories(Dir);
    for (const char* Name : {"tuikel.txt", "tuikel2.txt"}) {
        // Opening a FIFO for reading blocks until a writer comes, and /dev/zero has no end. Both
        // must be turned down by file type before any reading, or the set-up would hang.
        ASSERT_EQ(mkfifo((Dir + Name).c_str(), 0600), 0);
        EXPECT_THROW(m_list.SetUpRealRun(), EFOpenError) << Name;
        std::filesystem::remove(Dir + Name);
        std::filesystem::create_symlink("/dev/zero", Dir + Name);
        EXPECT_THROW(m_list.SetUpRealRun(), EFOpenError) << Name;
        std::filesystem::remove(Dir + Name);
    }
    // A directory is no file: as if the list were missing.
    std::filesystem::create_directory(Dir + "tuikel.txt");
    // The set-up has to tell a directory apart beforehand, since LoadListFile raises when it is
    // given one.
    m_list.SetUpRealRun();
    EXPECT_TRUE(m_list.Pictures().empty());
}

TEST_F(PlayList, TestRunUsesTheUncheckedPicturesAndOnlyALowerCaseWav) {
    struct TCase {
        TStringList sounds;
        bool backgroundSound;
        std::optional<std::string> played;
    };
    // Unlike the real run, the test run wants the first sound to end in .wav in lower case. In
    // "/m/a.wav/teema" the extension sits in the middle of the path, so nothing is played. Of two
    // sounds just the first is started.
    const TCase Cases[] = {
        {{"/m/a.wav", "/m/b.wav"}, true, "/m/a.wav"}, {{"/m/a.WAV"}, true, std::nullopt},
        {{"/m/a.mp3"}, true, std::nullopt},           {{"/m/a.wav/teema"}, true, std::nullopt},
        {{"/m/a.wav"}, false, std::nullopt},          {{}, true, std::nullopt},
    };
    for (const TCase& c : Cases) {
        m_host.sounds.clear();
        // Starts from the opposite value, so the check below proves that the run copied the flag
        // into the settings.
        m_settings.backgroundSound = !c.backgroundSound;
        m_list.SetUpTestRun({{"a", false}, {"b", true}, {"c", false}}, c.sounds, c.backgroundSound);
        EXPECT_EQ(m_list.Pictures(), (TStringList{"a", "c"}));
        EXPECT_EQ(m_centre.FileName(), "a");
        EXPECT_EQ(m_settings.backgroundSound, c.backgroundSound);
        EXPECT_EQ(m_host.sounds,
                  c.played ? std::vector<std::string>{*c.played} : std::vector<std::string>{})
            << (c.sounds.empty() ? "" : c.sounds[0]);
    }
}

TEST_F(PlayList, TestRunWithEveryPictureCheckedShowsOnlyTheBackground) {
    // The dialog list is not empty here, merely all checked. So the run goes ahead and starts the
    // sound, unlike a run with no dialog pictures at all.
    m_list.SetUpTestRun({{"a", true}, {"b", true}}, {"/m/a.wav"}, true);
    EXPECT_TRUE(m_list.Pictures().empty());
    m_list.Tick();
    EXPECT_TRUE(m_centre.loads.empty());
    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_EQ(m_host.sounds, std::vector<std::string>{"/m/a.wav"});
}

TEST_F(PlayList, TestRunWithAnEmptyDialogListDoesNothing) {
    m_list.SetUpTestRun({}, {"/m/a.wav"}, false);
    // The setting is on by default and false was passed in, so a value still true shows that the
    // run returned before touching the settings.
    EXPECT_TRUE(m_settings.backgroundSound) << "the Musiikki box is not taken over";
    EXPECT_TRUE(m_host.sounds.empty() && m_centre.loads.empty());
}

TEST_F(PlayList, ClosingATestRunResetsThePositionsButNotTheTicks) {
    m_list.SetUpTestRun({{"a", false}, {"b", false}, {"c", false}}, {}, false);
    // Three entries and four ticks take the rotation index through 1, 2, 0 and 1. The single tick
    // that follows moves the other index from 0 to 1 and leaves the tick count at 4.
    for (int Tick = 0; Tick < 4; ++Tick) m_list.Tick();
    m_settings.singlePicture = true;
    m_list.Tick();
    ASSERT_EQ(m_state.rotationIndex, 1);
    ASSERT_EQ(m_state.singleIndex, 1);
    m_state.ResetPositions();
    EXPECT_EQ(m_state.rotationIndex, 0);
    EXPECT_EQ(m_state.singleIndex, 0);
    EXPECT_EQ(m_state.tickNumber, 4);

    // A new window's empty side frames are assigned from its first tick on.
    m_settings.singlePicture = false;
    TFrame k{266, 600, m_bad}, K2{267, 300, m_bad}, K3{267, 300, m_bad}, K4{267, 300, m_bad},
        K5{267, 300, m_bad};
    // The new list shares the state of the old one, as a window opened again would: its positions
    // start from 0, but its tick count goes on from 4.
    TPlayList Next{k, K2, K3, K4, K5, m_host, m_settings, m_state};
    Next.SetUpTestRun({{"x", false}, {"y", false}}, {}, false);
    Next.Tick();
    EXPECT_EQ(k.FileName(), "y");
    EXPECT_EQ(K2.FileName(), "x");
    // After four ticks of an earlier show no side frame is held back any longer, so even the last
    // one is assigned at once, though with an empty name. In a fresh show it would stay untouched
    // for three ticks.
    EXPECT_EQ(K5.loads, std::vector<std::string>{""});
}

TEST_F(PlayList, AFolderEntryStandsForThePicturesUnderIt) {
    TTempDir Pictures;
    const std::string P = Pictures.Path();
    for (const char* Name : {"k/10.jpg", "k/2.jpg", "k/1.jpg", "k/lue.txt"})
        WriteBytes(P + "/" + Name, "x");
    m_settings.singlePicture = true;
    WriteList("tuikel.txt", "a\r\n" + P + "/k\r\nz\r\n");
    m_list.SetUpRealRun();
    // The wait lets the search finish and PicturesArrived then takes the finds into the show, so
    // the list is compared after both. The minute is an upper limit, not a delay.
    ASSERT_TRUE(m_list.WaitForAllPictures(std::chrono::minutes(1)));
    m_list.PicturesArrived();
    ASSERT_TRUE(m_list.AllFound());
    // The folder's pictures take its place between a and z, in natural order with 10 last. The
    // text file is left out.
    EXPECT_EQ(m_list.Pictures(),
              (TStringList{"a", P + "/k/1.jpg", P + "/k/2.jpg", P + "/k/10.jpg", "z"}));
    // The test run expands it alike.
    m_list.SetUpTestRun({{P + "/k", false}, {"b", true}}, {}, false);
    ASSERT_TRUE(m_list.WaitForAllPictures(std::chrono::minutes(1)));
    m_list.PicturesArrived();
    EXPECT_EQ(m_list.Pictures(), (TStringList{P + "/k/1.jpg", P + "/k/2.jpg", P + "/k/10.jpg"}));
    EXPECT_EQ(m_centre.FileName(), P + "/k/1.jpg");
}

TEST_F(PlayList, APictureUnderAFolderThatFailsIsPassedOverAListedOneStops) {
    TTempDir Pictures;
    const std::string K = Pictures.Path() + "/k/";
    for (const char* Name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg"}) WriteBytes(K + Name, "x");
    for (const bool Single : {true, false}) {
        m_settings.singlePicture = Single;
        // Both rounds share state and host. They are reset in place, as the play list keeps
        // working on these same objects.
        m_state = {};
        // The bad set is given before the set-up, as the first showing must already pass over the
        // broken ones.
        m_host = {};
        // The first two fail: the first picture shown is the third.
        m_bad = {K + "1.jpg", K + "2.jpg", "listattu.jpg"};
        WriteList("tuikel.txt", K + "\n" + "listattu.jpg\n");
        m_list.SetUpRealRun();
        ASSERT_TRUE(m_list.WaitForAllPictures(std::chrono::minutes(1)));
        m_list.PicturesArrived();
        EXPECT_EQ(m_centre.FileName(), K + "3.jpg");
        EXPECT_TRUE(m_host.messages.empty());
        m_list.Tick();
        EXPECT_EQ(m_centre.FileName(), K + "4.jpg");
        // The listed picture fails as it always did: the message and the stop.
        m_list.Tick();
        EXPECT_EQ(m_centre.FileName(), "");
        EXPECT_EQ(m_host.messages, (std::vector<std::string>{Message("listattu.jpg")}));
        EXPECT_EQ(m_host.stops, 1);
        // Past the end, the bad ones at the start are passed over again in the same tick.
        m_list.Tick();
        EXPECT_EQ(m_centre.FileName(), K + "3.jpg");
        EXPECT_EQ(m_host.messages.size(), 1u);
    }
    // Every picture under the folder fails: the frame stays empty, no message.
    m_bad = {K + "1.jpg", K + "2.jpg", K + "3.jpg", K + "4.jpg"};
    WriteList("tuikel.txt", K + "\n");
    m_host = {};
    m_settings.singlePicture = true;
    m_list.SetUpRealRun();
    ASSERT_TRUE(m_list.WaitForAllPictures(std::chrono::minutes(1)));
    m_list.PicturesArrived();
    m_list.Tick();
    EXPECT_EQ(m_centre.FileName(), "");
    EXPECT_TRUE(m_host.messages.empty());
}

// Three monitors, each with its own five frames.
// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class MonitorsPlayList : public PlayList {
protected:
    std::vector<TFramePaths> AllFrames() const {
        std::vector<TFramePaths> Shown;
        // Reads all three monitors, also those the play list does not use, so a test can see that
        // their frames were left alone.
        for (const auto& Frames : m_monitors) {
            TFramePaths One;
            for (size_t i = 0; i < 5; ++i) One[i] = Frames[i].FileName();
            Shown.push_back(One);
        }
        return Shown;
    }
    // Lists what the next tick will take, one entry for each monitor in use. The names are copied,
    // so they can still be compared after the tick has moved the list on.
    std::vector<std::string> Next() {
        std::vector<std::string> Names;
        for (const std::string* Entry : m_many.NextEntries()) Names.push_back(*Entry);
        return Names;
    }
    // Must be declared before m_many, whose construction takes pointers into this array. The first
    // monitor has the landscape sizes, the other two the portrait ones.
    std::array<std::array<TFrame, 5>, 3> m_monitors{{
        {{{266, 600, m_bad},
          {267, 300, m_bad},
          {267, 300, m_bad},
          {267, 300, m_bad},
          {267, 300, m_bad}}},
        {{{360, 1920, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad}}},
        {{{360, 1920, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad},
          {360, 960, m_bad}}},
    }};
    std::vector<TMonitorFrames> Frames(size_t Count) {
        std::vector<TMonitorFrames> All;
        for (size_t m = 0; m < Count; ++m) {
            TMonitorFrames f;
            // The pointers keep the order centre, top left, top right, bottom left, bottom right.
            // They stay good for the whole test because the array never moves.
            for (size_t i = 0; i < 5; ++i) f[i] = &m_monitors[m][i];
            All.push_back(f);
        }
        return All;
    }
    // The tests below drive this list on two monitors. The inherited m_list shares its host,
    // settings and state, but is not run here.
    TPlayList m_many{Frames(2), m_host, m_settings, m_state};
};

TEST_F(MonitorsPlayList, MonitorsTakeTheEntriesInTurnAndEachRotatesItsOwnFrames) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\n");
    m_many.SetUpRealRun();
    EXPECT_EQ(AllFrames(),
              (std::vector<TFramePaths>{
                  {"a", "", "", "", ""}, {"b", "", "", "", ""}, {"", "", "", "", ""}}));
    EXPECT_EQ(Next(), (std::vector<std::string>{"c", "d"}));
    // Each tick takes two entries, the first for monitor 0 and the second for monitor 1. On the
    // fifth tick k is the last of the eleven, so monitor 1 starts over with a.
    const std::vector<TFramePaths> After[] = {
        {{"c", "a", "", "", ""}, {"d", "b", "", "", ""}},
        {{"e", "c", "a", "", ""}, {"f", "d", "b", "", ""}},
        {{"g", "e", "c", "a", ""}, {"h", "f", "d", "b", ""}},
        {{"i", "g", "e", "c", "a"}, {"j", "h", "f", "d", "b"}},
        {{"k", "i", "g", "e", "c"}, {"a", "j", "h", "f", "d"}},
    };
    for (const std::vector<TFramePaths>& Expected : After) {
        // Asked before the tick: the names given for decoding ahead must be the very ones the tick
        // then puts in the centres, also across the end of the list.
        const std::vector<std::string> DecodedAhead = Next();
        m_many.Tick();
        const std::vector<TFramePaths> Shown = AllFrames();
        EXPECT_EQ(std::vector<TFramePaths>(Shown.begin(), Shown.begin() + 2), Expected)
            << "tick " << m_state.tickNumber;
        EXPECT_EQ(DecodedAhead, (std::vector<std::string>{Shown[0][0], Shown[1][0]}))
            << "decoded ahead";
        // Ten pictures on two monitors: none twice at once.
        std::set<std::string> Once;
        for (const TFramePaths& Frames : Shown) {
            for (const std::string& Name : Frames) {
                if (!Name.empty()) {
                    EXPECT_TRUE(Once.insert(Name).second) << Name;
                }
            }
        }
    }
    // Each centre is centred in its own monitor.
    EXPECT_EQ(m_monitors[0][0].left, (800 - 266) / 2);
    EXPECT_EQ(m_monitors[1][0].left, (1080 - 360) / 2);
    // The third monitor was never handed to the play list, so its frames saw no assignment at all.
    EXPECT_TRUE(m_monitors[2][0].loads.empty());
}

// A window that decodes the first pictures ahead: the set-up shows nothing, FirstEntries names
// what the first showing takes, shuffled too, and PicturesArrived shows exactly those.
TEST_F(MonitorsPlayList, TheFirstPicturesAreNamedBeforeTheyAreShown) {
    for (const bool Shuffle : {false, true}) {
        SCOPED_TRACE(Shuffle);
        m_settings.shuffle = Shuffle;
        // The second round must not go on from the position and tick count of the first.
        m_state = {};
        for (auto& Frames : m_monitors)
            for (TFrame& Frame : Frames) Frame.loads.clear();
        WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\n");
        // Has to come before the set-up, which otherwise shows the first pictures itself.
        m_many.SetFirstShownOnArrival(true);
        m_many.SetUpRealRun();
        EXPECT_FALSE(m_many.Started());
        EXPECT_TRUE(m_monitors[0][0].loads.empty() && m_monitors[1][0].loads.empty());
        std::vector<std::string> First;
        // Copied now, because the list is empty once the pictures have been shown.
        for (const std::string* Entry : m_many.FirstEntries()) First.push_back(*Entry);
        ASSERT_EQ(First.size(), size_t(2));
        m_many.PicturesArrived();
        EXPECT_TRUE(m_many.Started());
        // Exactly one load for each centre: the set-up assigned nothing, and the arrival did not
        // draw a new order under shuffle.
        EXPECT_EQ(m_monitors[0][0].loads, std::vector<std::string>{First[0]});
        EXPECT_EQ(m_monitors[1][0].loads, std::vector<std::string>{First[1]});
        EXPECT_TRUE(m_many.FirstEntries().empty());
    }
}

TEST_F(MonitorsPlayList, SinglePictureModeGivesEachMonitorTheNextEntry) {
    m_settings.singlePicture = true;
    WriteList("tuikel.txt", "a\nb\nc\n");
    m_many.SetUpRealRun();
    std::vector<std::string> Seen;
    for (int Tick = 0; Tick < 3; ++Tick) {
        // Read before the tick, so the first pair is what the set-up showed. Three entries for two
        // monitors then wrap inside a tick: a b, c a, b c.
        Seen.push_back(m_monitors[0][0].FileName() + m_monitors[1][0].FileName());
        m_many.Tick();
    }
    EXPECT_EQ(Seen, (std::vector<std::string>{"ab", "ca", "bc"}));
    EXPECT_TRUE(m_monitors[0][1].loads.empty() && m_monitors[1][4].loads.empty());
}

TEST_F(MonitorsPlayList, AMonitorAddedTakesTheNextEntryAtOnceAndARemovedOneDropsOut) {
    WriteList("tuikel.txt", "a\nb\nc\nd\ne\nf\ng\n");
    m_many.SetUpRealRun();
    m_many.SetMonitors(Frames(3));
    // The added monitor gets c without waiting for a tick, and the two old monitors keep what they
    // show. The next tick therefore goes on from d.
    EXPECT_EQ(AllFrames()[2], (TFramePaths{"c", "", "", "", ""}));
    EXPECT_EQ(Next(), (std::vector<std::string>{"d", "e", "f"}));
    m_many.Tick();
    EXPECT_EQ(AllFrames(),
              (std::vector<TFramePaths>{
                  {"d", "a", "", "", ""}, {"e", "b", "", "", ""}, {"f", "c", "", "", ""}}));
    m_many.SetMonitors(Frames(1));
    // With one monitor left, the tick takes the single entry g. The frames of the removed monitors
    // keep their last pictures, as nothing assigns them any more.
    m_many.Tick();
    EXPECT_EQ(AllFrames()[0], (TFramePaths{"g", "d", "a", "", ""}));
    EXPECT_EQ(AllFrames()[1][0], "e") << "left as it was";
}

TEST_F(MonitorsPlayList, ABadPictureStopsTheShowAtItsMonitor) {
    m_bad = {"c"};
    WriteList("tuikel.txt", "a\nb\nc\nd\n");
    m_many.SetUpRealRun();
    // Monitor 0 is due c and fails, which ends the tick there: monitor 1 does not get d, and there
    // is one message and one stop rather than two.
    m_many.Tick();
    EXPECT_EQ(m_host.stops, 1);
    EXPECT_EQ(m_host.messages, (std::vector<std::string>{Message("c")}));
    EXPECT_TRUE(m_monitors[1][0].FileName() == "b") << "the next monitor is left alone";
}

TEST_F(MonitorsPlayList, AFirstListedPictureThatFailsLeavesEveryMonitorInTheColorUntilATick) {
    m_bad = {"a"};
    WriteList("tuikel.txt", "a\nb\nc\n");
    // During the set-up the failure of a listed picture is raised to the caller, not reported
    // through the host as on a tick.
    EXPECT_THROW(m_many.SetUpRealRun(), std::runtime_error);
    m_many.SetMonitors(Frames(2)); // the layout again, as every tick and monitor change does
    EXPECT_EQ(AllFrames()[0][0], "");
    EXPECT_TRUE(m_monitors[1][0].loads.empty());
    // The failed entry counts as used, so the tick goes on with b and c rather than trying a
    // again.
    m_many.Tick();
    EXPECT_EQ(m_monitors[0][0].FileName(), "b");
    EXPECT_EQ(m_monitors[1][0].FileName(), "c");
}

TEST_F(MonitorsPlayList, EachMonitorPassesOverThePicturesUnderAFolderThatFail) {
    TTempDir Pictures;
    const std::string K = Pictures.Path() + "/k/";
    for (const char* Name : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"})
        WriteBytes(K + Name, "x");
    m_bad = {K + "1.jpg", K + "3.jpg"};
    WriteList("tuikel.txt", K + "\n");
    m_many.SetUpRealRun();
    ASSERT_TRUE(m_many.WaitForAllPictures(std::chrono::minutes(1)));
    m_many.PicturesArrived();
    // The first monitor passes over 1, the second starts after it and passes over 3.
    EXPECT_EQ(m_monitors[0][0].FileName(), K + "2.jpg");
    EXPECT_EQ(m_monitors[1][0].FileName(), K + "4.jpg");
    // Going on from 4, monitor 0 takes 5. Monitor 1 starts over, passes over 1 and takes 2, which
    // monitor 0 has just left in its centre.
    m_many.Tick();
    EXPECT_EQ(m_monitors[0][0].FileName(), K + "5.jpg");
    EXPECT_EQ(m_monitors[1][0].FileName(), K + "2.jpg") << "1 passed over after the end";
    EXPECT_EQ(m_monitors[1][1].FileName(), K + "4.jpg");
    EXPECT_TRUE(m_host.messages.empty());
    EXPECT_EQ(m_host.stops, 0);
}

// The shuffle as first written: each move shifts the entries in between.
std::vector<uint32_t> ShuffledByMoves(size_t N) {
    std::vector<uint32_t> List(N);
    std::iota(List.begin(), List.end(), 0u);
    const int32_t Count = int32_t(N);
    for (int32_t i = 0; i < Count; ++i) {
        // The draw is over the whole list in each round, not just over the part still to come, so
        // a later round may move an entry already placed.
        const int32_t R = Random(Count);
        // The entry at i goes to R and those between close the gap. With 0 1 2 3, i = 0 and R = 2
        // the list becomes 1 2 0 3. When R equals i the second rotation changes nothing.
        if (R > i)
            std::rotate(List.begin() + i, List.begin() + i + 1, List.begin() + R + 1);
        else
            std::rotate(List.begin() + R, List.begin() + i, List.begin() + i + 1);
    }
    return List;
}

TEST(ShuffleList, GivesTheOrderOfMovingEachEntryInTurn) {
    struct TCase {
        size_t size;
        uint32_t seeds;
    };
    // The reference shifts up to the whole list on each move, so its time grows with the square of
    // the size. That is why the largest list is tried with one seed only.
    const TCase Cases[] = {{0, 3},    {1, 3},    {2, 50},    {3, 50},    {5, 100},
                           {17, 100}, {64, 100}, {1000, 20}, {100000, 1}};
    for (const TCase& c : Cases) {
        for (uint32_t Seed = 0; Seed < c.seeds; ++Seed) {
            SetRandSeed(Seed);
            const std::vector<uint32_t> Expected = ShuffledByMoves(c.size);
            // One more draw after the shuffle shows where the generator stands. Were the number of
            // draws to differ, later random choices under the same seed would change even if the
            // order matched.
            const int32_t NextExpected = Random(1000000);
            SetRandSeed(Seed);
            std::vector<uint32_t> List(c.size);
            std::iota(List.begin(), List.end(), 0u);
            ShuffleList(List);
            ASSERT_EQ(List, Expected) << c.size << " entries, seed " << Seed;
            ASSERT_EQ(Random(1000000), NextExpected) << "the same number of draws";
        }
    }
}

TEST(ShuffleList, IsAPermutationAndReachesEveryOrder) {
    // Four entries have 24 orders, and swapping the two equal ones makes no difference, which
    // leaves 12. The 300 seeds give each of them many chances to turn up.
    std::set<TStringList> Orders;
    for (uint32_t Seed = 0; Seed < 300; ++Seed) {
        SetRandSeed(Seed);
        TStringList Entries = {"a", "b", "c", "a"};
        ShuffleList(Entries);
        TStringList Sorted = Entries;
        std::sort(Sorted.begin(), Sorted.end());
        ASSERT_EQ(Sorted, (TStringList{"a", "a", "b", "c"}));
        Orders.insert(Entries);
    }
    EXPECT_EQ(Orders.size(), 12u) << "4 entries, one repeated: 12 orders";
    TStringList None;
    ShuffleList(None);
    EXPECT_TRUE(None.empty());
}

} // namespace
