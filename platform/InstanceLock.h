#pragma once
// A per-user lock by name that the kernel drops when its process ends, however it ends:
// an flock on a file of that name in $XDG_RUNTIME_DIR, else in the temporary directory
// with the user id in the file name. A crash or kill -9 never leaves a lock behind.

#include <string>
#include <string_view>

enum class InstanceLockState {
    Held,           // this process holds the lock
    AlreadyRunning, // another process of this user holds it
    Unavailable,    // no lock file could be made; run without the guard
};

class InstanceLock {
public:
    explicit InstanceLock(std::string_view name);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

    InstanceLockState State() const { return state_; }
    // The file that was locked or found locked; empty when Unavailable.
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    InstanceLockState state_ = InstanceLockState::Unavailable;
    std::string path_;
};
