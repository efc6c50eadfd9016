#pragma once
// The password-change mode hands the request to the password provider module:
// PwdChangePasswordA("SCRSAVE", window, 0, 0), the window being the second argument.
// RunChangePassword itself is declared with the other modes in app/Modes.h.

#include <cstdint>

using TPwdChangePasswordA = uint32_t (*)(const char* Section, unsigned long Window,
                                         uint32_t Reserved1, uint32_t Reserved2);
