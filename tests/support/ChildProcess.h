/*
 * The constructor spawns the program and keeps the writing end of its input and the reading end of
 * its output. ReadLine gathers output in a buffer that lasts between calls, and Wait reaps the
 * process and stores its status. That stored status also tells the destructor whether there is
 * still a process to kill and reap.
 */
#pragma once
// A real child process with its standard input and output on pipes, for tests that
// watch programs talk or end. Every wait has a timeout.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class TChildProcess {
public:
    // env: variables to set; a value of nullopt removes the variable.
    TChildProcess(const std::vector<std::string>& Argv,
                  const std::map<std::string, std::optional<std::string>>& Env = {}) {
        // Index 0 is the reading end, 1 the writing end. Without O_CLOEXEC the child would inherit
        // the writing end of its own input and never see that input end after CloseInput.
        int In[2], Out[2];
        if (pipe2(In, O_CLOEXEC) != 0 || pipe2(Out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        // The copies made by dup2 do not carry the close-on-exec flag, so they stay open in the
        // new program.
        posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
        posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);

        std::vector<std::string> Vars;
        for (char** e = environ; *e; ++e) {
            const std::string Var = *e;
            // Inherited variables that Env names are left out here, so a changed one does not
            // appear twice and a removed one does not appear at all.
            if (!Env.contains(Var.substr(0, Var.find('=')))) Vars.push_back(Var);
        }
        for (const auto& [name, value] : Env)
            if (value) Vars.push_back(name + "=" + *value);
        // These arrays point into Vars and ArgCopy, which must not change until posix_spawn has
        // returned.
        std::vector<char*> Envp, Args;
        for (std::string& v : Vars) Envp.push_back(v.data());
        Envp.push_back(nullptr);
        std::vector<std::string> ArgCopy = Argv;
        for (std::string& a : ArgCopy) Args.push_back(a.data());
        Args.push_back(nullptr);

        // posix_spawn does not search PATH, so Argv[0] has to be a path to the program.
        const int Rc = posix_spawn(&m_pid, Args[0], &Actions, nullptr, Args.data(), Envp.data());
        posix_spawn_file_actions_destroy(&Actions);
        // With the child's output end still open here, reading would never reach the end of
        // output.
        close(In[0]);
        close(Out[1]);
        m_stdin = In[1];
        m_stdout = Out[0];
        if (Rc != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " + Argv[0]);
        }
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;
    // A process that Wait has already reaped is left alone, because its number may belong to
    // another process by now.
    ~TChildProcess() {
        CloseInput();
        if (m_stdout >= 0) close(m_stdout);
        if (m_pid > 0 && !m_status) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The next line of output without its line break; nullopt at end of output or timeout.
    std::optional<std::string>
    ReadLine(std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
        // One deadline for the whole call, so output that trickles in without a line break cannot
        // extend the wait.
        const auto Deadline = std::chrono::steady_clock::now() + Timeout;
        for (;;) {
            // The buffer comes before the pipe because one read may bring several lines: after
            // "a\nb\n" this call returns "a" and the next returns "b" without reading.
            if (const size_t Lf = m_buffer.find('\n'); Lf != std::string::npos) {
                std::string Line = m_buffer.substr(0, Lf);
                m_buffer.erase(0, Lf + 1);
                return Line;
            }
            const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                Deadline - std::chrono::steady_clock::now());
            if (Left.count() <= 0) return std::nullopt;
            pollfd p{m_stdout, POLLIN, 0};
            if (poll(&p, 1, int(Left.count())) <= 0) continue;
            char Chunk[256];
            const ssize_t N = read(m_stdout, Chunk, sizeof Chunk);
            // An unfinished last line stays in the buffer and is not returned.
            if (N == 0) return std::nullopt;
            if (N > 0) m_buffer.append(Chunk, size_t(N));
        }
    }

    void CloseInput() {
        if (m_stdin >= 0) close(m_stdin);
        m_stdin = -1;
    }
    void Kill(int Signal) { kill(m_pid, Signal); }

    // The wait status once the process has ended; nullopt if it is still running at the timeout.
    std::optional<int> Wait(std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
        const auto Deadline = std::chrono::steady_clock::now() + Timeout;
        while (!m_status) {
            int Status;
            // WNOHANG makes waitpid return 0 while the process runs. It is asked at least once,
            // even with a zero timeout.
            const pid_t R = waitpid(m_pid, &Status, WNOHANG);
            if (R == m_pid)
                m_status = Status;
            else if (std::chrono::steady_clock::now() >= Deadline)
                return std::nullopt;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // poll interval
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    std::string m_buffer;
    std::optional<int> m_status;
};
