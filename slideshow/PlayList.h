#pragma once
// The slideshow without its window: the play list and sound list, their set-up for a real
// run and for a test run from the setup dialog, the shuffle, and the steps that move the
// pictures through the five frames on every tick of the interval timer.

#include "settings/ListFile.h"
#include "settings/Settings.h"
#include "settings/SysUtils.h"
#include "slideshow/Shuffle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The show's state that outlives a saver window: a real run has one window, and the setup
// dialog keeps it from one test run to the next.
struct TShowState {
    int32_t rotationIndex = 0; // entry last put into a centre frame in rotation mode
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
    virtual void SetFileName(const std::string& name) = 0;
    // Shows the picture that Source shows, as SetFileName(Source.FileName()) would, failing
    // alike; a frame that holds the decoded picture hands it over instead of its file being
    // read again. Source shows it until it is given another.
    virtual void TakePictureFrom(TPictureFrame& Source) { SetFileName(Source.FileName()); }
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetPosition(int left, int top) = 0;
};

// What the slideshow needs of its window.
class TSlideshowHost {
public:
    virtual ~TSlideshowHost() = default;
    virtual void StopTimer() = 0;                          // the interval timer
    virtual void ShowMessage(const std::string& text) = 0; // modal, with an OK button
    virtual void StartSound(const std::string& path) = 0;  // looping
    // The size of the area a monitor's frames are laid out in (monitor 0 is the only one when
    // the show runs on one monitor).
    virtual int ScreenWidth(size_t monitor) const = 0;
    virtual int ScreenHeight(size_t monitor) const = 0;
};

// The five frames of one monitor in rotation order: centre, top left, top right, bottom left,
// bottom right.
using TMonitorFrames = std::array<TPictureFrame*, 5>;

// An entry of the setup dialog's picture list with its check mark.
struct TCheckedEntry {
    std::string text;
    bool checked = false;
};

// With several monitors each keeps its own five frames, and they take the pictures from the one
// list in turn: at the start monitor 0's centre gets entry 0, monitor 1's entry 1 and so on, and
// each tick gives every monitor, in order, the next entry of the list for its centre while its
// own frames move on. So a list of at least five entries per monitor (one per monitor in
// single-picture mode) never shows a picture twice at once.
class TPlayList {
public:
    // The frames of one monitor in rotation order: a new picture enters the centre and moves on
    // through the top left, top right, bottom left and bottom right frames.
    // Settings and State are the run's, shared with its window.
    TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame, TPictureFrame& topRightFrame,
              TPictureFrame& bottomLeftFrame, TPictureFrame& bottomRightFrame, TSlideshowHost& host,
              TSaverSettings& settings, TShowState& state);
    // The frames of every monitor in the order they take the pictures (none shows nothing).
    TPlayList(std::vector<TMonitorFrames> monitors, TSlideshowHost& host, TSaverSettings& settings,
              TShowState& state);

    // The monitors changed: the frames of every monitor from now on. Frames of monitors that
    // stay keep their pictures; once the list is set up, each monitor added takes the next
    // entry for its centre at once (a picture that fails stops the show as in a tick).
    void SetMonitors(std::vector<TMonitorFrames> monitors);
    size_t MonitorCount() const { return m_monitors.size(); }

    // Real run: the lists come from "tuikel.txt" and "tuikel2.txt" where they exist.
    // A list file that cannot be read and a first picture that cannot be loaded raise.
    void SetUpRealRun();

    // Test run: the dialog's pictures less the checked ones, its first sound when it is a
    // ".wav" file and backgroundSound is set (which also becomes the run's background-sound
    // setting). With no pictures in the dialog nothing at all is done.
    void SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                      bool backgroundSound);

    // One tick of the interval timer, in rotation or single-picture mode, on every monitor.
    void Tick();

    // The entries that the next tick puts into the centre frames, one per monitor in their
    // order; empty when the list is empty.
    std::vector<const std::string*> NextEntries() const;

    // The pictures in play order, and the sounds (only the first is played).
    TStringList& Pictures() { return m_pictures; }
    const TStringList& Pictures() const { return m_pictures; }
    TStringList& Sounds() { return m_sounds; }
    const TStringList& Sounds() const { return m_sounds; }

private:
    // The first pictures: monitor m's centre gets entry m (modulo the list's length).
    void ShowFirstPictures();
    int32_t& Position();
    void RotationStep();
    void SingleStep();
    void Fail(const std::string& entry);

    TStringList m_pictures;
    TStringList m_sounds;
    std::vector<TMonitorFrames> m_monitors;
    TSlideshowHost& m_host;
    TSaverSettings& m_settings;
    TShowState& m_state;
};
