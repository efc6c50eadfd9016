#include "PGWarning.h"

#include <mutex>

namespace {
std::mutex HookLock;
TPGMessageBoxHook& Hook() {
    static TPGMessageBoxHook H;
    return H;
}
} // namespace

void SetPGMessageBoxHook(TPGMessageBoxHook NewHook) {
    std::lock_guard<std::mutex> L(HookLock);
    Hook() = std::move(NewHook);
}

bool PGMessageBox(const std::string& Text, const std::string& Caption,
                  TPGMessageBoxButtons Buttons) {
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
