#pragma once

// The picture library's warning boxes as the platform's boxes: the warning icon, the warning's
// caption and text, OK or OK and Cancel. On the interface thread; a program drawing into another
// program's window hands them to its sink as every other box.

#include "PGWarning.h"

// True when the box was answered OK. A TPGWarningBoxHandler.
bool ShowWarningBox(const TPGWarning& Warning, TPGMessageBoxButtons Buttons);
