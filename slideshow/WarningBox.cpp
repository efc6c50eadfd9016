/*
 * Converts a warning into a ShowBox request and returns its answer.
 */
#include "slideshow/WarningBox.h"

#include "platform/MessageBox.h"

bool ShowWarningBox(const TPGWarning& Warning, TPGMessageBoxButtons Buttons) {
    // Any Buttons value other than pgmbOKCancel passes false; fromStdString reads both strings as
    // UTF-8.
    return ShowBox({TBoxRequest::Warning, QString::fromStdString(Warning.caption),
                    QString::fromStdString(Warning.text), Buttons == pgmbOKCancel});
}
