#pragma once

#include "PGLang.h"

#include <cstdint>
#include <functional>
#include <string>

// How a reader's warning is handled.
enum TPGWarningAction : uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };

enum TPGMessageBoxButtons : uint8_t { pgmbOK, pgmbOKCancel };

// Shows a modal warning box (warning icon) and answers true when the user chose OK.
// The application installs one; the library itself shows nothing.
using TPGMessageBoxHook =
    std::function<bool(const std::string& Text, const std::string& Caption, TPGMessageBoxButtons)>;

void SetPGMessageBoxHook(TPGMessageBoxHook Hook);

// Shows the box through the hook. Without a hook a box with OK only goes on (true) and a box
// with OK and Cancel answers as Cancel would (false).
bool PGMessageBox(const std::string& Text, const std::string& Caption,
                  TPGMessageBoxButtons Buttons);

enum TPGWarningOutcome : uint8_t { pgwoGoOn, pgwoCancelled, pgwoRaise };

// Applies Action to a reader's warning: boxes show Warning captioned Caption.
TPGWarningOutcome PGWarningOutcome(TPGWarningAction Action, const std::string& Caption,
                                   const std::string& Warning);

// The same for the reader tagged Tag ("JPG"), boxes captioned Tag + " Warning", raising the
// reader's exception class E with Tag + ": " + text when loading must stop.
template <class E>
void PGReadWarning(TPGWarningAction Action, const std::string& Tag, const std::string& Warning) {
    switch (PGWarningOutcome(Action, Tag + " " + PGLangStr(pgtWarning), Warning)) {
    case pgwoGoOn:
        return;
    case pgwoCancelled:
        throw E(Tag + ": " + PGLangStr(pgtAborted));
    case pgwoRaise:
        throw E(Tag + ": " + Warning);
    }
}
