#include "app/StartUp.h"

#include <gtest/gtest.h>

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

} // namespace
