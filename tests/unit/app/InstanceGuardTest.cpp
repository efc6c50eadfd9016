/*
 * Checks the instance lock between real processes. The lock holder program prints whether it holds
 * the lock, found it taken or had no place for it, and then stays until its input closes or a
 * signal ends it. Reading that line before starting the next process is what fixes the order of
 * the two. Each test has fresh runtime and state folders, passed on through the environment, so it
 * cannot meet the lock of a program in use.
 */
#include "app/StartUp.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TEnv = std::map<std::string, std::optional<std::string>>;

// A process still running at the timeout and one ended by a signal both count as false; the exit
// code has a meaning only after a normal exit.
bool ExitedWithZero(std::optional<int> Status) {
    return Status && WIFEXITED(*Status) && WEXITSTATUS(*Status) == 0;
}

// The last byte is never handed to gethostname, so the name ends in a zero even if it is cut
// short.
std::string HostName() {
    char Host[256] = {};
    gethostname(Host, sizeof Host - 1);
    return Host;
}

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class InstanceGuard : public ::testing::Test {
protected:
    // Both folders must be declared before m_env, whose initializer takes their paths.
    TTempDir m_runtime;
    TTempDir m_state;
    TEnv m_env{{"XDG_RUNTIME_DIR", m_runtime.Path()}, {"XDG_STATE_HOME", m_state.Path()}};
    std::string Lock() const { return m_runtime / InstanceSemaphoreName; }
    // Without a runtime folder: in our private folder under $XDG_STATE_HOME, per host.
    std::string StateLock() const {
        return m_state / ("tuikelo/" + std::string(InstanceSemaphoreName) + "-" + HostName());
    }
};

// For each way of ending, the first process holds the lock, a second is refused, and a third gets
// the lock once the first is gone.
TEST_F(InstanceGuard, SecondProcessFindsTheLockTakenUntilTheFirstEndsHoweverItEnds) {
    struct TCase {
        const char* name;
        std::function<void(TChildProcess&)> end;
    };
    const TCase Cases[] = {
        {"normal exit", [](TChildProcess& P) { P.CloseInput(); }},
        {"SIGKILL", [](TChildProcess& P) { P.Kill(SIGKILL); }},
        {"SIGTERM", [](TChildProcess& P) { P.Kill(SIGTERM); }},
    };
    for (const TCase& c : Cases) {
        TChildProcess First({LOCK_HOLDER_EXE}, m_env);
        ASSERT_EQ(First.ReadLine(), "held " + Lock()) << c.name;
        {
            // The block ends this process before the first one ends, so it cannot affect what the
            // third finds.
            TChildProcess Second({LOCK_HOLDER_EXE}, m_env);
            EXPECT_EQ(Second.ReadLine(), "running " + Lock()) << c.name;
        }
        c.end(First);
        // Without this wait the next process could start while the first still holds the lock. How
        // it ended is not compared, since two of the cases end by a signal.
        ASSERT_TRUE(First.Wait()) << c.name;

        TChildProcess Next({LOCK_HOLDER_EXE}, m_env);
        EXPECT_EQ(Next.ReadLine(), "held " + Lock()) << c.name;
    }
}

TEST_F(InstanceGuard, ProgramEndsSilentlyWhileAnotherInstanceRuns) {
    TChildProcess First({LOCK_HOLDER_EXE}, m_env);
    ASSERT_EQ(First.ReadLine(), "held " + Lock());
    for (const std::vector<std::string>& Args : {std::vector<std::string>{TUIKELO_EXE, "/s"},
                                                 {TUIKELO_EXE},
                                                 {TUIKELO_EXE, "/p", "1"},
                                                 {TUIKELO_EXE, "/a", "1"}}) {
        TChildProcess Program(Args, m_env);
        Program.CloseInput();
        // Wait comes before ReadLine; the pipe keeps what the program wrote, so it can still be
        // read after the exit.
        EXPECT_TRUE(ExitedWithZero(Program.Wait())) << Args.back();
        EXPECT_EQ(Program.ReadLine(), std::nullopt) << "prints nothing";
    }
}

TEST_F(InstanceGuard, WithoutRuntimeDirectoryTheLockIsInAPrivateStateFolderMadeForIt) {
    // An empty optional removes the variable from the child's environment, even if the test itself
    // was started with one.
    m_env["XDG_RUNTIME_DIR"] = std::nullopt;
    TChildProcess First({LOCK_HOLDER_EXE}, m_env);
    ASSERT_EQ(First.ReadLine(), "held " + StateLock());
    TChildProcess Second({LOCK_HOLDER_EXE}, m_env);
    EXPECT_EQ(Second.ReadLine(), "running " + StateLock());
    struct stat St;
    ASSERT_EQ(stat((m_state / "tuikelo").c_str(), &St), 0);
    // The mask drops the file type and keeps the permission bits; 0700 leaves access to the owner
    // alone.
    EXPECT_EQ(St.st_mode & 07777, 0700u);
}

TEST_F(InstanceGuard, AnotherUsersFileIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
    WriteBytes(Lock(), "");
    // The file now belongs to a user other than root, who runs the test here, so the holder is
    // expected to turn to the state folder.
    ASSERT_EQ(chown(Lock().c_str(), 65534, 65534), 0);
    TChildProcess Holder({LOCK_HOLDER_EXE}, m_env);
    EXPECT_EQ(Holder.ReadLine(), "held " + StateLock());
}

TEST_F(InstanceGuard, AStateFolderOthersMayEnterOrOfAnotherUserIsNotUsed) {
    m_env["XDG_RUNTIME_DIR"] = std::nullopt;
    const std::string Folder = m_state / "tuikelo";
    ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
    // mkdir's mode is cut by the umask, so chmod sets the exact one.
    ASSERT_EQ(chmod(Folder.c_str(), 0755), 0);
    {
        TChildProcess Holder({LOCK_HOLDER_EXE}, m_env);
        EXPECT_EQ(Holder.ReadLine(), "unavailable") << "mode 0755";
    }
    // Returns instead of skipping, because the check of the mode above has already been made.
    if (geteuid() != 0) return;
    // Back to the accepted mode, so that only the owner can be the reason for the refusal.
    ASSERT_EQ(chmod(Folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(Folder.c_str(), 65534, 65534), 0);
    TChildProcess Holder({LOCK_HOLDER_EXE}, m_env);
    EXPECT_EQ(Holder.ReadLine(), "unavailable") << "another user's";
}

TEST_F(InstanceGuard, WithNoPlaceForALockTheProgramRunsUnguarded) {
    // A regular file stands where a parent folder would be needed, so "file/state" cannot be
    // created, not even by root.
    WriteBytes(m_state / "file", "");
    m_env = {{"XDG_RUNTIME_DIR", m_runtime / "missing"},
             {"XDG_STATE_HOME", m_state / "file/state"}};
    TChildProcess Holder({LOCK_HOLDER_EXE}, m_env);
    EXPECT_EQ(Holder.ReadLine(), "unavailable");
    TChildProcess Second({LOCK_HOLDER_EXE}, m_env);
    EXPECT_EQ(Second.ReadLine(), "unavailable");
    // The saver starts (on Qt's offscreen screen) instead of ending at once as a second
    // instance would; it runs until it is stopped.
    m_env["QT_QPA_PLATFORM"] = "offscreen";
    TChildProcess Program({TUIKELO_EXE, "/s"}, m_env);
    // No status after two seconds means that the program is still running.
    EXPECT_EQ(Program.Wait(std::chrono::seconds(2)), std::nullopt) << "the saver runs";
    Program.Kill(SIGTERM);
    EXPECT_TRUE(Program.Wait());
}

} // namespace
