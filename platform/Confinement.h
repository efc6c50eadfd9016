#pragma once
// A process of ours that must not reach any other process of the user, whatever code comes to
// run in it: the slideshow of a locked screen, which reads and decodes files of any origin.
//
// It runs in a session and process group of its own, in a PID namespace of its own where the
// kernel gives one to an ordinary user (then it is the namespace's first process and sees no
// other process; the kernel lets only KILL, STOP and the signals it handles in from outside),
// with no new privileges, and under a filter of system calls that lets everything through but
//   - kill, tkill, tgkill, rt_sigqueueinfo and rt_tgsigqueueinfo aimed at any process but
//     itself (its own number; not 0 or a group, not -1),
//   - prlimit64 on any other process (and, outside a PID namespace of its own, setting its own
//     limits),
//   - ptrace, process_vm_readv, process_vm_writev, pidfd_open, pidfd_send_signal, pidfd_getfd,
//     perf_event_open,
//   - fcntl F_SETOWN to any other process and F_SETOWN_EX, ioctl FIOSETOWN and SIOCSPGRP (a
//     signal on input to someone else), ioctl TIOCSTI (typing into a terminal),
// which fail with EPERM. A call of another architecture's numbers ends the process. The
// filter and the rest are set before the program is started and hold for all it runs.

#include <string>
#include <sys/types.h>
#include <vector>

struct TConfinedProcess {
    pid_t pid = -1; // as the starting process sees it; -1 when it could not start
    int pidfd = -1; // readable once the process has ended; owned by the caller
    bool ownPidNamespace = false;
};

// Starts `Program` with `Arguments` (argv[0] included) and `Environment` ("NAME=value" each),
// confined as above, stdin from /dev/null, stdout and stderr shared, and of the other open
// descriptors only `Keep` (-1: none). `CloseInChild` is closed in the child before anything
// else (the starting process's end of a channel whose other end is `Keep`). Short of memory the
// kernel ends the process first (oom_score_adj 1000); it ends with the starting process. The
// process is a child of the caller, which reaps it.
TConfinedProcess StartConfined(const std::string& Program,
                               const std::vector<std::string>& Arguments,
                               const std::vector<std::string>& Environment, int Keep,
                               int CloseInChild);

// Puts the filter and no-new-privileges on the calling process (for tests of the filter).
// False when the system refuses.
bool ConfineThisProcess();
