/*
 * Turns a warning action, and the box's answer where one is shown, into going on, cancelling or
 * raising; a list stops at the first warning that does not go on, so no later box appears.
 */
#include "PGWarning.h"

TPGWarningOutcome PGWarningOutcome(TPGWarningAction Action, const TPGWarningBoxHandler& Box,
                                   const TPGWarning& Warning) {
    switch (Action) {
    case pgwaIgnore:
        return pgwoGoOn;
    case pgwaOKBox:
        if (Box) Box(Warning, pgmbOK);
        return pgwoGoOn;
    case pgwaOKCancelBox:
        // Testing Box first also matters because calling an empty std::function throws.
        return Box && Box(Warning, pgmbOKCancel) ? pgwoGoOn : pgwoCancelled;
    case pgwaRaise:
        return pgwoRaise;
    }
    return pgwoGoOn;
}

bool PGWarningsAccepted(TPGWarningAction Action, const TPGWarningBoxHandler& Box,
                        const std::vector<TPGWarning>& Warnings) {
    for (const TPGWarning& Warning : Warnings)
        if (PGWarningOutcome(Action, Box, Warning) != pgwoGoOn) return false;
    return true;
}
