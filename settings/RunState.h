#pragma once
// Process-wide run state shared by the start-up code, the setup dialog and the saver.

#include <cstdint>

enum TSaverMode : uint8_t {
    smChangePassword = 0,
    smPreview = 1,
    smConfigure = 2,
    smRun = 3,
};

extern TSaverMode SaverMode; // smRun until the command line is read
extern bool TestRun;         // set by the setup dialog while a test run's window is open
