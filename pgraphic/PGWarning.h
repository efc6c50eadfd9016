#pragma once

#include "PGLang.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// A box that a load showed, or would have shown.
struct TPGWarningBox {
    std::string text;
    std::string caption;
};

// While one lives on a thread, every box that a load on that thread shows through PGMessageBox
// is noted. A recorder that collects shows nothing and answers OK, so that a picture
// decoded away from the interface thread is read to its end and its boxes can be shown later,
// where and when the picture is (PGWarningsAccepted). One that shows passes each box on as
// usual. Recorders on one thread nest; the innermost one is used.
class TPGWarningRecorder {
public:
    enum TMode : uint8_t { Collect, Show };
    explicit TPGWarningRecorder(TMode Mode);
    ~TPGWarningRecorder();
    TPGWarningRecorder(const TPGWarningRecorder&) = delete;
    TPGWarningRecorder& operator=(const TPGWarningRecorder&) = delete;

    // The boxes noted so far, in order.
    std::vector<TPGWarningBox> TakeBoxes() { return std::move(m_boxes); }

private:
    friend bool PGMessageBox(const std::string&, const std::string&, TPGMessageBoxButtons);
    std::vector<TPGWarningBox> m_boxes;
    TMode m_mode;
    TPGWarningRecorder* m_outer;
};

// Whether a load with Action, meeting the warnings that Boxes noted, goes on to its end: each
// box is shown as that load would show it (OK only, or OK and Cancel), and false means the
// load would have stopped there (a box cancelled, or warnings raised).
bool PGWarningsAccepted(TPGWarningAction Action, const std::vector<TPGWarningBox>& Boxes);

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
