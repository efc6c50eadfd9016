#include "slideshow/PlayList.h"

#include <exception>
#include <limits>

TPlayList::TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame,
                     TPictureFrame& topRightFrame, TPictureFrame& bottomLeftFrame,
                     TPictureFrame& bottomRightFrame, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : m_centreFrame(centreFrame), m_topLeftFrame(topLeftFrame), m_topRightFrame(topRightFrame),
      m_bottomLeftFrame(bottomLeftFrame), m_bottomRightFrame(bottomRightFrame), m_host(host),
      m_settings(settings), m_state(state) {}

void TPlayList::SetUpRealRun() {
    m_sounds.clear();
    const std::string dir = WindowsDirectory();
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
    PicturesArrived();
}

void TPlayList::TakeArrivals() {
    if (m_source) m_order.Grow(m_source->Count(), m_source->Done());
}

void TPlayList::PicturesArrived() {
    TakeArrivals();
    if (m_firstShown) return;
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
    if (ShowCentre(position) == TShown::Waiting) {
        m_firstShown = false;
        m_firstFailed = true;
        m_firstPosition = position;
        m_source->RequestNotice(m_order.Count());
        return;
    }
    if (position != 0) Position() = position;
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

bool TPlayList::Waiting() {
    TakeArrivals();
    bool waiting = !m_firstShown;
    if (!waiting && m_order.Count() > 0) {
        const std::optional<size_t> next = m_order.Next(size_t(Position()));
        waiting = !next || !m_order.At(*next);
    }
    if (waiting && m_source) m_source->RequestNotice(m_order.Count());
    return waiting;
}

const std::string* TPlayList::NextEntry() {
    if (Waiting() || m_order.Count() == 0) return nullptr;
    const std::optional<TEntry> entry = EntryAt(int32_t(*m_order.Next(size_t(Position()))));
    if (!entry) return nullptr;
    m_nextEntry = entry->path;
    return &m_nextEntry;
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

TPlayList::TShown TPlayList::ShowCentre(int32_t& position) {
    const int32_t first = position;
    for (int passed = 0;; ++passed) {
        const std::optional<TEntry> entry = EntryAt(position);
        if (!entry) return TShown::Waiting;
        try {
            m_centreFrame.SetFileName(entry->path);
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
    if (m_order.Count() > 0) {
        const std::optional<size_t> next = m_order.Next(size_t(m_state.rotationIndex));
        if (!next || !m_order.At(*next)) return;
        m_state.rotationIndex = int32_t(*next);
    }
    ++m_state.tickNumber;
    if (m_order.Count() > 0) {
        try {
            // Frames that never held a picture are left alone on the first ticks.
            if (m_state.tickNumber > 3) m_bottomRightFrame.TakePictureFrom(m_bottomLeftFrame);
            if (m_state.tickNumber > 2) m_bottomLeftFrame.TakePictureFrom(m_topRightFrame);
            if (m_state.tickNumber > 1) m_topRightFrame.TakePictureFrom(m_topLeftFrame);
            m_topLeftFrame.TakePictureFrom(m_centreFrame);
            ShowCentre(m_state.rotationIndex);
        } catch (const std::exception&) {
            Fail(EntryAt(m_state.rotationIndex)->path);
        }
    }
    m_centreFrame.SetPosition((m_host.ScreenWidth() - m_centreFrame.Width()) / 2,
                              (m_host.ScreenHeight() - m_centreFrame.Height()) / 2);
}

void TPlayList::SingleStep() {
    TakeArrivals();
    if (m_order.Count() == 0) return;
    const std::optional<size_t> next = m_order.Next(size_t(m_state.singleIndex));
    if (!next || !m_order.At(*next)) return;
    m_state.singleIndex = int32_t(*next);
    try {
        ShowCentre(m_state.singleIndex);
    } catch (const std::exception&) {
        Fail(EntryAt(m_state.singleIndex)->path);
    }
}
