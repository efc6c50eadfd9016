#include "slideshow/PlayList.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

TPlayList::TPlayList(TPictureFrame& centerFrame, TPictureFrame& topLeftFrame,
                     TPictureFrame& topRightFrame, TPictureFrame& bottomLeftFrame,
                     TPictureFrame& bottomRightFrame, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : TPlayList(
          {{&centerFrame, &topLeftFrame, &topRightFrame, &bottomLeftFrame, &bottomRightFrame}},
          host, settings, state) {}

TPlayList::TPlayList(std::vector<TMonitorFrames> monitors, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : m_monitors(std::move(monitors)), m_host(host), m_settings(settings), m_state(state) {}

void TPlayList::SetMonitors(std::vector<TMonitorFrames> monitors) {
    m_monitors = std::move(monitors);
    m_startedMonitors = std::min(m_startedMonitors, m_monitors.size());
    // A monitor added to a show under way takes the next picture at once, as if it had been
    // there from the start; before the first picture the start gives every monitor its own.
    if (!m_firstShown) return;
    try {
        StartMonitors();
    } catch (const std::exception&) {
        Fail(EntryAt(Position())->path);
    }
}

void TPlayList::SetUpRealRun() {
    m_sounds.clear();
    const std::string dir = ConfigDirectory();
    TStringList pictures;
    if (FileExists(dir + PictureListFileName)) pictures = LoadListFile(dir + PictureListFileName);
    if (FileExists(dir + SoundListFileName)) m_sounds = LoadListFile(dir + SoundListFileName);
    Start(std::move(pictures));
    if (m_settings.backgroundSound && !m_sounds.empty()) m_host.StartSound(m_sounds[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                             bool backgroundSound) {
    if (pictures.empty()) return;
    TStringList unchecked;
    for (const TCheckedEntry& entry : pictures)
        if (!entry.checked) unchecked.push_back(entry.text);
    Start(std::move(unchecked));
    m_settings.backgroundSound = backgroundSound;
    // Only a lower-case ".wav" plays in a test run.
    if (m_settings.backgroundSound && !sounds.empty() && ExtractFileExt(sounds[0]) == ".wav")
        m_host.StartSound(sounds[0]);
}

void TPlayList::Start(TStringList entries) {
    m_source.reset();
    m_source = std::make_unique<TPictureSource>(std::move(entries), RegisteredPictureExtensions());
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
    int32_t position = m_firstPosition;
    // The pictures tried so far failed under folders: the show starts after them.
    if (m_firstFailed) {
        const std::optional<size_t> next = m_order.Next(size_t(position));
        if (!next || !m_order.At(*next)) {
            m_source->RequestNotice(m_order.Count());
            return;
        }
        position = int32_t(*next);
    }
    m_firstShown = true; // also when a listed picture fails
    // Likewise every monitor counts as started: after a listed picture that fails they show
    // the colour until a tick, as one monitor always did.
    m_startedMonitors = m_monitors.size();
    if (ShowCenter(*m_monitors[0][0], position) == TShown::Waiting) {
        m_firstShown = false;
        m_startedMonitors = 0;
        m_firstFailed = true;
        m_firstPosition = position;
        m_source->RequestNotice(m_order.Count());
        return;
    }
    if (position != 0) Position() = position;
    m_startedMonitors = 1;
    StartMonitors();
}

void TPlayList::StartMonitors() {
    while (m_startedMonitors < m_monitors.size() && m_order.Count() > 0) {
        const std::optional<std::vector<int32_t>> next = NextPositions(1);
        if (!next) {
            // The monitor gets its first picture when it is found, or at the next tick.
            if (m_source) m_source->RequestNotice(m_order.Count());
            return;
        }
        int32_t& position = Position();
        position = next->front();
        // Counted also when its picture fails: the next tick gives it another.
        TPictureFrame& centre = *m_monitors[m_startedMonitors++][0];
        ShowCenter(centre, position);
    }
}

bool TPlayList::WaitForAllPictures(std::chrono::milliseconds timeout) const {
    return !m_source || m_source->WaitForMore(std::numeric_limits<size_t>::max(), timeout);
}

int32_t& TPlayList::Position() {
    return m_settings.singlePicture ? m_state.singleIndex : m_state.rotationIndex;
}

std::optional<TPlayList::TEntry> TPlayList::EntryAt(int32_t position) {
    if (position < 0) return std::nullopt;
    const std::optional<uint32_t> index = m_order.At(size_t(position));
    if (!index) return std::nullopt;
    return TEntry{m_source->Path(*index), m_source->Listed(*index)};
}

std::optional<std::vector<int32_t>> TPlayList::NextPositions(size_t count) {
    std::vector<int32_t> positions;
    size_t position = size_t(Position());
    while (positions.size() < count) {
        const std::optional<size_t> next = m_order.Next(position);
        // At draws a shuffled position when it is first asked for, so they are asked in order.
        if (!next || !m_order.At(*next)) return std::nullopt;
        position = *next;
        positions.push_back(int32_t(position));
    }
    return positions;
}

bool TPlayList::Waiting() {
    TakeArrivals();
    bool waiting = !m_firstShown;
    if (!waiting && m_order.Count() > 0) waiting = !NextPositions(m_monitors.size());
    if (waiting && m_source) m_source->RequestNotice(m_order.Count());
    return waiting;
}

std::vector<const std::string*> TPlayList::NextEntries() {
    std::vector<const std::string*> entries;
    if (Waiting() || m_order.Count() == 0) return entries;
    const std::optional<std::vector<int32_t>> positions = NextPositions(m_monitors.size());
    if (!positions) return entries;
    m_nextEntries.clear();
    for (const int32_t position : *positions) m_nextEntries.push_back(EntryAt(position)->path);
    for (const std::string& entry : m_nextEntries) entries.push_back(&entry);
    return entries;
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
    size_t At = size_t(Position());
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
    TStringList paths;
    if (!m_source) return paths;
    for (const uint32_t index : m_order.Known()) paths.push_back(m_source->Path(index));
    return paths;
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

void TPlayList::Fail(const std::string& entry) {
    m_host.StopTimer();
    m_host.ShowMessage("Kuva " + entry +
                       " on viallinen tai\rväärää tyyppiä. Ohjelma keskeytetään.");
}

TPlayList::TShown TPlayList::ShowCenter(TPictureFrame& centre, int32_t& position) {
    const int32_t first = position;
    for (int passed = 0;; ++passed) {
        const std::optional<TEntry> entry = EntryAt(position);
        if (!entry) return TShown::Waiting;
        try {
            centre.SetFileName(entry->path);
            return TShown::Shown;
        } catch (const std::exception&) {
            // The user never listed a picture under a folder: the next one takes its place.
            if (entry->listed) throw;
        }
        const std::optional<size_t> next = m_order.Next(size_t(position));
        if (next && (int32_t(*next) == first || passed == MaxPassedOver)) return TShown::GaveUp;
        if (!next || !m_order.At(*next)) return TShown::Waiting;
        position = int32_t(*next);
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
        TPictureFrame& centre = *f[0];
        bool failed = false;
        if (m_order.Count() > 0) {
            // Pictures passed over before may have left the rest not found yet: the monitors
            // from this one on stay as they are until the next tick.
            const std::optional<std::vector<int32_t>> next = NextPositions(1);
            if (!next) return;
            m_state.rotationIndex = next->front();
            try {
                // Frames that never held a picture are left alone on the first ticks.
                if (m_state.tickNumber > 3) f[4]->TakePictureFrom(*f[3]);
                if (m_state.tickNumber > 2) f[3]->TakePictureFrom(*f[2]);
                if (m_state.tickNumber > 1) f[2]->TakePictureFrom(*f[1]);
                f[1]->TakePictureFrom(centre);
                ShowCenter(centre, m_state.rotationIndex);
            } catch (const std::exception&) {
                Fail(EntryAt(m_state.rotationIndex)->path);
                failed = true;
            }
        }
        centre.SetPosition((m_host.ScreenWidth(m) - centre.Width()) / 2,
                           (m_host.ScreenHeight(m) - centre.Height()) / 2);
        // The show stops at a picture that fails; the monitors after it stay as they are.
        if (failed) return;
    }
    m_startedMonitors = m_monitors.size();
}

void TPlayList::SingleStep() {
    TakeArrivals();
    if (m_order.Count() == 0) return;
    if (!NextPositions(m_monitors.size())) return;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        const std::optional<std::vector<int32_t>> next = NextPositions(1);
        if (!next) return;
        m_state.singleIndex = next->front();
        try {
            ShowCenter(*m_monitors[m][0], m_state.singleIndex);
        } catch (const std::exception&) {
            Fail(EntryAt(m_state.singleIndex)->path);
            return;
        }
    }
    m_startedMonitors = m_monitors.size();
}
