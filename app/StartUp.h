#pragma once
// The command line: the upper-cased arguments and the run mode they choose.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char InstanceSemaphoreName[] = "SimpleSaverSemaphore";

enum class TSaverMode : uint8_t {
    ChangePassword = 0,
    Preview = 1,
    Configure = 2,
    Run = 3,
};

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, as a launcher may
// leave them (xautolock closes its locker's standard output and error), so that no file or
// socket the program opens later becomes its standard input, output or error. False when one
// stays closed.
bool OpenStandardDescriptors();

// ASCII a-z become A-Z; every other byte stays.
std::string UpperCaseArgument(std::string_view Argument);

// A window id given on the command line: decimal, "$" hex or "0x" hex, after blanks. Raises
// EConvertError "'TEXT' is not a valid integer value" for anything else.
uint32_t WindowIdArgument(std::string_view Text);

// What --help and --version print.
std::string HelpText();
std::string VersionText();

// The mode for an upper-cased first argument: "/A", "-A" or "A..." change the password,
// "/P", "-P" or "P..." preview, "/C", "-C", "C..." or nothing configure; anything else
// runs the saver. The help and version options are answered before this is asked.
TSaverMode DecideSaverMode(std::string_view FirstArgument);

// The window a hack is told to draw into, read as WindowIdArgument reads it; empty for text it
// refuses, for 0 and for a negative number (X window ids take at most 29 bits).
std::optional<uint32_t> HackWindowId(std::string_view Text);

// Drawing into a host's window, as screen-saver hosts run their display programs: "-root"
// (the window XSCREENSAVER_WINDOW names, else the root window), "-window-id ID" or
// "--window-id ID". Looked at before the mode decision, since "-R" and "-W" would run the saver.
struct THackRequest {
    enum TKind { None, Root, Window, BadWindowId } kind = None;
    uint32_t window = 0; // for Window
};
THackRequest DecideHackRequest(int Argc, const char* const* Argv, const char* XscreensaverWindow);
