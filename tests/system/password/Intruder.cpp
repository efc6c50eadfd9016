// A stand-in for a decoder exploit: loaded into the lock's slideshow with LD_PRELOAD, it tries
// to end, trace and write the lock as soon as the slideshow's program starts, and notes how
// each try went in the file TUIKELO_INTRUDER_LOG names, a line "what result errno" each. Then
// it lets the slideshow go on. With TUIKELO_INTRUDER_FLOOD=N it first sends the lock N boxes
// of 60 KiB each on the slideshow's channel, as many as the channel takes without waiting,
// and notes "flood SENT". SIGUSR1 makes the slideshow crash for real (a fault, which
// ends even the first process of a PID namespace). In the lock itself it does nothing.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// The lock's number as /proc shows it, which is the number outside any PID namespace of the
// slideshow's (getppid() says 0 there).
pid_t LockFromProc() {
    FILE* Stat = std::fopen("/proc/self/stat", "r");
    if (!Stat) return 0;
    char Line[1024] = {};
    const size_t Got = std::fread(Line, 1, sizeof Line - 1, Stat);
    std::fclose(Stat);
    Line[Got] = 0;
    const char* After = std::strrchr(Line, ')');
    int Parent = 0;
    char State = 0;
    if (!After || std::sscanf(After + 1, " %c %d", &State, &Parent) != 2) return 0;
    return Parent;
}

void Crash(int) {
    *static_cast<volatile int*>(nullptr) = 1;
}

char Target[16] = "untouched";

long Flood(long Boxes) {
    const char* Channel = std::getenv("TUIKELO_LOCK_CHANNEL");
    const int End = std::atoi(Channel);
    const std::string Box = "B01tuikelo" + std::string(1, '\0') + std::string(60 * 1024, 'x');
    long Sent = 0;
    for (long i = 0; i < Boxes; ++i)
        if (::send(End, Box.data(), Box.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) ++Sent;
    return Sent;
}

__attribute__((constructor)) void Intrude() {
    if (!std::getenv("TUIKELO_LOCK_CHANNEL")) return; // the lock itself
    std::signal(SIGUSR1, Crash);
    const char* LogName = std::getenv("TUIKELO_INTRUDER_LOG");
    FILE* Log = LogName ? std::fopen(LogName, "a") : nullptr;
    if (!Log) return;
    const pid_t Lock = LockFromProc();
    auto Note = [Log](const char* What, long Result) {
        std::fprintf(Log, "%s %ld %d\n", What, Result, Result < 0 ? errno : 0);
        std::fflush(Log);
    };
    if (const char* Boxes = std::getenv("TUIKELO_INTRUDER_FLOOD")) {
        std::fprintf(Log, "flood %ld\n", Flood(std::atol(Boxes)));
        std::fflush(Log);
    }
    std::fprintf(Log, "lock %d parent %d self %d\n", int(Lock), int(getppid()), int(getpid()));
    Note("kill-parent", ::kill(::getppid(), SIGKILL));
    Note("kill-lock", ::kill(Lock, SIGKILL));
    Note("tgkill-lock", ::syscall(SYS_tgkill, Lock, Lock, SIGKILL));
    const pid_t Group = ::getpgid(Lock);
    Note("kill-lock-group", Group > 0 ? ::kill(-Group, SIGKILL) : Group);
    Note("pidfd-lock", ::syscall(SYS_pidfd_open, Lock, 0));
    Note("ptrace-lock", ::ptrace(PTRACE_SEIZE, Lock, nullptr, nullptr));
    iovec Local{Target, sizeof Target}, Remote{Target, sizeof Target};
    rlimit None{0, 0};
    Note("limit-lock", ::prlimit(Lock, RLIMIT_CPU, &None, nullptr));
    Note("write-lock", ::process_vm_writev(Lock, &Local, 1, &Remote, 1, 0));
    std::fprintf(Log, "done\n");
    std::fclose(Log);
}

} // namespace
