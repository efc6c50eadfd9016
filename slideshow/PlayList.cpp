#include "slideshow/PlayList.h"

#include "settings/Settings.h"

#include <exception>

int32_t RotationIndex = 0;
int32_t SingleIndex = 0;
int32_t TickNumber = 0;

void ResetPlayCounters() {
    RotationIndex = 0;
    SingleIndex = 0;
}

TPlayList::TPlayList(TPictureFrame& centreFrame, TPictureFrame& topLeftFrame,
                     TPictureFrame& topRightFrame, TPictureFrame& bottomLeftFrame,
                     TPictureFrame& bottomRightFrame, TSlideshowHost& host)
    : m_centreFrame(centreFrame), m_topLeftFrame(topLeftFrame), m_topRightFrame(topRightFrame),
      m_bottomLeftFrame(bottomLeftFrame), m_bottomRightFrame(bottomRightFrame), m_host(host) {}

void TPlayList::SetUpRealRun() {
    m_pictures.clear();
    m_sounds.clear();
    const std::string dir = WindowsDirectory();
    if (FileExists(dir + PictureListFileName)) m_pictures = LoadListFile(dir + PictureListFileName);
    if (FileExists(dir + SoundListFileName)) m_sounds = LoadListFile(dir + SoundListFileName);
    if (arvotaan) ShuffleList(m_pictures);
    if (!m_pictures.empty()) m_centreFrame.SetFileName(m_pictures[0]);
    if (teema && !m_sounds.empty()) m_host.StartSound(m_sounds[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                             bool musiikki) {
    if (pictures.empty()) return;
    m_pictures.clear();
    for (const TCheckedEntry& entry : pictures)
        if (!entry.checked) m_pictures.push_back(entry.text);
    if (arvotaan) ShuffleList(m_pictures);
    if (!m_pictures.empty()) m_centreFrame.SetFileName(m_pictures[0]);
    teema = musiikki;
    // Only a lower-case ".wav" plays in a test run.
    if (teema && !sounds.empty() && ExtractFileExt(sounds[0]) == ".wav")
        m_host.StartSound(sounds[0]);
}

namespace {

// The play-list position after Index in a list of Count entries: the first again after the
// last. ">=" rather than "==": an index left from a longer list must never read past the end.
int32_t NextIndex(int32_t Index, int32_t Count) {
    return Count > 0 && Index >= Count - 1 ? 0 : Index + 1;
}

} // namespace

const std::string* TPlayList::NextEntry() const {
    if (m_pictures.empty()) return nullptr;
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    return &m_pictures[size_t(NextIndex(yksikuva ? SingleIndex : RotationIndex, count))];
}

void TPlayList::Tick() {
    if (yksikuva)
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
    RotationIndex = NextIndex(RotationIndex, count);
    ++TickNumber;
    if (count > 0) {
        try {
            // Frames that never held a picture are left alone on the first ticks.
            if (TickNumber > 3) m_bottomRightFrame.TakePictureFrom(m_bottomLeftFrame);
            if (TickNumber > 2) m_bottomLeftFrame.TakePictureFrom(m_topRightFrame);
            if (TickNumber > 1) m_topRightFrame.TakePictureFrom(m_topLeftFrame);
            m_topLeftFrame.TakePictureFrom(m_centreFrame);
            m_centreFrame.SetFileName(m_pictures[size_t(RotationIndex)]);
        } catch (const std::exception&) {
            Fail(m_pictures[size_t(RotationIndex)]);
        }
    }
    m_centreFrame.SetPosition((m_host.ScreenWidth() - m_centreFrame.Width()) / 2,
                              (m_host.ScreenHeight() - m_centreFrame.Height()) / 2);
}

void TPlayList::SingleStep() {
    const int32_t count = static_cast<int32_t>(m_pictures.size());
    SingleIndex = NextIndex(SingleIndex, count);
    if (count == 0) return;
    try {
        m_centreFrame.SetFileName(m_pictures[size_t(SingleIndex)]);
    } catch (const std::exception&) {
        Fail(m_pictures[size_t(SingleIndex)]);
    }
}
