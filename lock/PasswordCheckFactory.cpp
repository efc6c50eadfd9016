#include "lock/PasswordCheckFactory.h"

#include "lock/LoginPasswordCheck.h"
#include "lock/OwnPasswordCheck.h"

std::unique_ptr<TPasswordCheck> MakePasswordCheck(TPasswordSource Source, const TPasswordLock& Own) {
    if (Source == TPasswordSource::Own) return std::make_unique<TOwnPasswordCheck>(Own);
    // The login password goes to the helper program beside the provider module; a helper that
    // is missing or cannot start reports why, and the lock stays locked.
    return std::make_unique<TLoginPasswordCheck>(LoginHelperPath());
}
