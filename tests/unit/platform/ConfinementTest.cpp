/*
 * Checks from inside a confined child process which system calls still get through. The test
 * forks, the child calls ConfineThisProcess and then makes the calls of one table, and it sends
 * the error number of each back over a pipe. The parent walks the same table and compares. No
 * names go over the pipe, so both sides depend on the table's order. Since the child alone is
 * confined, the test process keeps its own rights.
 */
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
    // Gets the parent's process id and must return a negative value with errno set on failure;
    // other results count as success.
    std::function<long(pid_t Parent)> call;
    int expected; // errno, 0 for success
};

// The fork leaves this at the same address in both processes, so the child can use its own &Kept
// as the address in the parent.
int Kept = 42;

long WriteParent(pid_t Parent) {
    iovec Local{&Kept, sizeof Kept}, Remote{&Kept, sizeof Kept};
    return ::process_vm_writev(Parent, &Local, 1, &Remote, 1, 0);
}

long ReadParent(pid_t Parent) {
    int Copy = 0;
    iovec Local{&Copy, sizeof Copy}, Remote{&Kept, sizeof Kept};
    return ::process_vm_readv(Parent, &Local, 1, &Remote, 1, 0);
}

long OwnerOfPipe(pid_t Owner) {
    int Ends[2];
    if (::pipe(Ends) != 0) return -1;
    const long Result = ::fcntl(Ends[0], F_SETOWN, Owner);
    // Closing the pipe may change errno, and the caller reads it after this function returns.
    const int Error = errno;
    ::close(Ends[0]);
    ::close(Ends[1]);
    errno = Error;
    return Result;
}

// Sets the parent's CPU limit to what it is.
long SameLimitOfParent(pid_t Parent) {
    // The child reads its own limit, which it inherited from the parent at the fork, so the parent
    // need not be asked.
    rlimit Limit;
    if (::getrlimit(RLIMIT_CPU, &Limit) != 0) return -1;
    return ::prlimit(Parent, RLIMIT_CPU, &Limit, nullptr);
}

// Calls on the process itself expect 0 and the rest EPERM. Its own group is among the refused,
// because the child shares that group with the parent. The entry with high bits set uses the raw
// call, as kill() would cut its argument to 32 bits: the kernel does the same, so (1 << 32) | 1234
// still means process 1234.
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
    {"kill the parent", [](pid_t Parent) { return ::kill(Parent, 0); }, EPERM},
    {"set the parent's limits", SameLimitOfParent, EPERM},
    {"perf_event_open",
     [](pid_t Parent) { return ::syscall(SYS_perf_event_open, nullptr, Parent, -1, -1, 0); },
     EPERM},
    {"kill the parent, high bits set",
     [](pid_t Parent) { return ::syscall(SYS_kill, (1L << 32) | Parent, 0); }, EPERM},
    {"kill its group", [](pid_t) { return ::kill(0, 0); }, EPERM},
    {"kill the parent's group", [](pid_t Parent) { return ::kill(-::getpgid(Parent), 0); }, EPERM},
    {"kill everyone", [](pid_t) { return ::kill(-1, 0); }, EPERM},
    {"tgkill the parent", [](pid_t Parent) { return ::syscall(SYS_tgkill, Parent, Parent, 0); },
     EPERM},
    {"tkill the parent", [](pid_t Parent) { return ::syscall(SYS_tkill, Parent, 0); }, EPERM},
    {"sigqueue the parent", [](pid_t Parent) { return ::sigqueue(Parent, 0, sigval{}); }, EPERM},
    {"ptrace attach",
     [](pid_t Parent) { return ::ptrace(PTRACE_ATTACH, Parent, nullptr, nullptr); }, EPERM},
    {"ptrace traceme", [](pid_t) { return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr); }, EPERM},
    {"process_vm_writev", WriteParent, EPERM},
    {"process_vm_readv", ReadParent, EPERM},
    {"pidfd_open", [](pid_t Parent) { return ::syscall(SYS_pidfd_open, Parent, 0); }, EPERM},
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
    int Report[2];
    ASSERT_EQ(::pipe(Report), 0);
    const pid_t Parent = ::getpid();
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        ::close(Report[0]);
        // Leaves by _exit so that the child never returns into the test runner. A failed
        // confinement sends no reports, and the parent's first read then fails.
        if (!ConfineThisProcess()) ::_exit(2);
        for (const TReach& Reach : Reaches) {
            errno = 0;
            const int Error = Reach.call(Parent) < 0 ? errno : 0;
            // The result is not checked here, since a lost report shows up as a short read in the
            // parent.
            [[maybe_unused]] const ssize_t N = ::write(Report[1], &Error, sizeof Error);
        }
        ::_exit(0);
    }
    ::close(Report[1]);
    for (const TReach& Reach : Reaches) {
        int Error = -1;
        // The parent has closed its own writing end, so if the child dies early this read returns
        // 0 instead of waiting forever.
        ASSERT_EQ(::read(Report[0], &Error, sizeof Error), ssize_t(sizeof Error)) << Reach.what;
        EXPECT_EQ(Error, Reach.expected) << Reach.what;
    }
    ::close(Report[0]);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // Status 0 means that the child got through the whole table.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    EXPECT_EQ(Kept, 42);
}
