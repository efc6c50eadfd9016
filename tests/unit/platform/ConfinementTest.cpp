#include "platform/Confinement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What a confined child may still do to itself, and what it may no longer do to its parent.
// Signal 0 only asks whether a signal would be let through; the writes put back what is there.
struct TReach {
    const char* what;
    std::function<long(pid_t parent)> call;
    int expected; // errno, 0 for success
};

int Kept = 42;

long WriteParent(pid_t parent) {
    iovec local{&Kept, sizeof Kept}, remote{&Kept, sizeof Kept};
    return ::process_vm_writev(parent, &local, 1, &remote, 1, 0);
}

long ReadParent(pid_t parent) {
    int copy = 0;
    iovec local{&copy, sizeof copy}, remote{&Kept, sizeof Kept};
    return ::process_vm_readv(parent, &local, 1, &remote, 1, 0);
}

long OwnerOfPipe(pid_t owner) {
    int ends[2];
    if (::pipe(ends) != 0) return -1;
    const long result = ::fcntl(ends[0], F_SETOWN, owner);
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    errno = error;
    return result;
}

// Sets the parent's CPU limit to what it is.
long SameLimitOfParent(pid_t parent) {
    rlimit limit;
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) return -1;
    return ::prlimit(parent, RLIMIT_CPU, &limit, nullptr);
}

const std::vector<TReach> Reaches = {
    {"kill itself", [](pid_t) { return ::kill(::getpid(), 0); }, 0},
    {"tgkill its own thread",
     [](pid_t) { return ::syscall(SYS_tgkill, ::getpid(), ::gettid(), 0); }, 0},
    {"F_SETOWN itself", [](pid_t) { return OwnerOfPipe(::getpid()); }, 0},
    {"read its own limits",
     [](pid_t) {
         rlimit l;
         return long(::getrlimit(RLIMIT_NOFILE, &l));
     },
     0},
    {"kill the parent", [](pid_t parent) { return ::kill(parent, 0); }, EPERM},
    {"set the parent's limits", SameLimitOfParent, EPERM},
    {"perf_event_open",
     [](pid_t parent) { return ::syscall(SYS_perf_event_open, nullptr, parent, -1, -1, 0); },
     EPERM},
    {"kill the parent, high bits set",
     [](pid_t parent) { return ::syscall(SYS_kill, (1L << 32) | parent, 0); }, EPERM},
    {"kill its group", [](pid_t) { return ::kill(0, 0); }, EPERM},
    {"kill the parent's group", [](pid_t parent) { return ::kill(-::getpgid(parent), 0); }, EPERM},
    {"kill everyone", [](pid_t) { return ::kill(-1, 0); }, EPERM},
    {"tgkill the parent", [](pid_t parent) { return ::syscall(SYS_tgkill, parent, parent, 0); },
     EPERM},
    {"tkill the parent", [](pid_t parent) { return ::syscall(SYS_tkill, parent, 0); }, EPERM},
    {"sigqueue the parent", [](pid_t parent) { return ::sigqueue(parent, 0, sigval{}); }, EPERM},
    {"ptrace attach",
     [](pid_t parent) { return ::ptrace(PTRACE_ATTACH, parent, nullptr, nullptr); }, EPERM},
    {"ptrace traceme", [](pid_t) { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }, EPERM},
    {"process_vm_writev", WriteParent, EPERM},
    {"process_vm_readv", ReadParent, EPERM},
    {"pidfd_open", [](pid_t parent) { return ::syscall(SYS_pidfd_open, parent, 0); }, EPERM},
    {"pidfd_send_signal", [](pid_t) { return ::syscall(SYS_pidfd_send_signal, 0, 0, nullptr, 0); },
     EPERM},
    {"F_SETOWN the parent", OwnerOfPipe, EPERM},
    {"TIOCSTI",
     [](pid_t) {
         char c = 'x';
         return long(::ioctl(0, TIOCSTI, &c));
     },
     EPERM},
};

} // namespace

// A process that confined itself reaches itself as before and no other process of the user.
TEST(Confinement, ReachesItselfAlone) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        if (!ConfineThisProcess()) ::_exit(2);
        for (const TReach& reach : Reaches) {
            errno = 0;
            const int error = reach.call(parent) < 0 ? errno : 0;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof error);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    for (const TReach& reach : Reaches) {
        int error = -1;
        ASSERT_EQ(::read(report[0], &error, sizeof error), ssize_t(sizeof error)) << reach.what;
        EXPECT_EQ(error, reach.expected) << reach.what;
    }
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Kept, 42);
}
