#include "app/Modes.h"
#include "app/StartUp.h"
#include "lock/PasswordLock.h"
#include "lock/PromptView.h"
#include "platform/InstanceLock.h"
#include "platform/Module.h"
#include "platform/Monitors.h"

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    // Before anything else opens a file: nothing can report a failure here.
    if (!OpenStandardDescriptors()) return 1;

    // Answered before anything needs a display.
    if (argc > 1) {
        const std::string_view Option = argv[1];
        if (Option == "--help" || Option == "-h") {
            std::fputs(HelpText().c_str(), stdout);
            return 0;
        }
        if (Option == "--version") {
            std::fputs(VersionText().c_str(), stdout);
            return 0;
        }
    }

    // Before any mode starts the toolkit, and inherited by a lock's slideshow.
    ChooseXPlatform();

    // The pixels of a lock's password prompt, in a child window of the lock's cover (the lock
    // starts it; not for users, so not in the help).
    if (argc == 3 && std::string_view(argv[1]) == "-lock-prompt") {
        const std::string_view Id = argv[2];
        unsigned long Cover = 0;
        for (const char C : Id) {
            if (C < '0' || C > '9' || Cover > 0xFFFFFFFFul) return 1;
            Cover = Cover * 10 + static_cast<unsigned long>(C - '0');
        }
        if (Id.empty() || Cover == 0 || DisplayProblem() != "") return 1;
        return RunLockPrompt(argc, argv, Cover);
    }

    // A screen-saver host's display program: the slideshow in the host's window, whatever
    // mode the first argument would otherwise choose ("-R" and "-W" would run the saver).
    const THackRequest Hack = DecideHackRequest(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (Hack.kind == THackRequest::BadWindowId) {
        std::fputs("tuikelo: -window-id needs a window id (decimal, 0x or $ hexadecimal)\n",
                   stderr);
        return 1;
    }
    if (Hack.kind != THackRequest::None) return RunHack(argc, argv, Hack.window);

    const TSaverMode SaverMode = DecideSaverMode(UpperCaseArgument(argc > 1 ? argv[1] : ""));
    const std::string SecondArgument = UpperCaseArgument(argc > 2 ? argv[2] : "");

    // The password change is never blocked by another instance.
    if (SaverMode == TSaverMode::ChangePassword) return RunChangePassword(argc, argv, SecondArgument);

    // A saver reads the password state once, now, and holds it for its whole run.
    std::optional<TPasswordLock> Password;
    if (SaverMode == TSaverMode::Run)
        Password.emplace(ModuleDirectory() + "/" + PasswordProviderName);
    // A lock holds the password's hash and what is typed: no core dump of it, and no other
    // process of the user may trace it or read its memory.
    if (Password && Password->Locking()) prctl(PR_SET_DUMPABLE, 0);

    // Held for the whole life of the process; a second preview, setup or saver ends at
    // once, silently. Without a lock file the process runs unguarded. A saver that is to lock
    // is never kept from locking: a setup dialog or a preview left open, or any process of the
    // user holding the lock, would otherwise keep an idle screen unlocked.
    const TInstanceLock Guard(InstanceSemaphoreName);
    if (Guard.State() == TInstanceLockState::AlreadyRunning && !(Password && Password->Locking()))
        return 0;

    // Checked here, so that the toolkit never meets a display it cannot open (it would end
    // the process with an abort).
    if (const std::string Problem = DisplayProblem(); !Problem.empty())
        return ReportStartUpError(Problem);

    switch (SaverMode) {
    case TSaverMode::Preview:
        return RunPreview(argc, argv, SecondArgument);
    case TSaverMode::Configure:
        return RunConfigure(argc, argv);
    default:
        return RunSaver(argc, argv, *Password);
    }
}
