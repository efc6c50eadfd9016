#pragma once

// The processor time and peak memory of work run in a child process of its own, so that each
// run starts with a fresh heap and its peak is its own.

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct TCost {
    double seconds = 0;       // processor time, user and system
    double peakMegabytes = 0; // peak resident size
};

// Runs Work in a child process and gives its processor time and peak resident size.
inline TCost InChild(const std::function<void()>& Work) {
    const pid_t Child = fork();
    if (Child == 0) {
        Work();
        _exit(0);
    }
    int Status = 0;
    rusage Usage{};
    if (wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status))
        std::abort();
    return {double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
                1e-6 * double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec),
            double(Usage.ru_maxrss) / 1024.0};
}

// The best (least) of Runs runs, each in its own child.
inline TCost Best(int Runs, const std::function<void()>& Work) {
    TCost B{1e30, 1e30};
    for (int I = 0; I < Runs; ++I) {
        const TCost C = InChild(Work);
        B.seconds = std::min(B.seconds, C.seconds);
        B.peakMegabytes = std::min(B.peakMegabytes, C.peakMegabytes);
    }
    return B;
}
