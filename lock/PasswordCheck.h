#pragma once
// How a lock checks a typed password: against the saver's own password (the hash the provider
// module holds) or the user's login password (PAM, through a helper program). A check never
// blocks the lock's event loop: it starts, and reports once.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

enum class TCheckOutcome {
    Accepted,   // the right password: the lock may end
    Refused,    // a wrong password
    Unavailable // the password could not be checked: the lock stays locked and says why
};

struct TCheckResult {
    TCheckOutcome outcome = TCheckOutcome::Unavailable;
    // What the prompt shows with the result, in order: the messages of the check (PAM's texts),
    // or why the password could not be checked.
    std::vector<std::string> messages;
};

class TPasswordCheck {
public:
    virtual ~TPasswordCheck() = default;

    // Starts checking `Password`; `Done` is called once, from the event loop, unless the check
    // is destroyed first. The caller wipes its own copy after the call; the check wipes any copy
    // it makes.
    virtual void Start(std::string_view Password, std::function<void(TCheckResult)> Done) = 0;

    // A check is under way (its result has not been reported yet).
    virtual bool Running() const = 0;
};
