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

// The mode for an upper-cased first argument: "/A", "-A" or "A..." change the password,
// "/P", "-P" or "P..." preview, "/C", "-C", "C..." or nothing configure; anything else
// runs the saver.
TSaverMode DecideSaverMode(std::string_view firstArgument);
