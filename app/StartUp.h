#pragma once
// The command line: the upper-cased arguments and the run mode they choose.

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char InstanceSemaphoreName[] = "SimpleSaverSemaphore";

enum TSaverMode : uint8_t {
    smChangePassword = 0,
    smPreview = 1,
    smConfigure = 2,
    smRun = 3,
};

// ASCII a-z become A-Z; every other byte stays.
std::string UpperCaseArgument(std::string_view argument);

// A window id given on the command line: decimal, "$" hex or "0x" hex, after blanks. Raises
// EConvertError "'TEXT' is not a valid integer value" for anything else.
uint32_t WindowIdArgument(std::string_view text);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

// The mode for an upper-cased first argument: "/A", "-A" or "A..." change the password,
// "/P", "-P" or "P..." preview, "/C", "-C", "C..." or nothing configure; anything else
// runs the saver. The help and version options are answered before this is asked.
TSaverMode DecideSaverMode(std::string_view firstArgument);
