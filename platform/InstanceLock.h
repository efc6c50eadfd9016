#pragma once
// A per-user lock by name that the kernel drops when its process ends, however it ends:
// an flock on a file of that name in $XDG_RUNTIME_DIR, else in our private state folder
// (PrivateStateDirectory, 0700) with the host name in the file name, since a home folder may
// be shared by several machines. A crash or kill -9 never leaves a lock behind.

#include <string>
#include <string_view>

enum class TInstanceLockState {
    Held,           // this process holds the lock
    AlreadyRunning, // another process of this user holds it
    Unavailable,    // no lock file could be made; run without the guard
};

class TInstanceLock {
public:
    explicit TInstanceLock(std::string_view Name);
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;
    ~TInstanceLock();

    TInstanceLockState State() const { return m_state; }
    // The file that was locked or found locked; empty when Unavailable.
    const std::string& Path() const { return m_path; }

private:
    // Locks the file at path, or finds it locked; false when it cannot be used.
    bool Take(const std::string& Path);

    int m_fd = -1;
    TInstanceLockState m_state = TInstanceLockState::Unavailable;
    std::string m_path;
};
