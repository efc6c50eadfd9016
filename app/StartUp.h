#pragma once
// The command line: the two upper-cased arguments and the run mode they choose.

#include "settings/RunState.h"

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
