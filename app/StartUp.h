#pragma once
// The command line: the two upper-cased arguments and the run mode they choose.

#include "settings/RunState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char InstanceSemaphoreName[] = "SimpleSaverSemaphore";

// The first and second command-line arguments, upper-cased; empty when missing.
extern std::string FirstArgument;
extern std::string SecondArgument;

// ASCII a-z become A-Z; every other byte stays.
std::string UpperCaseArgument(std::string_view argument);

// The mode for an upper-cased first argument: "/A", "-A" or "A..." change the password,
// "/P", "-P" or "P..." preview, "/C", "-C", "C..." or nothing configure; anything else
// runs the saver.
TSaverMode DecideSaverMode(std::string_view firstArgument);

// A window id as X clients write it: decimal, or hexadecimal after "0x", "0X" or "$".
// Nothing else may follow; 0 and ids beyond 32 bits are refused.
std::optional<uint32_t> ParseWindowId(std::string_view text);

// Drawing into a host's window, as screen-saver hosts run their display programs: "-root"
// (the window XSCREENSAVER_WINDOW names, else the root window), "-window-id ID" or
// "--window-id ID". Looked at before the mode decision, since "-R" and "-W" would run the saver.
struct THackRequest {
    enum TKind { None, Root, Window, BadWindowId } kind = None;
    uint32_t window = 0; // for Window
};
THackRequest DecideHackRequest(int argc, const char* const* argv, const char* xscreensaverWindow);
