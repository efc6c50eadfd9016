#pragma once
// The picture library's warning boxes (warning icon, the library's caption, OK or OK and Cancel)
// shown as the platform's boxes; they may be asked for from any thread.

void InstallPGMessageBoxHook();
