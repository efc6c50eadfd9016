#pragma once
// The per-user settings store of the desktop (whether the screen saver asks for a password),
// kept apart from the program's own files:
//   $XDG_CONFIG_HOME/tuikelo-platform/desktop.conf (~/.config when XDG_CONFIG_HOME is unset
//   or empty), one "Name=Value" a line.
// A value is a 32-bit integer when it is written in decimal digits alone and fits in 32 bits
// unsigned.

#include <cstdint>
#include <optional>
#include <string>

std::string DesktopStorePath();

struct TStoredValue {
    enum TKind { Missing, NotInteger, Integer } kind = Missing;
    std::uint32_t value = 0;
};

// nullopt: there is no store. Otherwise what the store holds under the name.
std::optional<TStoredValue> ReadDesktopValue(const std::string& Name);
std::optional<TStoredValue> ReadScreenSaveUsePassword();

// Writes one value (as text), creating the store when needed; the rewrite is atomic.
// Raises EWriteError ("Unable to write to <path>") when the store cannot be written.
void WriteDesktopValue(const std::string& Name, const std::string& Text);
void WriteScreenSaveUsePassword(std::uint32_t Value);

// Which password unlocks a locking saver: the saver's own (the provider module's hash) or the
// user's login password (checked through PAM by a helper program). Stored as
// "ScreenSavePasswordSource=login" or "=own"; missing, unreadable or anything else is Own.
enum class TPasswordSource { Own, Login };
TPasswordSource ReadScreenSavePasswordSource();
void WriteScreenSavePasswordSource(TPasswordSource Source);
