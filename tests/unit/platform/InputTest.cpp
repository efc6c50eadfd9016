#include "platform/Input.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The cursor shows while the counter is >= 0: hiding twice needs showing twice.
TEST(Cursor, CounterSemantics) {
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(true), 1);
    EXPECT_EQ(ShowCursor(false), 0);
}

TEST(ScreenDepth, OverriddenForTests) {
    SetScreenDepthOverride(8);
    EXPECT_EQ(ScreenDepth(), 8);
    SetScreenDepthOverride(0);
    setenv("TUIKELO_SCREEN_DEPTH", "4", 1);
    EXPECT_EQ(ScreenDepth(), 4);
    unsetenv("TUIKELO_SCREEN_DEPTH");
    // No X connection and no Qt screen here.
    EXPECT_EQ(ScreenDepth(), 24);
}
