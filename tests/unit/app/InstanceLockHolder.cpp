/*
 * Takes the instance lock, prints the outcome as one line and keeps the lock until its standard
 * input ends.
 */
#include "app/StartUp.h"
#include "platform/InstanceLock.h"

#include <cstdio>
#include <unistd.h>

int main() {
    const TInstanceLock Lock(InstanceSemaphoreName);
    switch (Lock.State()) {
    case TInstanceLockState::Held:
        std::printf("held %s\n", Lock.Path().c_str());
        break;
    case TInstanceLockState::AlreadyRunning:
        std::printf("running %s\n", Lock.Path().c_str());
        break;
    case TInstanceLockState::Unavailable:
        std::printf("unavailable\n");
        break;
    }
    // Output to a pipe is buffered, so without the flush the test would not see the line while
    // this process waits.
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
