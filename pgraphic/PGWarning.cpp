#include "PGWarning.h"

#include <mutex>

namespace {
std::mutex HookLock;
TPGMessageBoxHook& Hook() {
    static TPGMessageBoxHook H;
    return H;
}
thread_local TPGWarningRecorder* Recorder = nullptr;
} // namespace

TPGWarningRecorder::TPGWarningRecorder(TMode Mode) : m_mode(Mode), m_outer(Recorder) {
    Recorder = this;
}

TPGWarningRecorder::~TPGWarningRecorder() {
    Recorder = m_outer;
}

void SetPGMessageBoxHook(TPGMessageBoxHook NewHook) {
    std::lock_guard<std::mutex> L(HookLock);
    Hook() = std::move(NewHook);
}

bool PGMessageBox(const std::string& Text, const std::string& Caption,
                  TPGMessageBoxButtons Buttons) {
    if (Recorder) {
        Recorder->m_boxes.push_back({Text, Caption});
        if (Recorder->m_mode == TPGWarningRecorder::Collect) return true;
    }
    TPGMessageBoxHook H;
    {
        std::lock_guard<std::mutex> L(HookLock);
        H = Hook();
    }
    if (!H) return Buttons == pgmbOK;
    return H(Text, Caption, Buttons);
}

TPGWarningOutcome PGWarningOutcome(TPGWarningAction Action, const std::string& Caption,
                                   const std::string& Warning) {
    switch (Action) {
    case pgwaIgnore:
        return pgwoGoOn;
    case pgwaOKBox:
        PGMessageBox(Warning, Caption, pgmbOK);
        return pgwoGoOn;
    case pgwaOKCancelBox:
        return PGMessageBox(Warning, Caption, pgmbOKCancel) ? pgwoGoOn : pgwoCancelled;
    case pgwaRaise:
        return pgwoRaise;
    }
    return pgwoGoOn;
}

bool PGWarningsAccepted(TPGWarningAction Action, const std::vector<TPGWarningBox>& Boxes) {
    for (const TPGWarningBox& Box : Boxes) {
        switch (Action) {
        case pgwaIgnore:
            return true;
        case pgwaOKBox:
            PGMessageBox(Box.text, Box.caption, pgmbOK);
            break;
        case pgwaOKCancelBox:
            if (!PGMessageBox(Box.text, Box.caption, pgmbOKCancel)) return false;
            break;
        case pgwaRaise:
            return false;
        }
    }
    return true;
}
