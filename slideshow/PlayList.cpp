#include "slideshow/PlayList.h"

#include <exception>
#include <utility>

namespace {

// The play-list position after Index in a list of Count entries: the first again after the
// last. ">=" rather than "==": an index left from a longer list must never read past the end.
int32_t NextIndex(int32_t Index, int32_t Count) {
    return Count > 0 && Index >= Count - 1 ? 0 : Index + 1;
}

} // namespace

TPlayList::TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame,
                     TPictureFrame& topRightFrame, TPictureFrame& bottomLeftFrame,
                     TPictureFrame& bottomRightFrame, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : TPlayList({{&centreFrame, &topLeftFrame, &topRightFrame, &bottomLeftFrame,
                  &bottomRightFrame}},
                host, settings, state) {}

TPlayList::TPlayList(std::vector<TMonitorFrames> monitors, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : m_monitors(std::move(monitors)), m_host(host), m_settings(settings), m_state(state) {}

void TPlayList::SetMonitors(std::vector<TMonitorFrames> monitors) {
    const size_t before = m_monitors.size();
    m_monitors = std::move(monitors);
    // A monitor added to a show under way takes the next entry at once, as if it had been
    // there from the start.
    if (m_pictures.empty()) return;
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    for (size_t m = before; m < m_monitors.size(); ++m) {
        int32_t& position = Position();
        position = NextIndex(position, count);
        try {
            m_monitors[m][0]->SetFileName(m_pictures[size_t(position)]);
        } catch (const std::exception&) {
            Fail(m_pictures[size_t(position)]);
            return;
        }
    }
}

void TPlayList::SetUpRealRun() {
    m_pictures.clear();
    m_sounds.clear();
    const std::string dir = WindowsDirectory();
    if (FileExists(dir + PictureListFileName)) m_pictures = LoadListFile(dir + PictureListFileName);
    if (FileExists(dir + SoundListFileName)) m_sounds = LoadListFile(dir + SoundListFileName);
    if (m_settings.shuffle) ShuffleList(m_pictures);
    ShowFirstPictures();
    if (m_settings.backgroundSound && !m_sounds.empty()) m_host.StartSound(m_sounds[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                             bool backgroundSound) {
    if (pictures.empty()) return;
    m_pictures.clear();
    for (const TCheckedEntry& entry : pictures)
        if (!entry.checked) m_pictures.push_back(entry.text);
    if (m_settings.shuffle) ShuffleList(m_pictures);
    ShowFirstPictures();
    m_settings.backgroundSound = backgroundSound;
    // Only a lower-case ".wav" plays in a test run.
    if (m_settings.backgroundSound && !sounds.empty() && ExtractFileExt(sounds[0]) == ".wav")
        m_host.StartSound(sounds[0]);
}

void TPlayList::ShowFirstPictures() {
    if (m_pictures.empty()) return;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        const size_t entry = m % m_pictures.size();
        m_monitors[m][0]->SetFileName(m_pictures[entry]);
        // The entry last handed out; one monitor leaves the position where it was, at the
        // first entry.
        if (m > 0) Position() = static_cast<int32_t>(entry);
    }
}

int32_t& TPlayList::Position() {
    return m_settings.singlePicture ? m_state.singleIndex : m_state.rotationIndex;
}

std::vector<const std::string*> TPlayList::NextEntries() const {
    std::vector<const std::string*> entries;
    if (m_pictures.empty()) return entries;
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    int32_t index = m_settings.singlePicture ? m_state.singleIndex : m_state.rotationIndex;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        index = NextIndex(index, count);
        entries.push_back(&m_pictures[size_t(index)]);
    }
    return entries;
}

void TPlayList::Tick() {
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

void TPlayList::RotationStep() {
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    ++m_state.tickNumber;
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        TPictureFrame& centre = *m_monitors[m][0];
        m_state.rotationIndex = NextIndex(m_state.rotationIndex, count);
        bool failed = false;
        if (count > 0) {
            try {
                // Frames that never held a picture are left alone on the first ticks.
                TMonitorFrames& f = m_monitors[m];
                if (m_state.tickNumber > 3) f[4]->TakePictureFrom(*f[3]);
                if (m_state.tickNumber > 2) f[3]->TakePictureFrom(*f[2]);
                if (m_state.tickNumber > 1) f[2]->TakePictureFrom(*f[1]);
                f[1]->TakePictureFrom(centre);
                centre.SetFileName(m_pictures[size_t(m_state.rotationIndex)]);
            } catch (const std::exception&) {
                Fail(m_pictures[size_t(m_state.rotationIndex)]);
                failed = true;
            }
        }
        centre.SetPosition((m_host.ScreenWidth(m) - centre.Width()) / 2,
                           (m_host.ScreenHeight(m) - centre.Height()) / 2);
        // The show stops at a picture that fails; the monitors after it stay as they are.
        if (failed) return;
    }
}

void TPlayList::SingleStep() {
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    for (size_t m = 0; m < m_monitors.size(); ++m) {
        m_state.singleIndex = NextIndex(m_state.singleIndex, count);
        if (count == 0) continue;
        try {
            m_monitors[m][0]->SetFileName(m_pictures[size_t(m_state.singleIndex)]);
        } catch (const std::exception&) {
            Fail(m_pictures[size_t(m_state.singleIndex)]);
            return;
        }
    }
}
