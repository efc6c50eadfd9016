#include "app/StartUp.h"
#include "settings/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>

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

TEST(ModeDecision, HelpAndVersionAreNotModes) {
    // main answers them before the mode is decided; as modes they would run the saver.
    EXPECT_EQ(DecideSaverMode(UpperCaseArgument("-h")), smRun);
    EXPECT_EQ(VersionText(), "tuikelo 1.0\n");
}

TEST(WindowIdArgument, DecimalDollarHexAndZeroXHex) {
    struct Case {
        const char* text; // as main passes it, upper-cased, or as typed
        std::optional<uint32_t> id;
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        if (c.id) {
            EXPECT_EQ(WindowIdArgument(c.text), *c.id) << '"' << c.text << '"';
            continue;
        }
        try {
            WindowIdArgument(c.text);
            ADD_FAILURE() << '"' << c.text << "\" accepted";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(c.text) + "' is not a valid integer value");
        }
    }
}

TEST(ModeDecision, UpperCasingTouchesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCaseArgument("/p 0x1aZ-\xc3\xa4\xff"), "/P 0X1AZ-\xc3\xa4\xff");
    EXPECT_EQ(UpperCaseArgument(""), "");
}

} // namespace
