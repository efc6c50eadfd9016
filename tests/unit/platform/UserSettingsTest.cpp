/*
 * Checks where the desktop store lies and how a value in it is read, judged and written. The
 * fixture points XDG_CONFIG_HOME at an empty directory for each test, so the functions under test
 * find their file through the environment. Reading is tested on raw text put in place by
 * WriteStore, writing by comparing the whole resulting file.
 */
#include "platform/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class UserSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time apart; a directory left by
        // an earlier process with the same id is cleared first.
        m_home = fs::temp_directory_path() / ("tuikelo-store-" + std::to_string(getpid()));
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(m_home);
    }
    void WriteStore(const std::string& Text) {
        fs::create_directories(m_home / "tuikelo-platform");
        std::ofstream(m_home / "tuikelo-platform" / "desktop.conf") << Text;
    }
    fs::path m_home;
};

TEST_F(UserSettings, StoreLivesApartFromTheProgramsFiles) {
    EXPECT_EQ(DesktopStorePath(), (m_home / "tuikelo-platform" / "desktop.conf").string());
    // An empty variable counts as unset, so the path falls back to .config below HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", m_home.c_str(), 1);
    EXPECT_EQ(DesktopStorePath(),
              (m_home / ".config" / "tuikelo-platform" / "desktop.conf").string());
}

TEST_F(UserSettings, NoStoreAtAll) {
    // No file gives an empty optional, while a file without the key gives a value of kind Missing.
    EXPECT_FALSE(ReadScreenSaveUsePassword().has_value());
}

// Only plain decimal digits that fit 32 bits make an Integer: 4294967295 passes, one more is
// NotInteger, and so are a sign, a 0x prefix and an empty value. Blanks around the value are
// ignored, but the key's case counts.
TEST_F(UserSettings, WhatTheStoreHolds) {
    using TKind = TStoredValue::TKind;
    struct TCase {
        const char* store;
        TKind kind;
        std::uint32_t value;
    } Cases[] = {
        {"", TKind::Missing, 0},
        {"Other=1\n", TKind::Missing, 0},
        {"ScreenSaveUsePassword=1\n", TKind::Integer, 1},
        {"ScreenSaveUsePassword = 0 \n", TKind::Integer, 0},
        {"Other=x\nScreenSaveUsePassword=4294967295\n", TKind::Integer, 4294967295u},
        {"ScreenSaveUsePassword=4294967296\n", TKind::NotInteger, 0},
        {"ScreenSaveUsePassword=-1\n", TKind::NotInteger, 0},
        {"ScreenSaveUsePassword=yes\n", TKind::NotInteger, 0},
        {"ScreenSaveUsePassword=\n", TKind::NotInteger, 0},
        {"ScreenSaveUsePassword=0x1\n", TKind::NotInteger, 0},
        {"screensaveusepassword=1\n", TKind::Missing, 0},
    };
    for (const TCase& c : Cases) {
        WriteStore(c.store);
        auto v = ReadScreenSaveUsePassword();
        ASSERT_TRUE(v.has_value()) << c.store;
        EXPECT_EQ(v->kind, c.kind) << c.store;
        EXPECT_EQ(v->value, c.value) << c.store;
    }
}

TEST_F(UserSettings, WriterCreatesTheStoreAndKeepsOtherValues) {
    WriteScreenSaveUsePassword(1);
    auto v = ReadScreenSaveUsePassword();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, TStoredValue::Integer);
    EXPECT_EQ(v->value, 1u);

    WriteDesktopValue("Other", "kept");
    // Written again after another key was added, the value must change on its own line: it stays
    // ahead of Other.
    WriteScreenSaveUsePassword(0);
    EXPECT_EQ(ReadScreenSaveUsePassword()->value, 0u);
    std::ifstream In(DesktopStorePath());
    std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(All, "ScreenSaveUsePassword=0\nOther=kept\n");
    // Nothing left over from the rewrites.
    auto Entries = fs::directory_iterator(m_home / "tuikelo-platform");
    // The one entry is desktop.conf itself.
    EXPECT_EQ(std::distance(fs::begin(Entries), fs::end(Entries)), 1);
}
