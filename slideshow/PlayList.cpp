#include "slideshow/PlayList.h"

#include "settings/Globals.h"

#include <exception>

int32_t RotationIndex = 0;
int32_t SingleIndex = 0;
int32_t TickNumber = 0;

void ResetPlayCounters() {
    RotationIndex = 0;
    SingleIndex = 0;
}

TPlayList::TPlayList(TPictureFrame& keskikuva, TPictureFrame& kuva2, TPictureFrame& kuva3,
                     TPictureFrame& kuva4, TPictureFrame& kuva5, TSlideshowHost& host)
    : keskikuva(keskikuva), kuva2(kuva2), kuva3(kuva3), kuva4(kuva4), kuva5(kuva5), host(host) {}

void TPlayList::SetUpRealRun() {
    strh.clear();
    strh2.clear();
    const std::string dir = WindowsDirectory();
    if (FileExists(dir + PictureListFileName)) strh = LoadListFile(dir + PictureListFileName);
    if (FileExists(dir + SoundListFileName)) strh2 = LoadListFile(dir + SoundListFileName);
    if (arvotaan) ShuffleList(strh);
    if (!strh.empty()) keskikuva.SetFileName(strh[0]);
    if (teema && !strh2.empty()) host.StartSound(strh2[0]);
}

void TPlayList::SetUpTestRun(const std::vector<TCheckedEntry>& pictures, const TStringList& sounds,
                             bool musiikki) {
    if (pictures.empty()) return;
    strh.clear();
    for (const TCheckedEntry& entry : pictures)
        if (!entry.Checked) strh.push_back(entry.Text);
    if (arvotaan) ShuffleList(strh);
    if (!strh.empty()) keskikuva.SetFileName(strh[0]);
    teema = musiikki;
    // Only a lower-case ".wav" plays in a test run.
    if (teema && !sounds.empty() && ExtractFileExt(sounds[0]) == ".wav") host.StartSound(sounds[0]);
}

void TPlayList::Timer1xTimer() {
    if (yksikuva)
        SingleStep();
    else
        RotationStep();
}

void TPlayList::Fail(const std::string& entry) {
    host.StopTimer();
    host.ShowMessage("Kuva " + entry + " on viallinen tai\rväärää tyyppiä. Ohjelma keskeytetään.");
}

void TPlayList::RotationStep() {
    const int32_t count = static_cast<int32_t>(strh.size());
    // ">=" rather than "==": an index left from a longer list must never read past the end.
    if (count > 0 && RotationIndex >= count - 1) RotationIndex = -1;
    ++RotationIndex;
    ++TickNumber;
    if (count > 0) {
        try {
            // Frames that never held a picture are left alone on the first ticks.
            if (TickNumber > 3) kuva5.SetFileName(kuva4.FileName());
            if (TickNumber > 2) kuva4.SetFileName(kuva3.FileName());
            if (TickNumber > 1) kuva3.SetFileName(kuva2.FileName());
            kuva2.SetFileName(keskikuva.FileName());
            keskikuva.SetFileName(strh[size_t(RotationIndex)]);
        } catch (const std::exception&) {
            Fail(strh[size_t(RotationIndex)]);
        }
    }
    keskikuva.SetPosition((host.ScreenWidth() - keskikuva.Width()) / 2,
                          (host.ScreenHeight() - keskikuva.Height()) / 2);
}

void TPlayList::SingleStep() {
    const int32_t count = static_cast<int32_t>(strh.size());
    if (count > 0 && SingleIndex >= count - 1) SingleIndex = -1;
    ++SingleIndex;
    if (count == 0) return;
    try {
        keskikuva.SetFileName(strh[size_t(SingleIndex)]);
    } catch (const std::exception&) {
        Fail(strh[size_t(SingleIndex)]);
    }
}
