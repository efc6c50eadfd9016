#include "platform/Confinement.h"

#include <seccomp.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {

struct TFilterRelease {
    void operator()(void* Filter) const { seccomp_release(Filter); }
};
using TFilter = std::unique_ptr<void, TFilterRelease>;

// The rules of the header for a process whose own number is `self`. Pids are compared in all
// 64 bits, though the kernel reads 32: one with higher bits set is not `self` and is refused,
// so the difference can only refuse. Commands are compared on the 32 bits the kernel reads.
// Calls of another architecture (i386, x32) end the process.
TFilter BuildFilter(pid_t Self) {
    TFilter Filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!Filter ||
        seccomp_attr_set(Filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0)
        return nullptr;
    const auto Refuse = SCMP_ACT_ERRNO(EPERM);
    const auto Own = static_cast<scmp_datum_t>(Self);
    const auto Low = static_cast<scmp_datum_t>(0xffffffffu);
    bool Ok = true;
    auto Add = [&](int Call, unsigned Count, auto... Comparisons) {
        Ok = Ok && seccomp_rule_add(Filter.get(), Refuse, Call, Count, Comparisons...) == 0;
    };
    for (int Call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                     SCMP_SYS(rt_tgsigqueueinfo)})
        Add(Call, 1, SCMP_A0(SCMP_CMP_NE, Own));
    for (int Call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                     SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_send_signal), SCMP_SYS(pidfd_getfd)})
        Add(Call, 0);
    // Limits: another process's (RLIMIT_CPU would end it, RLIMIT_AS starve it) are refused; its
    // own are read as before. Alone in its namespace (self 1) it may also set its own; else
    // setting goes through pid 0, which cannot be told from another process in one rule.
    Add(SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_GT, Own));
    if (Self != 1) Add(SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_NE, Own), SCMP_A2(SCMP_CMP_NE, 0));
    Add(SCMP_SYS(perf_event_open), 0);
    Add(SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_MASKED_EQ, Low, F_SETOWN), SCMP_A2(SCMP_CMP_NE, Own));
    Add(SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, Low, F_SETOWN_EX));
    for (unsigned long Request : {FIOSETOWN, SIOCSPGRP, TIOCSTI})
        Add(SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, Low, Request));
    return Ok ? std::move(Filter) : nullptr;
}

// -- the child, between clone and exec ------------------------------------------------------
// A copy of a process with threads: only system calls here, no allocation, no locks.

void WriteFile(const char* Path, const char* Text) {
    const int Fd = ::open(Path, O_WRONLY | O_CLOEXEC);
    if (Fd < 0) return;
    [[maybe_unused]] const ssize_t Written = ::write(Fd, Text, std::strlen(Text));
    ::close(Fd);
}

struct TChildPlan {
    const char* program;
    char* const* argv;
    char* const* envp;
    int keep, closeInChild, filterPipe, filterPipeWriter;
    bool ownUserNamespace;
    const char* uidMap;
    const char* gidMap;
    char* filterBuffer;
    size_t filterCapacity;
};

[[noreturn]] void RunChild(const TChildPlan& Plan) {
    if (Plan.closeInChild >= 0) ::close(Plan.closeInChild);
    ::close(Plan.filterPipeWriter);
    // Never without its parent: the end goes with it, and a parent gone before that was set
    // shows as the channel's other end closed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (Plan.keep >= 0) {
        pollfd Hangup{Plan.keep, 0, 0};
        if (::poll(&Hangup, 1, 0) > 0 && (Hangup.revents & (POLLHUP | POLLERR))) ::_exit(1);
    }
    ::setsid();
    if (Plan.ownUserNamespace) {
        // The same user and group inside, so that the display and the sound server see the
        // user they know.
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", Plan.uidMap);
        WriteFile("/proc/self/gid_map", Plan.gidMap);
    }
    WriteFile("/proc/self/oom_score_adj", "1000");
    sigset_t None;
    sigemptyset(&None);
    ::sigprocmask(SIG_SETMASK, &None, nullptr);
    struct sigaction Fresh {};
    Fresh.sa_handler = SIG_DFL;
    for (int Number : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM})
        ::sigaction(Number, &Fresh, nullptr);
    const int Null = ::open("/dev/null", O_RDONLY);
    if (Null < 0 || ::dup2(Null, 0) < 0) ::_exit(1);
    // Nothing of the parent's but the channel goes over into the program.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    if (Plan.keep >= 0 && ::fcntl(Plan.keep, F_SETFD, 0) < 0) ::_exit(1);

    // The filter comes over the pipe once the parent knows the child's number.
    size_t Got = 0;
    for (;;) {
        const ssize_t N =
            ::read(Plan.filterPipe, Plan.filterBuffer + Got, Plan.filterCapacity - Got);
        if (N < 0 && errno == EINTR) continue;
        if (N <= 0) break;
        Got += size_t(N);
        if (Got == Plan.filterCapacity) ::_exit(1);
    }
    if (Got == 0 || Got % sizeof(sock_filter)) ::_exit(1);
    sock_fprog Program{static_cast<unsigned short>(Got / sizeof(sock_filter)),
                       reinterpret_cast<sock_filter*>(Plan.filterBuffer)};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) != 0)
        ::_exit(1);
    ::execve(Plan.program, Plan.argv, Plan.envp);
    ::_exit(127);
}

// A fork that can take namespaces: clone3 with a pidfd, the child on a copy of the stack;
// clone where clone3 is refused as unknown (filters of some containers). The pidfd goes where
// the parent's thread id would, the third argument of clone on x86-64 and arm64.
pid_t Clone(unsigned long long Flags, int* Pidfd) {
    clone_args Args{};
    Args.flags = Flags | CLONE_PIDFD;
    Args.pidfd = reinterpret_cast<unsigned long long>(Pidfd);
    Args.exit_signal = SIGCHLD;
    const long Pid = ::syscall(SYS_clone3, &Args, sizeof Args);
    if (Pid >= 0 || errno != ENOSYS) return pid_t(Pid);
    return pid_t(::syscall(SYS_clone, Flags | CLONE_PIDFD | SIGCHLD, nullptr, Pidfd, nullptr, 0));
}

std::vector<char*> Pointers(const std::vector<std::string>& Texts) {
    std::vector<char*> Pointers;
    for (const std::string& Text : Texts) Pointers.push_back(const_cast<char*>(Text.c_str()));
    Pointers.push_back(nullptr);
    return Pointers;
}

} // namespace

TConfinedProcess StartConfined(const std::string& Program,
                               const std::vector<std::string>& Arguments,
                               const std::vector<std::string>& Environment, int Keep,
                               int CloseInChild) {
    TConfinedProcess Started;
    int FilterPipe[2];
    if (::pipe2(FilterPipe, O_CLOEXEC) != 0) return Started;
    // Everything the child uses is made here, before the clone.
    std::vector<char*> Argv = Pointers(Arguments), Envp = Pointers(Environment);
    const std::string UidMap =
        std::to_string(::geteuid()) + ' ' + std::to_string(::geteuid()) + " 1\n";
    const std::string GidMap =
        std::to_string(::getegid()) + ' ' + std::to_string(::getegid()) + " 1\n";
    std::vector<char> FilterBuffer(64 * 1024);
    TChildPlan Plan{Program.c_str(), Argv.data(),    Envp.data(),         Keep,
                    CloseInChild,    FilterPipe[0],  FilterPipe[1],       false,
                    UidMap.c_str(),  GidMap.c_str(), FilterBuffer.data(), FilterBuffer.size()};

    // A PID namespace needs a user namespace for an ordinary user; where the kernel refuses
    // both, the child goes without.
    int Pidfd = -1;
    Plan.ownUserNamespace = true;
    pid_t Pid = Clone(CLONE_NEWUSER | CLONE_NEWPID, &Pidfd);
    if (Pid < 0) {
        Plan.ownUserNamespace = false;
        Pid = Clone(0, &Pidfd);
    } else {
        Started.ownPidNamespace = true;
    }
    if (Pid == 0) RunChild(Plan);
    ::close(FilterPipe[0]);
    if (Pid < 0) {
        ::close(FilterPipe[1]);
        return Started;
    }
    Started.pid = Pid;
    Started.pidfd = Pidfd;
    // In its own namespace the child is number 1 to itself.
    TFilter Filter = BuildFilter(Started.ownPidNamespace ? 1 : Pid);
    if (Filter) seccomp_export_bpf(Filter.get(), FilterPipe[1]);
    // Without a filter the child reads nothing and ends.
    ::close(FilterPipe[1]);
    return Started;
}

bool ConfineThisProcess() {
    TFilter Filter = BuildFilter(::getpid());
    return Filter && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           seccomp_load(Filter.get()) == 0;
}
