#include "slideshow/PlayList.h"

#include <exception>

TPlayList::TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame,
                     TPictureFrame& topRightFrame, TPictureFrame& bottomLeftFrame,
                     TPictureFrame& bottomRightFrame, TSlideshowHost& host,
                     TSaverSettings& settings, TShowState& state)
    : m_centreFrame(centreFrame), m_topLeftFrame(topLeftFrame), m_topRightFrame(topRightFrame),
      m_bottomLeftFrame(bottomLeftFrame), m_bottomRightFrame(bottomRightFrame), m_host(host),
      m_settings(settings), m_state(state) {}

void TPlayList::SetUpRealRun() {
    m_pictures.clear();
    m_sounds.clear();
    const std::string dir = WindowsDirectory();
    if (FileExists(dir + PictureListFileName)) m_pictures = LoadListFile(dir + PictureListFileName);
    if (FileExists(dir + SoundListFileName)) m_sounds = LoadListFile(dir + SoundListFileName);
    if (m_settings.shuffle) ShuffleList(m_pictures);
    if (!m_pictures.empty()) m_centreFrame.SetFileName(m_pictures[0]);
    if (m_settings.backgroundSound && !m_sounds.empty()) m_host.StartSound(m_sounds[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                             bool backgroundSound) {
    if (pictures.empty()) return;
    m_pictures.clear();
    for (const TCheckedEntry& entry : pictures)
        if (!entry.checked) m_pictures.push_back(entry.text);
    if (m_settings.shuffle) ShuffleList(m_pictures);
    if (!m_pictures.empty()) m_centreFrame.SetFileName(m_pictures[0]);
    m_settings.backgroundSound = backgroundSound;
    // Only a lower-case ".wav" plays in a test run.
    if (m_settings.backgroundSound && !sounds.empty() && ExtractFileExt(sounds[0]) == ".wav")
        m_host.StartSound(sounds[0]);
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
    // ">=" rather than "==": an index left from a longer list must never read past the end.
    if (count > 0 && m_state.rotationIndex >= count - 1) m_state.rotationIndex = -1;
    ++m_state.rotationIndex;
    ++m_state.tickNumber;
    if (count > 0) {
        try {
            // Frames that never held a picture are left alone on the first ticks.
            if (m_state.tickNumber > 3)
                m_bottomRightFrame.SetFileName(m_bottomLeftFrame.FileName());
            if (m_state.tickNumber > 2) m_bottomLeftFrame.SetFileName(m_topRightFrame.FileName());
            if (m_state.tickNumber > 1) m_topRightFrame.SetFileName(m_topLeftFrame.FileName());
            m_topLeftFrame.SetFileName(m_centreFrame.FileName());
            m_centreFrame.SetFileName(m_pictures[size_t(m_state.rotationIndex)]);
        } catch (const std::exception&) {
            Fail(m_pictures[size_t(m_state.rotationIndex)]);
        }
    }
    m_centreFrame.SetPosition((m_host.ScreenWidth() - m_centreFrame.Width()) / 2,
                              (m_host.ScreenHeight() - m_centreFrame.Height()) / 2);
}

void TPlayList::SingleStep() {
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    if (count > 0 && m_state.singleIndex >= count - 1) m_state.singleIndex = -1;
    ++m_state.singleIndex;
    if (count == 0) return;
    try {
        m_centreFrame.SetFileName(m_pictures[size_t(m_state.singleIndex)]);
    } catch (const std::exception&) {
        Fail(m_pictures[size_t(m_state.singleIndex)]);
    }
}
