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
    FILE* stat = std::fopen("/proc/self/stat", "r");
    if (!stat) return 0;
    char line[1024] = {};
    const size_t got = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[got] = 0;
    const char* after = std::strrchr(line, ')');
    int parent = 0;
    char state = 0;
    if (!after || std::sscanf(after + 1, " %c %d", &state, &parent) != 2) return 0;
    return parent;
}

void Crash(int) {
    *static_cast<volatile int*>(nullptr) = 1;
}

char Target[16] = "untouched";

long Flood(long boxes) {
    const char* channel = std::getenv("TUIKELO_LOCK_CHANNEL");
    const int end = std::atoi(channel);
    const std::string box = "B01tuikelo" + std::string(1, '\0') + std::string(60 * 1024, 'x');
    long sent = 0;
    for (long i = 0; i < boxes; ++i)
        if (::send(end, box.data(), box.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) ++sent;
    return sent;
}

__attribute__((constructor)) void Intrude() {
    if (!std::getenv("TUIKELO_LOCK_CHANNEL")) return; // the lock itself
    std::signal(SIGUSR1, Crash);
    const char* logName = std::getenv("TUIKELO_INTRUDER_LOG");
    FILE* log = logName ? std::fopen(logName, "a") : nullptr;
    if (!log) return;
    const pid_t lock = LockFromProc();
    auto note = [log](const char* what, long result) {
        std::fprintf(log, "%s %ld %d\n", what, result, result < 0 ? errno : 0);
        std::fflush(log);
    };
    if (const char* boxes = std::getenv("TUIKELO_INTRUDER_FLOOD")) {
        std::fprintf(log, "flood %ld\n", Flood(std::atol(boxes)));
        std::fflush(log);
    }
    std::fprintf(log, "lock %d parent %d self %d\n", int(lock), int(getppid()), int(getpid()));
    note("kill-parent", ::kill(::getppid(), SIGKILL));
    note("kill-lock", ::kill(lock, SIGKILL));
    note("tgkill-lock", ::syscall(SYS_tgkill, lock, lock, SIGKILL));
    const pid_t group = ::getpgid(lock);
    note("kill-lock-group", group > 0 ? ::kill(-group, SIGKILL) : group);
    note("pidfd-lock", ::syscall(SYS_pidfd_open, lock, 0));
    note("ptrace-lock", ::ptrace(PTRACE_SEIZE, lock, nullptr, nullptr));
    iovec local{Target, sizeof Target}, remote{Target, sizeof Target};
    rlimit none{0, 0};
    note("limit-lock", ::prlimit(lock, RLIMIT_CPU, &none, nullptr));
    note("write-lock", ::process_vm_writev(lock, &local, 1, &remote, 1, 0));
    std::fprintf(log, "done\n");
    std::fclose(log);
}

} // namespace
