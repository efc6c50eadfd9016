#include "app/StartUp.h"
#include "platform/InstanceLock.h"

#include <cstdio>
#include <unistd.h>

int main() {
    const InstanceLock lock(InstanceSemaphoreName);
    switch (lock.State()) {
    case InstanceLockState::Held:
        std::printf("held %s\n", lock.Path().c_str());
        break;
    case InstanceLockState::AlreadyRunning:
        std::printf("running %s\n", lock.Path().c_str());
        break;
    case InstanceLockState::Unavailable:
        std::printf("unavailable\n");
        break;
    }
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    return 0;
}
