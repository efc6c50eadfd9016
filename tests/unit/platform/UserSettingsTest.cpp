#include "platform/UserSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

class TUserSettings : public ::testing::Test {
protected:
    void SetUp() override {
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

TEST_F(TUserSettings, StoreLivesApartFromTheProgramsFiles) {
    EXPECT_EQ(DesktopStorePath(), (m_home / "tuikelo-platform" / "desktop.conf").string());
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", m_home.c_str(), 1);
    EXPECT_EQ(DesktopStorePath(),
              (m_home / ".config" / "tuikelo-platform" / "desktop.conf").string());
}

TEST_F(TUserSettings, NoStoreAtAll) {
    EXPECT_FALSE(ReadScreenSaveUsePassword().has_value());
}

TEST_F(TUserSettings, WhatTheStoreHolds) {
    using TK = TStoredValue::TKind;
    struct TCase {
        const char* store;
        TK kind;
        std::uint32_t value;
    } Cases[] = {
        {"", K::Missing, 0},
        {"Other=1\n", K::Missing, 0},
        {"ScreenSaveUsePassword=1\n", K::Integer, 1},
        {"ScreenSaveUsePassword = 0 \n", K::Integer, 0},
        {"Other=x\nScreenSaveUsePassword=4294967295\n", K::Integer, 4294967295u},
        {"ScreenSaveUsePassword=4294967296\n", K::NotInteger, 0},
        {"ScreenSaveUsePassword=-1\n", K::NotInteger, 0},
        {"ScreenSaveUsePassword=yes\n", K::NotInteger, 0},
        {"ScreenSaveUsePassword=\n", K::NotInteger, 0},
        {"ScreenSaveUsePassword=0x1\n", K::NotInteger, 0},
        {"screensaveusepassword=1\n", K::Missing, 0},
    };
    for (const TCase& c : Cases) {
        WriteStore(c.store);
        auto v = ReadScreenSaveUsePassword();
        ASSERT_TRUE(v.has_value()) << c.store;
        EXPECT_EQ(v->kind, c.kind) << c.store;
        EXPECT_EQ(v->value, c.value) << c.store;
    }
}

TEST_F(TUserSettings, WriterCreatesTheStoreAndKeepsOtherValues) {
    WriteScreenSaveUsePassword(1);
    auto v = ReadScreenSaveUsePassword();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind, TStoredValue::Integer);
    EXPECT_EQ(v->value, 1u);

    WriteDesktopValue("Other", "kept");
    WriteScreenSaveUsePassword(0);
    EXPECT_EQ(ReadScreenSaveUsePassword()->value, 0u);
    std::ifstream In(DesktopStorePath());
    std::string All((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    EXPECT_EQ(All, "ScreenSaveUsePassword=0\nOther=kept\n");
    // Nothing left over from the rewrites.
    auto Entries = fs::directory_iterator(m_home / "tuikelo-platform");
    EXPECT_EQ(std::distance(fs::begin(Entries), fs::end(Entries)), 1);
}
