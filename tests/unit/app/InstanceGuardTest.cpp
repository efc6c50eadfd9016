#include "app/StartUp.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

bool ExitedWithZero(std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

std::string HostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

class InstanceGuard : public ::testing::Test {
protected:
    TempDir runtime;
    TempDir state;
    Env env{{"XDG_RUNTIME_DIR", runtime.path()}, {"XDG_STATE_HOME", state.path()}};
    std::string Lock() const { return runtime / InstanceSemaphoreName; }
    // Without a runtime folder: in our private folder under $XDG_STATE_HOME, per host.
    std::string StateLock() const {
        return state / ("tuikelo/" + std::string(InstanceSemaphoreName) + "-" + HostName());
    }
};

TEST_F(InstanceGuard, SecondProcessFindsTheLockTakenUntilTheFirstEndsHoweverItEnds) {
    struct Case {
        const char* name;
        std::function<void(ChildProcess&)> end;
    };
    const Case cases[] = {
        {"normal exit", [](ChildProcess& p) { p.CloseInput(); }},
        {"SIGKILL", [](ChildProcess& p) { p.Kill(SIGKILL); }},
        {"SIGTERM", [](ChildProcess& p) { p.Kill(SIGTERM); }},
    };
    for (const Case& c : cases) {
        ChildProcess first({LOCK_HOLDER_EXE}, env);
        ASSERT_EQ(first.ReadLine(), "held " + Lock()) << c.name;
        {
            ChildProcess second({LOCK_HOLDER_EXE}, env);
            EXPECT_EQ(second.ReadLine(), "running " + Lock()) << c.name;
        }
        c.end(first);
        ASSERT_TRUE(first.Wait()) << c.name;

        ChildProcess next({LOCK_HOLDER_EXE}, env);
        EXPECT_EQ(next.ReadLine(), "held " + Lock()) << c.name;
    }
}

TEST_F(InstanceGuard, ProgramEndsSilentlyWhileAnotherInstanceRuns) {
    ChildProcess first({LOCK_HOLDER_EXE}, env);
    ASSERT_EQ(first.ReadLine(), "held " + Lock());
    for (const std::vector<std::string>& args : {std::vector<std::string>{TUIKELO_EXE, "/s"},
                                                 {TUIKELO_EXE},
                                                 {TUIKELO_EXE, "/p", "1"},
                                                 {TUIKELO_EXE, "/a", "1"}}) {
        ChildProcess program(args, env);
        program.CloseInput();
        EXPECT_TRUE(ExitedWithZero(program.Wait())) << args.back();
        EXPECT_EQ(program.ReadLine(), std::nullopt) << "prints nothing";
    }
}

TEST_F(InstanceGuard, WithoutRuntimeDirectoryTheLockIsInAPrivateStateFolderMadeForIt) {
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    ChildProcess first({LOCK_HOLDER_EXE}, env);
    ASSERT_EQ(first.ReadLine(), "held " + StateLock());
    ChildProcess second({LOCK_HOLDER_EXE}, env);
    EXPECT_EQ(second.ReadLine(), "running " + StateLock());
    struct stat st;
    ASSERT_EQ(stat((state / "tuikelo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(InstanceGuard, AnotherUsersFileIsNotUsed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
    WriteBytes(Lock(), "");
    ASSERT_EQ(chown(Lock().c_str(), 65534, 65534), 0);
    ChildProcess holder({LOCK_HOLDER_EXE}, env);
    EXPECT_EQ(holder.ReadLine(), "held " + StateLock());
}

TEST_F(InstanceGuard, AStateFolderOthersMayEnterOrOfAnotherUserIsNotUsed) {
    env["XDG_RUNTIME_DIR"] = std::nullopt;
    const std::string Folder = state / "tuikelo";
    ASSERT_EQ(mkdir(Folder.c_str(), 0700), 0);
    ASSERT_EQ(chmod(Folder.c_str(), 0755), 0);
    {
        ChildProcess holder({LOCK_HOLDER_EXE}, env);
        EXPECT_EQ(holder.ReadLine(), "unavailable") << "mode 0755";
    }
    if (geteuid() != 0) return;
    ASSERT_EQ(chmod(Folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(Folder.c_str(), 65534, 65534), 0);
    ChildProcess holder({LOCK_HOLDER_EXE}, env);
    EXPECT_EQ(holder.ReadLine(), "unavailable") << "another user's";
}

TEST_F(InstanceGuard, WithNoPlaceForALockTheProgramRunsUnguarded) {
    WriteBytes(state / "file", "");
    env = {{"XDG_RUNTIME_DIR", runtime / "missing"}, {"XDG_STATE_HOME", state / "file/state"}};
    ChildProcess holder({LOCK_HOLDER_EXE}, env);
    EXPECT_EQ(holder.ReadLine(), "unavailable");
    ChildProcess second({LOCK_HOLDER_EXE}, env);
    EXPECT_EQ(second.ReadLine(), "unavailable");
    // The saver starts (on Qt's offscreen screen) instead of ending at once as a second
    // instance would; it runs until it is stopped.
    env["QT_QPA_PLATFORM"] = "offscreen";
    ChildProcess program({TUIKELO_EXE, "/s"}, env);
    EXPECT_EQ(program.Wait(std::chrono::seconds(2)), std::nullopt) << "the saver runs";
    program.Kill(SIGTERM);
    EXPECT_TRUE(program.Wait());
}

} // namespace
