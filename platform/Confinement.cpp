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
    void operator()(void* filter) const { seccomp_release(filter); }
};
using TFilter = std::unique_ptr<void, TFilterRelease>;

// The rules of the header for a process whose own number is `self`. Pids are compared in all
// 64 bits, though the kernel reads 32: one with higher bits set is not `self` and is refused,
// so the difference can only refuse. Commands are compared on the 32 bits the kernel reads.
// Calls of another architecture (i386, x32) end the process.
TFilter BuildFilter(pid_t self) {
    TFilter filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!filter ||
        seccomp_attr_set(filter.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0)
        return nullptr;
    const auto refuse = SCMP_ACT_ERRNO(EPERM);
    const auto own = static_cast<scmp_datum_t>(self);
    const auto low = static_cast<scmp_datum_t>(0xffffffffu);
    bool ok = true;
    auto add = [&](int call, unsigned count, auto... comparisons) {
        ok = ok && seccomp_rule_add(filter.get(), refuse, call, count, comparisons...) == 0;
    };
    for (int call : {SCMP_SYS(kill), SCMP_SYS(tkill), SCMP_SYS(tgkill), SCMP_SYS(rt_sigqueueinfo),
                     SCMP_SYS(rt_tgsigqueueinfo)})
        add(call, 1, SCMP_A0(SCMP_CMP_NE, own));
    for (int call : {SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
                     SCMP_SYS(pidfd_open), SCMP_SYS(pidfd_send_signal), SCMP_SYS(pidfd_getfd)})
        add(call, 0);
    // Limits: another process's (RLIMIT_CPU would end it, RLIMIT_AS starve it) are refused; its
    // own are read as before. Alone in its namespace (self 1) it may also set its own; else
    // setting goes through pid 0, which cannot be told from another process in one rule.
    add(SCMP_SYS(prlimit64), 1, SCMP_A0(SCMP_CMP_GT, own));
    if (self != 1) add(SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_NE, own), SCMP_A2(SCMP_CMP_NE, 0));
    add(SCMP_SYS(perf_event_open), 0);
    add(SCMP_SYS(fcntl), 2, SCMP_A1(SCMP_CMP_MASKED_EQ, low, F_SETOWN), SCMP_A2(SCMP_CMP_NE, own));
    add(SCMP_SYS(fcntl), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, low, F_SETOWN_EX));
    for (unsigned long request : {FIOSETOWN, SIOCSPGRP, TIOCSTI})
        add(SCMP_SYS(ioctl), 1, SCMP_A1(SCMP_CMP_MASKED_EQ, low, request));
    return ok ? std::move(filter) : nullptr;
}

// -- the child, between clone and exec ------------------------------------------------------
// A copy of a process with threads: only system calls here, no allocation, no locks.

void WriteFile(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = ::write(fd, text, std::strlen(text));
    ::close(fd);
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

[[noreturn]] void RunChild(const TChildPlan& plan) {
    if (plan.closeInChild >= 0) ::close(plan.closeInChild);
    ::close(plan.filterPipeWriter);
    // Never without its parent: the end goes with it, and a parent gone before that was set
    // shows as the channel's other end closed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (plan.keep >= 0) {
        pollfd hangup{plan.keep, 0, 0};
        if (::poll(&hangup, 1, 0) > 0 && (hangup.revents & (POLLHUP | POLLERR))) ::_exit(1);
    }
    ::setsid();
    if (plan.ownUserNamespace) {
        // The same user and group inside, so that the display and the sound server see the
        // user they know.
        WriteFile("/proc/self/setgroups", "deny");
        WriteFile("/proc/self/uid_map", plan.uidMap);
        WriteFile("/proc/self/gid_map", plan.gidMap);
    }
    WriteFile("/proc/self/oom_score_adj", "1000");
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction fresh {};
    fresh.sa_handler = SIG_DFL;
    for (int number : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM})
        ::sigaction(number, &fresh, nullptr);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0) ::_exit(1);
    // Nothing of the parent's but the channel goes over into the program.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    if (plan.keep >= 0 && ::fcntl(plan.keep, F_SETFD, 0) < 0) ::_exit(1);

    // The filter comes over the pipe once the parent knows the child's number.
    size_t got = 0;
    for (;;) {
        const ssize_t n =
            ::read(plan.filterPipe, plan.filterBuffer + got, plan.filterCapacity - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
        if (got == plan.filterCapacity) ::_exit(1);
    }
    if (got == 0 || got % sizeof(sock_filter)) ::_exit(1);
    sock_fprog program{static_cast<unsigned short>(got / sizeof(sock_filter)),
                       reinterpret_cast<sock_filter*>(plan.filterBuffer)};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        ::_exit(1);
    ::execve(plan.program, plan.argv, plan.envp);
    ::_exit(127);
}

// A fork that can take namespaces: clone3 with a pidfd, the child on a copy of the stack;
// clone where clone3 is refused as unknown (filters of some containers). The pidfd goes where
// the parent's thread id would, the third argument of clone on x86-64 and arm64.
pid_t Clone(unsigned long long flags, int* pidfd) {
    clone_args args{};
    args.flags = flags | CLONE_PIDFD;
    args.pidfd = reinterpret_cast<unsigned long long>(pidfd);
    args.exit_signal = SIGCHLD;
    const long pid = ::syscall(SYS_clone3, &args, sizeof args);
    if (pid >= 0 || errno != ENOSYS) return pid_t(pid);
    return pid_t(::syscall(SYS_clone, flags | CLONE_PIDFD | SIGCHLD, nullptr, pidfd, nullptr, 0));
}

std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TConfinedProcess StartConfined(const std::string& program,
                               const std::vector<std::string>& arguments,
                               const std::vector<std::string>& environment, int keep,
                               int closeInChild) {
    TConfinedProcess started;
    int filterPipe[2];
    if (::pipe2(filterPipe, O_CLOEXEC) != 0) return started;
    // Everything the child uses is made here, before the clone.
    std::vector<char*> argv = Pointers(arguments), envp = Pointers(environment);
    const std::string uidMap =
        std::to_string(::geteuid()) + ' ' + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap =
        std::to_string(::getegid()) + ' ' + std::to_string(::getegid()) + " 1\n";
    std::vector<char> filterBuffer(64 * 1024);
    TChildPlan plan{program.c_str(), argv.data(),    envp.data(),         keep,
                    closeInChild,    filterPipe[0],  filterPipe[1],       false,
                    uidMap.c_str(),  gidMap.c_str(), filterBuffer.data(), filterBuffer.size()};

    // A PID namespace needs a user namespace for an ordinary user; where the kernel refuses
    // both, the child goes without.
    int pidfd = -1;
    plan.ownUserNamespace = true;
    pid_t pid = Clone(CLONE_NEWUSER | CLONE_NEWPID, &pidfd);
    if (pid < 0) {
        plan.ownUserNamespace = false;
        pid = Clone(0, &pidfd);
    } else {
        started.ownPidNamespace = true;
    }
    if (pid == 0) RunChild(plan);
    ::close(filterPipe[0]);
    if (pid < 0) {
        ::close(filterPipe[1]);
        return started;
    }
    started.pid = pid;
    started.pidfd = pidfd;
    // In its own namespace the child is number 1 to itself.
    TFilter filter = BuildFilter(started.ownPidNamespace ? 1 : pid);
    if (filter) seccomp_export_bpf(filter.get(), filterPipe[1]);
    // Without a filter the child reads nothing and ends.
    ::close(filterPipe[1]);
    return started;
}

bool ConfineThisProcess() {
    TFilter filter = BuildFilter(::getpid());
    return filter && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           seccomp_load(filter.get()) == 0;
}
