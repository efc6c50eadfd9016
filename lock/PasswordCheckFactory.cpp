#include "lock/PasswordCheckFactory.h"

#include "lock/OwnPasswordCheck.h"
#include "lock/PasswordLock.h"
#include "platform/Module.h"

std::unique_ptr<TPasswordCheck> MakePasswordCheck(TPasswordSource Source, const TPasswordLock& Own) {
    if (Source == TPasswordSource::Own) return std::make_unique<TOwnPasswordCheck>(Own);
    // The login password goes to the helper program beside the provider module
    // (ModuleDirectory() + "/tuikelo-pam-check"); until that helper is built, it cannot be
    // checked, and the lock stays locked saying so.
    return std::make_unique<TUnavailableCheck>(
        "Kirjautumissalasanaa ei voi tarkistaa: tarkistusohjelma puuttuu (" + ModuleDirectory() +
        "/tuikelo-pam-check).");
}
