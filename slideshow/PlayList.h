#pragma once
// The slideshow without its window: the play list and sound list, their set-up for a real
// run and for a test run from the setup dialog, the shuffle, and the steps that move the
// pictures through the five frames on every tick of the interval timer.

#include "base/SysUtils.h"
#include "settings/ListFile.h"
#include "settings/Settings.h"
#include "slideshow/FolderScan.h"
#include "slideshow/Shuffle.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The show's state that outlives a saver window: a real run has one window, and the setup
// dialog keeps it from one test run to the next.
struct TShowState {
    int32_t rotationIndex = 0; // position last put into a centre frame in rotation mode
    int32_t singleIndex = 0;   // the same in single-picture mode
    int32_t tickNumber = 0;    // rotation ticks handled so far
    bool running = true;       // false while paused; a window closed while paused leaves it so

    // A test-run window closes: the next test run starts at the first entry again, while
    // the ticks go on counting.
    void ResetPositions() { rotationIndex = singleIndex = 0; }
};

// A picture frame of the saver window.
class TPictureFrame {
public:
    virtual ~TPictureFrame() = default;
    // The picture shown; empty when the frame is empty.
    virtual std::string FileName() const = 0;
    // Loads and shows the picture. A name without a file-name part only empties the
    // frame. On failure the frame is left empty and the error is raised.
    virtual void SetFileName(const std::string& Name) = 0;
    // Shows the picture that Source shows, as SetFileName(Source.FileName()) would, failing
    // alike; a frame that holds the decoded picture hands it over instead of its file being
    // read again. Source shows it until it is given another.
    virtual void TakePictureFrom(TPictureFrame& Source) { SetFileName(Source.FileName()); }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetPosition(int Left, int Top) = 0;
};

// What the slideshow needs of its window.
class TSlideshowHost {
public:
    virtual ~TSlideshowHost() = default;
    virtual void StopTimer() = 0;                          // the interval timer
    virtual void ShowMessage(const std::string& Text) = 0; // modal, with an OK button
    virtual void StartSound(const std::string& Path) = 0;  // looping
    // The size of the area a monitor's frames are laid out in (monitor 0 is the only one when
    // the show runs on one monitor).
    virtual int ScreenWidth(size_t Monitor) const = 0;
    virtual int ScreenHeight(size_t Monitor) const = 0;
};

// The five frames of one monitor in rotation order: centre, top left, top right, bottom left,
// bottom right.
using TMonitorFrames = std::array<TPictureFrame*, 5>;

// An entry of the setup dialog's picture list with its check mark.
struct TCheckedEntry {
    std::string text;
    bool checked = false;
};

// How long the set-up of a run waits for the list's folders to be read before the show starts
// with the pictures found so far: a list of files, or shuffled a list of small folders, starts
// exactly as a list read at once.
inline constexpr std::chrono::milliseconds WholeListWait{100};

// How many pictures under folders that fail one step passes over before it leaves the frame
// empty until the next tick.
inline constexpr int MaxPassedOver = 64;

// With several monitors each keeps its own five frames, and they take the positions of the one
// play order in turn: at the start monitor 0's centre gets position 0, monitor 1's the next and
// so on, and each tick gives every monitor, in order, the next position for its centre while
// its own frames move on. So a list of at least five pictures per monitor (one per monitor in
// single-picture mode) never shows a picture twice at once.
class TPlayList {
public:
    // The frames of one monitor in rotation order: a new picture enters the centre and moves on
    // through the top left, top right, bottom left and bottom right frames.
    // Settings and State are the run's, shared with its window.
    TPlayList(TPictureFrame& CenterFrame, TPictureFrame& TopLeftFrame, TPictureFrame& TopRightFrame,
              TPictureFrame& BottomLeftFrame, TPictureFrame& BottomRightFrame, TSlideshowHost& Host,
              TSaverSettings& Settings, TShowState& State);
    // The frames of every monitor in the order they take the pictures (none shows nothing).
    TPlayList(std::vector<TMonitorFrames> Monitors, TSlideshowHost& Host, TSaverSettings& Settings,
              TShowState& State);

    // The monitors changed: the frames of every monitor from now on. Frames of monitors that
    // stay keep their pictures; once the run's first picture is shown, each monitor added takes
    // the next position for its centre at once when it is found (a listed picture that fails
    // stops the show as in a tick), else at the next tick.
    void SetMonitors(std::vector<TMonitorFrames> Monitors);
    size_t MonitorCount() const { return m_monitors.size(); }

    // Called on the finding thread when pictures the show waits for have been found; the
    // window then calls PicturesArrived on its own thread. Set before a run is set up.
    void SetArrivalNotice(std::function<void()> Notice) { m_notice = std::move(Notice); }

    // Set before a run is set up by a window that decodes the run's first pictures away from
    // its interface thread, as it does every later one: the set-up then shows nothing, and the
    // first pictures are shown by the window's call of PicturesArrived once it has decoded
    // FirstEntries.
    void SetFirstShownOnArrival(bool OnArrival) { m_firstShownOnArrival = OnArrival; }

    // Real run: the lists come from "tuikel.txt" and "tuikel2.txt" where they exist; folders in
    // the picture list stand for the pictures under them, found while the show runs.
    // A list file that cannot be read and a first listed picture that cannot be loaded raise.
    void SetUpRealRun();

    // Test run: the dialog's pictures less the checked ones, its first sound when it is a
    // ".wav" file and backgroundSound is set (which also becomes the run's background-sound
    // setting). With no pictures in the dialog nothing at all is done.
    void SetUpTestRun(const std::vector<TCheckedEntry>& Pictures, const TStringList& Sounds,
                      bool BackgroundSound);

    // Takes the pictures found since the last call; the first picture of the run is shown once
    // it is there, and the other monitors' first ones as they are found. A first listed picture
    // that cannot be loaded raises.
    void PicturesArrived();

    // One tick of the interval timer, in rotation or single-picture mode, on every monitor.
    // While a picture it would bring is not found yet, it does nothing; before the run's first
    // picture it only shows that one when it is found.
    void Tick();

    // Whether a picture of the next tick is not found yet (the pictures are still being looked
    // for, and every one found so far has its place before it).
    bool Waiting();

    // The entries that the next tick puts into the centre frames, one per monitor in their
    // order; empty when the list is empty or they are not all found yet.
    std::vector<const std::string*> NextEntries();
    // Before the run's first picture is shown: the entries that PicturesArrived will put into
    // the centre frames, one per monitor in their order, as far as they are found; empty when
    // the first is not found yet, after pictures that failed, or once the run has started.
    std::vector<const std::string*> FirstEntries();

    // The pictures found so far in play order as far as it is decided, and the sounds (only
    // the first is played).
    TStringList Pictures() const;
    TStringList& Sounds() { return m_sounds; }
    const TStringList& Sounds() const { return m_sounds; }
    // Whether the run's first picture has been dealt with (shown, or the list found empty).
    bool Started() const { return m_firstShown; }
    // Whether every picture of the list has been found.
    bool AllFound() const { return !m_source || m_source->Done(); }
    // Waits until every picture of the list is found, at most for Timeout; whether they are.
    // PicturesArrived then takes them.
    bool WaitForAllPictures(std::chrono::milliseconds Timeout) const;

private:
    struct TEntry {
        std::string path;
        bool listed; // an entry of the list itself, not a picture under a folder
    };

    void Start(TStringList Entries);
    void TakeArrivals();
    int32_t& CurrentPosition();
    std::optional<TEntry> EntryAt(int32_t Position);
    // The Count positions after CurrentPosition() when they are all found, in order; else nothing.
    std::optional<std::vector<int32_t>> NextPositions(size_t Count);
    // Gives the monitors that have no picture yet theirs while the next positions are found.
    void StartMonitors();
    // Shows the picture at Position in the Centre frame, passing over pictures under folders
    // that fail (Position moves on with them); a listed one that fails raises. Waiting: the
    // pictures after the last one that failed (at Position) are not found yet.
    enum class TShown { Shown, GaveUp, Waiting };
    TShown ShowCenter(TPictureFrame& Centre, int32_t& Position);
    void RotationStep();
    void SingleStep();
    void Fail(const std::string& Entry);

    std::unique_ptr<TPictureSource> m_source;
    TPlayOrder m_order;
    TStringList m_sounds;
    std::function<void()> m_notice;
    std::vector<std::string> m_nextEntries;
    bool m_firstShownOnArrival = false;
    bool m_firstShown = false;   // the run's first picture dealt with
    bool m_firstFailed = false;  // every picture tried for it failed under folders, ...
    int32_t m_firstPosition = 0; // ... the last at this position
    std::vector<TMonitorFrames> m_monitors;
    size_t m_startedMonitors = 0; // the monitors, from the first, given a picture so far
    TSlideshowHost& m_host;
    TSaverSettings& m_settings;
    TShowState& m_state;
};
