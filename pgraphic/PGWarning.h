#pragma once

// A reader's warnings are values: every warning a load meets is noted in its decode context
// (TPGDecodeContext::Warn, PGReadWarning), and the load's warning action decides there and then
// whether the load goes on. A box is the caller's to show: a load whose action asks for boxes is
// given a box handler with its options, and the library waits for its answer. The library itself
// shows nothing and keeps nothing between loads.

#include "PGLang.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How a reader's warning is handled.
enum TPGWarningAction : uint8_t { pgwaIgnore, pgwaOKBox, pgwaOKCancelBox, pgwaRaise };

enum TPGMessageBoxButtons : uint8_t { pgmbOK, pgmbOKCancel };

// A warning a load met, as its box shows it.
struct TPGWarning {
    std::string text;
    std::string caption; // "JPG Warning"
};

// Shows the box of Warning (warning icon, OK or OK and Cancel) while the load waits, and answers
// true when the user chose OK.
using TPGWarningBoxHandler =
    std::function<bool(const TPGWarning& Warning, TPGMessageBoxButtons Buttons)>;

enum TPGWarningOutcome : uint8_t { pgwoGoOn, pgwoCancelled, pgwoRaise };

// What Action makes of Warning, its box shown through Box. Without a handler a box with OK
// only goes on and a box with OK and Cancel answers as Cancel would.
TPGWarningOutcome PGWarningOutcome(TPGWarningAction Action, const TPGWarningBoxHandler& Box,
                                   const TPGWarning& Warning);

// Whether a load with Action, meeting Warnings in their order, goes on to its end: each box is
// shown through Box as that load would have shown it, and false means the load would have
// stopped there (a box cancelled, or warnings raised). This is how the warnings of a load that
// went on past every one of them (pgwaIgnore) meet an action later.
bool PGWarningsAccepted(TPGWarningAction Action, const TPGWarningBoxHandler& Box,
                        const std::vector<TPGWarning>& Warnings);
