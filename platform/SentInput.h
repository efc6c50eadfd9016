#pragma once
// Input that another client made up: key, button and pointer events sent with SendEvent (the
// server marks them, the toolkit does not tell). Once IgnoreSentInput has been called, the
// process's toolkit drops them before any window sees them; other sent events (a window
// manager's close request) still arrive.

void IgnoreSentInput();
