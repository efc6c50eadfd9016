/*
 * Checks how the command line decides what the program does. UpperCaseArgument prepares the first
 * argument and DecideSaverMode turns it into a mode, so the mode cases go through both in that
 * order. Window ids take two routes: WindowIdArgument throws EConvertError on bad text, while
 * HackWindowId returns nullopt. DecideHackRequest weighs the first arguments, as typed, against
 * the value of a host's variable.
 */
#include "app/StartUp.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// One leading slash or dash is skipped and the next letter decides, so "/c:1234" and "Close" both
// configure. An empty argument configures too, but a lone "/" runs the saver. So does "//c", since
// the second slash is not skipped, and " /c", since a blank counts as the first character.
TEST(ModeDecision, FirstArgumentChoosesTheMode) {
    struct TCase {
        const char* argument; // as typed on the command line
        TSaverMode mode;
    };
    const TCase Cases[] = {
        {"", TSaverMode::Configure},
        {"/c", TSaverMode::Configure},
        {"-C", TSaverMode::Configure},
        {"c", TSaverMode::Configure},
        {"/c:1234", TSaverMode::Configure},
        {"Close", TSaverMode::Configure},
        {"/p", TSaverMode::Preview},
        {"-P", TSaverMode::Preview},
        {"p", TSaverMode::Preview},
        {"Preview", TSaverMode::Preview},
        {"/a", TSaverMode::ChangePassword},
        {"-a", TSaverMode::ChangePassword},
        {"Apple", TSaverMode::ChangePassword},
        {"/s", TSaverMode::Run},
        {"-s", TSaverMode::Run},
        {"s", TSaverMode::Run},
        {"/x", TSaverMode::Run},
        {"/", TSaverMode::Run},
        {"-", TSaverMode::Run},
        {"x/c", TSaverMode::Run},
        {" /c", TSaverMode::Run},
        {"//c", TSaverMode::Run},
        {"\xc3\xa4", TSaverMode::Run},
    };
    for (const TCase& c : Cases)
        EXPECT_EQ(DecideSaverMode(UpperCaseArgument(c.argument)), c.mode)
            << '"' << c.argument << '"';
}

TEST(ModeDecision, HelpAndVersionAreNotModes) {
    // main answers them before the mode is decided; as modes they would run the saver.
    EXPECT_EQ(DecideSaverMode(UpperCaseArgument("-h")), TSaverMode::Run);
    EXPECT_EQ(VersionText(), "tuikelo 1.0\n");
}

// A 0x prefix works like the dollar sign: hexadecimal up to 0x7FFFFFFF, with no blank, sign or
// second prefix after it. Decimal text may be negative, and -1 wraps to 0xFFFFFFFF when it becomes
// unsigned.
TEST(WindowIdArgument, DecimalDollarHexAndZeroXHex) {
    struct TCase {
        const char* text; // as main passes it, upper-cased, or as typed
        std::optional<uint32_t> id;
    };
    const TCase Cases[] = {
        {"1234", 1234u},
        {"  77", 77u},
        {"$1A00005", 0x1A00005u},
        {"$1a00005", 0x1A00005u},
        {"0X1A00005", 0x1A00005u},
        {"0x1a00005", 0x1A00005u},
        {" \t0x10", 16u},
        {"0x7FFFFFFF", 0x7FFFFFFFu},
        {"-1", 0xFFFFFFFFu}, // a 32-bit handle, as the decimal conversion gives it
        {"0", 0u},
        {"00x10", std::nullopt},
        {"0x", std::nullopt},
        {"0x 10", std::nullopt},
        {"0x-10", std::nullopt},
        {"0x$10", std::nullopt},
        {"0x80000000", std::nullopt},
        {"0xG", std::nullopt},
        {"x12", std::nullopt},
        {"0x10 ", std::nullopt},
        {"", std::nullopt},
    };
    for (const TCase& c : Cases) {
        if (c.id) {
            EXPECT_EQ(WindowIdArgument(c.text), *c.id) << '"' << c.text << '"';
            continue;
        }
        try {
            WindowIdArgument(c.text);
            // ADD_FAILURE does not leave the test, so the remaining rows are still tried.
            ADD_FAILURE() << '"' << c.text << "\" accepted";
        } catch (const EConvertError& e) {
            // The message must quote the text exactly as passed, with its 0x prefix and trailing
            // blank, not a form rewritten with a dollar sign.
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

// The two bytes of a UTF-8 letter and the lone ff byte come through unchanged. The x of 0x does
// become X, which is why WindowIdArgument has to accept both.
TEST(ModeDecision, UpperCasingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseArgument("/p 0x1aZ-\xc3\xa4\xff"), "/P 0X1AZ-\xc3\xa4\xff");
    EXPECT_EQ(UpperCaseArgument(""), "");
}

// An explicit id beats the variable: 0x4D2 gives 1234 although the variable says 99. With -root a
// readable variable supplies the window, and an unreadable one leaves Root. The window stays 0 for
// every kind but Window.
TEST(HackRequest, HostWindowComesFromTheFirstArgumentsOrTheHostsVariable) {
    struct TCase {
        std::vector<const char*> arguments; // after the program's name
        const char* xscreensaverWindow;
        THackRequest::TKind kind;
        uint32_t window;
    };
    const TCase Cases[] = {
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
    for (const TCase& c : Cases) {
        // Laid out like main's argv with the program's name at index 0, so an empty list gives a
        // count of 1.
        std::vector<const char*> Argv{"tuikelo"};
        Argv.insert(Argv.end(), c.arguments.begin(), c.arguments.end());
        const THackRequest R =
            DecideHackRequest(static_cast<int>(Argv.size()), Argv.data(), c.xscreensaverWindow);
        const std::string Shown = c.arguments.empty() ? "" : c.arguments[0];
        EXPECT_EQ(R.kind, c.kind) << Shown;
        EXPECT_EQ(R.window, c.window) << Shown;
    }
}

// The prefixes are those of WindowIdArgument, but the result must lie between 1 and 2147483647. So
// -1, a valid handle there, is refused here.
TEST(HackRequest, WindowIdsAreTheCommandLinesButNeverZeroOrNegative) {
    EXPECT_EQ(HackWindowId("2147483647"), 0x7FFFFFFFu);
    EXPECT_EQ(HackWindowId("0XfFfF"), 0xFFFFu);
    EXPECT_EQ(HackWindowId("$fFfF"), 0xFFFFu);
    EXPECT_EQ(HackWindowId(" 12"), 12u);
    for (const char* Bad : {"", "0x", "$", "12 ", "4294967295", "4294967296", "0x0x1", "1e3", "0",
                            "0x0", "-1", "-2147483648", "0x80000000"})
        EXPECT_EQ(HackWindowId(Bad), std::nullopt) << '"' << Bad << '"';
}

} // namespace
