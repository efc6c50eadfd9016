#include "app/ChangePassword.h"

#include "app/Modes.h"
#include "app/StartUp.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "settings/SysUtils.h"

#include <exception>

int RunChangePassword(int& argc, char** argv, const std::string& SecondArgument) {
    // No provider installed, or one without the export: nothing to do.
    const TModule Provider(ModuleDirectory() + "/" + PasswordProviderName);
    const auto Change = Provider.Function<TPwdChangePasswordA>("PwdChangePasswordA");
    if (!Change) return 0;
    unsigned long Window = 0;
    try {
        Window = static_cast<uint32_t>(StrToInt(SecondArgument));
    } catch (const std::exception& E) {
        const TApplication Application(argc, argv);
        ShowErrorReport(QString::fromUtf8(E.what()));
        return 0;
    }
    Change("SCRSAVE", Window, 0, 0); // its result says nothing the caller needs
    return 0;
}
