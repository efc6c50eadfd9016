#pragma once
// The slideshow without its window: the play list and sound list, their set-up for a real
// run and for a test run from the setup dialog, the shuffle, and the steps that move the
// pictures through the five frames on every tick of the interval timer.

#include "settings/ListFile.h"
#include "settings/Settings.h"
#include "settings/SysUtils.h"
#include "slideshow/FolderScan.h"
#include "slideshow/Shuffle.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The show's state that outlives a saver window: a real run has one window, and the setup
// dialog keeps it from one test run to the next.
struct TShowState {
    int32_t rotationIndex = 0; // entry last put into the centre frame in rotation mode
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
    virtual int ScreenWidth() const = 0;
    virtual int ScreenHeight() const = 0;
};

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

class TPlayList {
public:
    // The frames in rotation order: a new picture enters the centre and moves on through the
    // top left, top right, bottom left and bottom right frames.
    // Settings and State are the run's, shared with its window.
    TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame, TPictureFrame& topRightFrame,
              TPictureFrame& bottomLeftFrame, TPictureFrame& bottomRightFrame, TSlideshowHost& host,
              TSaverSettings& settings, TShowState& state);

    // Called on the finding thread when pictures the show waits for have been found; the
    // window then calls PicturesArrived on its own thread. Set before a run is set up.
    void SetArrivalNotice(std::function<void()> notice) { m_notice = std::move(notice); }

    // Real run: the lists come from "tuikel.txt" and "tuikel2.txt" where they exist; folders in
    // the picture list stand for the pictures under them, found while the show runs.
    // A list file that cannot be read and a first listed picture that cannot be loaded raise.
    void SetUpRealRun();

    // Test run: the dialog's pictures less the checked ones, its first sound when it is a
    // ".wav" file and backgroundSound is set (which also becomes the run's background-sound
    // setting). With no pictures in the dialog nothing at all is done.
    void SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                      bool backgroundSound);

    // Takes the pictures found since the last call; the first picture of the run is shown once
    // it is there. A first listed picture that cannot be loaded raises.
    void PicturesArrived();

    // One tick of the interval timer, in rotation or single-picture mode. While the picture it
    // would bring is not found yet, it does nothing; before the run's first picture it only
    // shows that one when it is found.
    void Tick();

    // Whether the next tick's picture is not found yet (the pictures are still being looked
    // for, and every one found so far has its place before it).
    bool Waiting();

    // The entry that the next tick puts into the centre frame; nullptr when the list is empty or
    // the entry is not found yet.
    const std::string* NextEntry();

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
    bool WaitForAllPictures(std::chrono::milliseconds timeout) const;

private:
    struct TEntry {
        std::string path;
        bool listed; // an entry of the list itself, not a picture under a folder
    };

    void Start(TStringList entries);
    void TakeArrivals();
    int32_t& Position();
    std::optional<TEntry> EntryAt(int32_t position);
    // Shows the picture at Position in the centre frame, passing over pictures under folders
    // that fail (Position moves on with them); a listed one that fails raises. Waiting: the
    // pictures after the last one that failed (at Position) are not found yet.
    enum class TShown { Shown, GaveUp, Waiting };
    TShown ShowCentre(int32_t& position);
    void RotationStep();
    void SingleStep();
    void Fail(const std::string& entry);

    std::unique_ptr<TPictureSource> m_source;
    TPlayOrder m_order;
    TStringList m_sounds;
    std::function<void()> m_notice;
    std::string m_nextEntry;
    bool m_firstShown = false;    // the run's first picture dealt with
    bool m_firstFailed = false;   // every picture tried for it failed under folders, ...
    int32_t m_firstPosition = 0;  // ... the last at this position
    TPictureFrame& m_centreFrame;
    TPictureFrame& m_topLeftFrame;
    TPictureFrame& m_topRightFrame;
    TPictureFrame& m_bottomLeftFrame;
    TPictureFrame& m_bottomRightFrame;
    TSlideshowHost& m_host;
    TSaverSettings& m_settings;
    TShowState& m_state;
};
