#include "app/StartUp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ModeDecision, FirstArgumentChoosesTheMode) {
    struct Case {
        const char* argument; // as typed on the command line
        TSaverMode mode;
    };
    const Case cases[] = {
        {"", smConfigure},
        {"/c", smConfigure},
        {"-C", smConfigure},
        {"c", smConfigure},
        {"/c:1234", smConfigure},
        {"Close", smConfigure},
        {"/p", smPreview},
        {"-P", smPreview},
        {"p", smPreview},
        {"Preview", smPreview},
        {"/a", smChangePassword},
        {"-a", smChangePassword},
        {"Apple", smChangePassword},
        {"/s", smRun},
        {"-s", smRun},
        {"s", smRun},
        {"/x", smRun},
        {"/", smRun},
        {"-", smRun},
        {"x/c", smRun},
        {" /c", smRun},
        {"//c", smRun},
        {"\xc3\xa4", smRun},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideSaverMode(UpperCaseArgument(c.argument)), c.mode)
            << '"' << c.argument << '"';
}

TEST(ModeDecision, UpperCasingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseArgument("/p 0x1aZ-\xc3\xa4\xff"), "/P 0X1AZ-\xc3\xa4\xff");
    EXPECT_EQ(UpperCaseArgument(""), "");
}

TEST(HackRequest, HostWindowComesFromTheFirstArgumentsOrTheHostsVariable) {
    struct Case {
        std::vector<const char*> arguments; // after the program's name
        const char* xscreensaverWindow;
        THackRequest::TKind kind;
        uint32_t window;
    };
    const Case cases[] = {
        {{"-root"}, nullptr, THackRequest::Root, 0},
        {{"--root"}, nullptr, THackRequest::Root, 0},
        {{"-root"}, "0x2a00007", THackRequest::Window, 0x2a00007},
        {{"-root"}, "44040199", THackRequest::Window, 44040199},
        {{"-root"}, "garbage", THackRequest::Root, 0},
        {{"-window-id", "1234"}, nullptr, THackRequest::Window, 1234},
        {{"--window-id", "0x4D2"}, "99", THackRequest::Window, 1234},
        {{"-window-id", "$4d2"}, nullptr, THackRequest::Window, 1234},
        {{"-window-id"}, nullptr, THackRequest::BadWindowId, 0},
        {{"-window-id", "12ab"}, nullptr, THackRequest::BadWindowId, 0},
        {{"-window-id", "0"}, nullptr, THackRequest::BadWindowId, 0},
        {{"-window-id", "0x100000000"}, nullptr, THackRequest::BadWindowId, 0},
        {{"-window-id", "-5"}, nullptr, THackRequest::BadWindowId, 0},
        // The variable alone, or hack options after another first argument, change nothing.
        {{"/s"}, "1234", THackRequest::None, 0},
        {{}, "1234", THackRequest::None, 0},
        {{"/s", "-root"}, nullptr, THackRequest::None, 0},
        {{"-ROOT"}, nullptr, THackRequest::None, 0},
        {{"-rootx"}, nullptr, THackRequest::None, 0},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"tuikelo"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const THackRequest r =
            DecideHackRequest(static_cast<int>(argv.size()), argv.data(), c.xscreensaverWindow);
        const std::string shown = c.arguments.empty() ? "" : c.arguments[0];
        EXPECT_EQ(r.kind, c.kind) << shown;
        EXPECT_EQ(r.window, c.window) << shown;
    }
}

TEST(HackRequest, WindowIdsAreDecimalOrHexadecimal) {
    EXPECT_EQ(ParseWindowId("4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseWindowId("0XfFfF"), 0xFFFFu);
    for (const char* bad : {"", "0x", "$", " 12", "12 ", "+12", "4294967296", "0x0x1", "1e3"})
        EXPECT_EQ(ParseWindowId(bad), std::nullopt) << '"' << bad << '"';
}

} // namespace
