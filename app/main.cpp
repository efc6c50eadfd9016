#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/InstanceLock.h"

int main(int argc, char** argv) {
    const TSaverMode SaverMode = DecideSaverMode(UpperCaseArgument(argc > 1 ? argv[1] : ""));
    const std::string SecondArgument = UpperCaseArgument(argc > 2 ? argv[2] : "");

    // The password change is never blocked by another instance.
    if (SaverMode == smChangePassword) return RunChangePassword(argc, argv, SecondArgument);

    // Held for the whole life of the process; a second preview, setup or saver ends at
    // once, silently. Without a lock file the process runs unguarded.
    const TInstanceLock guard(InstanceSemaphoreName);
    if (guard.State() == TInstanceLockState::AlreadyRunning) return 0;

    switch (SaverMode) {
    case smPreview:
        return RunPreview(argc, argv, SecondArgument);
    case smConfigure:
        return RunConfigure(argc, argv);
    default:
        return RunSaver(argc, argv);
    }
}
