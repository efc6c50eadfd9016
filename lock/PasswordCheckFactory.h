#pragma once
// The one place where a lock's password check is chosen: the own password through the provider
// module the lock loaded at its start, or the login password.

#include "lock/PasswordCheck.h"
#include "platform/UserSettings.h"

#include <memory>

class TPasswordLock;

// The check for `Source`; `Own` must outlive it.
std::unique_ptr<TPasswordCheck> MakePasswordCheck(TPasswordSource Source, const TPasswordLock& Own);
