#include "app/ChangePassword.h"

#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/Module.h"
#include "platform/Monitors.h"

#include <cstdlib>
#include <exception>

int RunChangePassword(int&, char**, const std::string& SecondArgument) {
    // No provider installed, or one without the export: nothing to do.
    const TModule Provider(ModuleDirectory() + "/" + PasswordProviderName);
    const auto Change = Provider.Function<TPwdChangePasswordA>("PwdChangePasswordA");
    if (!Change) return 0;
    unsigned long Window = 0;
    try {
        Window = WindowIdArgument(SecondArgument);
    } catch (const std::exception& E) {
        return ReportStartUpError(E.what());
    }
    // Without any display the provider ends quietly by itself; a display that is named but
    // cannot be opened would end the toolkit it starts with an abort.
    if (const char* Name = std::getenv("DISPLAY"); Name && *Name)
        if (const std::string Problem = DisplayProblem(); !Problem.empty())
            return ReportStartUpError(Problem);
    Change("SCRSAVE", Window, 0, 0); // its result says nothing the caller needs
    return 0;
}
