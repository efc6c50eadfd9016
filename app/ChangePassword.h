#pragma once
// The password-change mode first asks which password opens the locked saver: the login
// password (kept as ScreenSavePasswordSource=login, with ScreenSaveUsePassword=1) or the saver's
// own, whose change it hands to the password provider module:
// PwdChangePasswordA("SCRSAVE", window, 0, 0), the window being the second argument; it
// returns 0 when the password was set, changed or removed.
// RunChangePassword itself is declared with the other modes in app/Modes.h.

#include <cstdint>

using TPwdChangePasswordA = uint32_t (*)(const char* Section, unsigned long WindowId,
                                         uint32_t Reserved1, uint32_t Reserved2);
