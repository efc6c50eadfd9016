#include "slideshow/PlayList.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

TPlayList::TPlayList(TPictureFrame& CenterFrame, TPictureFrame& TopLeftFrame,
                     TPictureFrame& TopRightFrame, TPictureFrame& BottomLeftFrame,
                     TPictureFrame& BottomRightFrame, TSlideshowHost& Host,
                     TSaverSettings& Settings, TShowState& State)
    : TPlayList(
          {{&CenterFrame, &TopLeftFrame, &TopRightFrame, &BottomLeftFrame, &BottomRightFrame}},
          Host, Settings, State) {}

TPlayList::TPlayList(std::vector<TMonitorFrames> Monitors, TSlideshowHost& Host,
                     TSaverSettings& Settings, TShowState& State)
    : m_monitors(std::move(Monitors)), m_host(Host), m_settings(Settings), m_state(State) {}

void TPlayList::SetMonitors(std::vector<TMonitorFrames> Monitors) {
    m_monitors = std::move(Monitors);
    m_startedMonitors = std::min(m_startedMonitors, m_monitors.size());
    // A monitor added to a show under way takes the next picture at once, as if it had been
    // there from the start; before the first picture the start gives every monitor its own.
    if (!m_firstShown) return;
    try {
        StartMonitors();
    } catch (const std::exception&) {
        Fail(EntryAt(CurrentPosition())->path);
    }
}

void TPlayList::SetUpRealRun() {
    m_sounds.clear();
    const std::string Dir = ConfigDirectory();
    TStringList Pictures;
    if (FileExists(Dir + PictureListFileName)) Pictures = LoadListFile(Dir + PictureListFileName);
    if (FileExists(Dir + SoundListFileName)) m_sounds = LoadListFile(Dir + SoundListFileName);
    Start(std::move(Pictures));
    if (m_settings.backgroundSound && !m_sounds.empty()) m_host.StartSound(m_sounds[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& Pictures, const TStringList& Sounds,
                             bool BackgroundSound) {
    if (Pictures.empty()) return;
    TStringList Unchecked;
    for (const TCheckedEntry& Entry : Pictures)
        if (!Entry.checked) Unchecked.push_back(Entry.text);
    Start(std::move(Unchecked));
    m_settings.backgroundSound = BackgroundSound;
    // Only a lower-case ".wav" plays in a test run.
    if (m_settings.backgroundSound && !Sounds.empty() && ExtractFileExt(Sounds[0]) == ".wav")
        m_host.StartSound(Sounds[0]);
}

void TPlayList::Start(TStringList Entries) {
    m_source.reset();
    m_source = std::make_unique<TPictureSource>(std::move(Entries), RegisteredPictureExtensions());
    if (m_notice) m_source->SetNotice(m_notice);
    // A list found within the wait is shuffled whole, as it always was; a longer search goes on
    // while the show runs with what it has found. In list order the show starts with the first
    // picture under a folder, a list of files alone being found whole as before.
    if (m_settings.shuffle)
        m_source->WaitForMore(std::numeric_limits<size_t>::max(), WholeListWait);
    else
        m_source->WaitForFolderPicture(WholeListWait);
    m_order.Reset(m_settings.shuffle, m_source->Count(), m_source->Done());
    m_firstShown = m_firstFailed = false;
    m_firstPosition = 0;
    m_startedMonitors = 0;
    if (!m_firstShownOnArrival) PicturesArrived();
}

void TPlayList::TakeArrivals() {
    if (m_source) m_order.Grow(m_source->Count(), m_source->Done());
}

void TPlayList::PicturesArrived() {
    TakeArrivals();
    if (m_firstShown) {
        StartMonitors();
        return;
    }
    if (m_monitors.empty()) return;
    if (m_order.Count() == 0) {
        if (m_order.Complete())
            m_firstShown = true;
        else if (m_source)
            m_source->RequestNotice(0);
        return;
    }
    int32_t Position = m_firstPosition;
    // The pictures tried so far failed under folders: the show starts after them.
    if (m_firstFailed) {
        const std::optional<size_t> Next = m_order.Next(size_t(Position));
        if (!Next || !m_order.At(*Next)) {
            m_source->RequestNotice(m_order.Count());
            return;
        }
        Position = int32_t(*Next);
    }
    m_firstShown = true; // also when a listed picture fails
    // Likewise every monitor counts as started: after a listed picture that fails they show
    // the colour until a tick, as one monitor always did.
    m_startedMonitors = m_monitors.size();
    if (ShowCenter(*m_monitors[0][0], Position) == TShown::Waiting) {
        m_firstShown = false;
        m_startedMonitors = 0;
        m_firstFailed = true;
        m_firstPosition = Position;
        m_source->RequestNotice(m_order.Count());
        return;
    }
    if (Position != 0) CurrentPosition() = Position;
    m_startedMonitors = 1;
    StartMonitors();
}

void TPlayList::StartMonitors() {
    while (m_startedMonitors < m_monitors.size() && m_order.Count() > 0) {
        const std::optional<std::vector<int32_t>> Next = NextPositions(1);
        if (!Next) {
            // The monitor gets its first picture when it is found, or at the next tick.
            if (m_source) m_source->RequestNotice(m_order.Count());
            return;
        }
        int32_t& Position = CurrentPosition();
        Position = Next->front();
        // Counted also when its picture fails: the next tick gives it another.
        TPictureFrame& Centre = *m_monitors[m_startedMonitors++][0];
        ShowCenter(Centre, Position);
    }
}

bool TPlayList::WaitForAllPictures(std::chrono::milliseconds Timeout) const {
    return !m_source || m_source->WaitForMore(std::numeric_limits<size_t>::max(), Timeout);
}

int32_t& TPlayList::CurrentPosition() {
    return m_settings.singlePicture ? m_state.singleIndex : m_state.rotationIndex;
}

std::optional<TPlayList::TEntry> TPlayList::EntryAt(int32_t Position) {
    if (Position < 0) return std::nullopt;
    const std::optional<uint32_t> Index = m_order.At(size_t(Position));
    if (!Index) return std::nullopt;
    return TEntry{m_source->Path(*Index), m_source->Listed(*Index)};
}

std::optional<std::vector<int32_t>> TPlayList::NextPositions(size_t Count) {
    std::vector<int32_t> Positions;
    size_t Position = size_t(CurrentPosition());
    while (Positions.size() < Count) {
        const std::optional<size_t> Next = m_order.Next(Position);
        // At draws a shuffled position when it is first asked for, so they are asked in order.
        if (!Next || !m_order.At(*Next)) return std::nullopt;
        Position = *Next;
        Positions.push_back(int32_t(Position));
    }
    return Positions;
}

bool TPlayList::Waiting() {
    TakeArrivals();
    bool Waiting = !m_firstShown;
    if (!Waiting && m_order.Count() > 0) Waiting = !NextPositions(m_monitors.size());
    if (Waiting && m_source) m_source->RequestNotice(m_order.Count());
    return Waiting;
}

std::vector<const std::string*> TPlayList::NextEntries() {
    std::vector<const std::string*> Entries;
    if (Waiting() || m_order.Count() == 0) return Entries;
    const std::optional<std::vector<int32_t>> Positions = NextPositions(m_monitors.size());
    if (!Positions) return Entries;
    m_nextEntries.clear();
    for (const int32_t Position : *Positions) m_nextEntries.push_back(EntryAt(Position)->path);
    for (const std::string& Entry : m_nextEntries) Entries.push_back(&Entry);
    return Entries;
}

std::vector<const std::string*> TPlayList::FirstEntries() {
    std::vector<const std::string*> Entries;
    TakeArrivals();
    // The same positions as PicturesArrived and StartMonitors take when none fails.
    if (m_firstShown || m_firstFailed || m_monitors.empty() || m_order.Count() == 0) return Entries;
    const std::optional<TEntry> First = EntryAt(0);
    if (!First) return Entries;
    // Kept where NextEntries keeps its names: the two are never asked at once.
    m_nextEntries = {First->path};
    size_t At = size_t(CurrentPosition());
    while (m_nextEntries.size() < m_monitors.size()) {
        const std::optional<size_t> Next = m_order.Next(At);
        if (!Next || !m_order.At(*Next)) break;
        At = *Next;
        m_nextEntries.push_back(EntryAt(int32_t(At))->path);
    }
    for (const std::string& Entry : m_nextEntries) Entries.push_back(&Entry);
    return Entries;
}

TStringList TPlayList::Pictures() const {
    TStringList Paths;
    if (!m_source) return Paths;
    for (const uint32_t Index : m_order.Known()) Paths.push_back(m_source->Path(Index));
    return Paths;
}

void TPlayList::Tick() {
    // The run's first picture comes before any step.
    if (!m_firstShown) {
        PicturesArrived();
        return;
    }
    if (m_settings.singlePicture)
        SingleStep();
    else
        RotationStep();
}

void TPlayList::Fail(const std::string& Entry) {
    m_host.StopTimer();
    m_host.ShowMessage("Kuva " + Entry +
                       " on viallinen tai\rväärää tyyppiä. Ohjelma keskeytetään.");
}

TPlayList::TShown TPlayList::ShowCenter(TPictureFrame& Centre, int32_t& Position) {
    const int32_t First = Position;
    for (int Passed = 0;; ++Passed) {
        const std::optional<TEntry> Entry = EntryAt(Position);
        if (!Entry) return TShown::Waiting;
        try {
            Centre.SetFileName(Entry->path);
            return TShown::Shown;
        } catch (const std::exception&) {
            // The user never listed a picture under a folder: the next one takes its place.
            if (Entry->listed) throw;
        }
        const std::optional<size_t> Next = m_order.Next(size_t(Position));
        if (Next && (int32_t(*Next) == First || Passed == MaxPassedOver)) return TShown::GaveUp;
        if (!Next || !m_order.At(*Next)) return TShown::Waiting;
        Position = int32_t(*Next);
    }
}

void TPlayList::RotationStep() {
    TakeArrivals();
    if (m_order.Count() == 0 && !m_order.Complete()) return;
    // The tick waits until the picture of every monitor is found.
    if (m_order.Count() > 0 && !NextPositions(m_monitors.size())) return;
    ++m_state.tickNumber;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        TMonitorFrames& f = m_monitors[m];
        TPictureFrame& Centre = *f[0];
        bool Failed = false;
        if (m_order.Count() > 0) {
            // Pictures passed over before may have left the rest not found yet: the monitors
            // from this one on stay as they are until the next tick.
            const std::optional<std::vector<int32_t>> Next = NextPositions(1);
            if (!Next) return;
            m_state.rotationIndex = Next->front();
            try {
                // Frames that never held a picture are left alone on the first ticks.
                if (m_state.tickNumber > 3) f[4]->TakePictureFrom(*f[3]);
                if (m_state.tickNumber > 2) f[3]->TakePictureFrom(*f[2]);
                if (m_state.tickNumber > 1) f[2]->TakePictureFrom(*f[1]);
                f[1]->TakePictureFrom(Centre);
                ShowCenter(Centre, m_state.rotationIndex);
            } catch (const std::exception&) {
                Fail(EntryAt(m_state.rotationIndex)->path);
                Failed = true;
            }
        }
        Centre.SetPosition((m_host.ScreenWidth(m) - Centre.Width()) / 2,
                           (m_host.ScreenHeight(m) - Centre.Height()) / 2);
        // The show stops at a picture that fails; the monitors after it stay as they are.
        if (Failed) return;
    }
    m_startedMonitors = m_monitors.size();
}

void TPlayList::SingleStep() {
    TakeArrivals();
    if (m_order.Count() == 0) return;
    if (!NextPositions(m_monitors.size())) return;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        const std::optional<std::vector<int32_t>> Next = NextPositions(1);
        if (!Next) return;
        m_state.singleIndex = Next->front();
        try {
            ShowCenter(*m_monitors[m][0], m_state.singleIndex);
        } catch (const std::exception&) {
            Fail(EntryAt(m_state.singleIndex)->path);
            return;
        }
    }
    m_startedMonitors = m_monitors.size();
}
