#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/InstanceLock.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // A screen-saver host's display program: the slideshow in the host's window.
    const THackRequest Hack = DecideHackRequest(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (Hack.kind == THackRequest::BadWindowId) {
        std::fputs("tuikelo: -window-id needs a window id (decimal, 0x or $ hexadecimal)\n",
                   stderr);
        return 1;
    }
    if (Hack.kind != THackRequest::None) {
        SaverMode = smRun;
        return RunHack(argc, argv, Hack.window);
    }

    FirstArgument = UpperCaseArgument(argc > 1 ? argv[1] : "");
    SecondArgument = UpperCaseArgument(argc > 2 ? argv[2] : "");
    SaverMode = DecideSaverMode(FirstArgument);

    // The password change is never blocked by another instance.
    if (SaverMode == smChangePassword) return RunChangePassword(argc, argv);

    // Held for the whole life of the process; a second preview, setup or saver ends at
    // once, silently. Without a lock file the process runs unguarded.
    const TInstanceLock guard(InstanceSemaphoreName);
    if (guard.State() == TInstanceLockState::AlreadyRunning) return 0;

    switch (SaverMode) {
    case smPreview:
        return RunPreview(argc, argv);
    case smConfigure:
        return RunConfigure(argc, argv);
    default:
        return RunSaver(argc, argv);
    }
}
