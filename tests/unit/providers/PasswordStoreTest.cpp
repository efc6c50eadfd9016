/*
 * Checks how the screen saver password is hashed, stored, replaced and removed. Hashes go from
 * HashPassword to PasswordMatches directly, or by way of the file that StorePassword writes and
 * StoredPasswordHash reads back. The fixture gives each test its own XDG_CONFIG_HOME, from which
 * both stores' paths follow, and the failure tests damage that directory on purpose.
 */
#include "platform/providers/PasswordStore.h"
#include "base/Exception.h"
#include "platform/UserSettings.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// NOLINTNEXTLINE(readability-identifier-naming): the class names the test suite.
class PasswordStore : public ::testing::Test {
protected:
    void SetUp() override { setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // The mask drops the file type from st_mode and keeps the permission, set-id and sticky bits,
    // so the result compares directly with a value such as 0600.
    static mode_t Mode(const std::string& Path) {
        struct stat S {};
        EXPECT_EQ(stat(Path.c_str(), &S), 0) << Path;
        return S.st_mode & 07777;
    }

    TTempDir m_home;
};

TEST_F(PasswordStore, LivesBesideTheDesktopStoreApartFromTheProgramsFiles) {
    EXPECT_EQ(PasswordStorePath(), m_home / "tuikelo-platform/screensaver-password");
    EXPECT_EQ(DesktopStorePath(), m_home / "tuikelo-platform/desktop.conf");
}

TEST_F(PasswordStore, HashesAreSaltedSlowAndCheckable) {
    const std::string First = HashPassword("kissa123");
    const std::string Second = HashPassword("kissa123");
    // The prefix names the crypt method: $y$ is yescrypt, $6$ is SHA-512.
    EXPECT_TRUE(First.starts_with("$y$") || First.starts_with("$6$")) << First;
    EXPECT_NE(First, Second) << "each hash has a salt of its own";
    EXPECT_EQ(First.find("kissa123"), std::string::npos);
    for (const std::string& Hash : {First, Second}) {
        EXPECT_TRUE(PasswordMatches("kissa123", Hash));
        // One letter changed, nothing at all and one letter too many: a comparison that stopped at
        // the shorter text would let the last one through.
        EXPECT_FALSE(PasswordMatches("kissa124", Hash));
        EXPECT_FALSE(PasswordMatches("", Hash));
        EXPECT_FALSE(PasswordMatches("kissa1234", Hash));
    }
    // The empty password has a hash like any other, and bytes outside ASCII count as they stand.
    EXPECT_TRUE(PasswordMatches("", HashPassword("")));
    EXPECT_TRUE(PasswordMatches("äöå €", HashPassword("äöå €")));
}

TEST_F(PasswordStore, StoresOnlyTheHashReadableByTheUserAlone) {
    EXPECT_FALSE(PasswordStored());
    EXPECT_EQ(StoredPasswordHash(), "");
    // Under this umask files and directories made with the usual modes would be 0644 and 0755, so
    // the 0600 and 0700 expected below must come from the store itself.
    umask(022);
    StorePassword("salainen");
    const std::string Path = PasswordStorePath();
    EXPECT_EQ(Mode(Path), 0600u);
    EXPECT_EQ(Mode(m_home / "tuikelo-platform"), 0700u);
    const std::string Text = ReadBytes(Path);
    EXPECT_EQ(Text.find("salainen"), std::string::npos);
    // The file holds the hash and one line break, which StoredPasswordHash leaves out.
    EXPECT_EQ(Text, StoredPasswordHash() + "\n");
    EXPECT_TRUE(PasswordMatches("salainen", StoredPasswordHash()));

    // A change replaces the hash; nothing is left beside it.
    StorePassword("toinen");
    EXPECT_FALSE(PasswordMatches("salainen", StoredPasswordHash()));
    EXPECT_TRUE(PasswordMatches("toinen", StoredPasswordHash()));
    EXPECT_EQ(Mode(Path), 0600u);
    EXPECT_FALSE(std::filesystem::exists(Path + ".new"));

    RemovePassword();
    EXPECT_FALSE(PasswordStored());
    EXPECT_FALSE(std::filesystem::exists(Path));
    RemovePassword(); // nothing to remove is no failure
}

TEST_F(PasswordStore, AFileWithoutAHashOfTheTwoKindsHoldsNoPassword) {
    const std::string Path = PasswordStorePath();
    // In turn: plain text, an empty file, another method's prefix, a $y$ text with a colon in it,
    // and a text with no prefix. Each reads as an empty hash, and the password must not match
    // that.
    for (const char* Text : {"salainen\n", "", "$1$abc$def\n", "$y$j9T$a:b\n", "DES0abcdefghi\n"}) {
        WriteBytes(Path, Text);
        EXPECT_EQ(StoredPasswordHash(), "") << Text;
        EXPECT_FALSE(PasswordMatches("salainen", StoredPasswordHash())) << Text;
    }
}

TEST_F(PasswordStore, AStoreThatCannotBeWrittenFailsAndKeepsTheOldHash) {
    StorePassword("vanha");
    const std::string Before = StoredPasswordHash();
    // The temporary file's name is taken by a directory with something in it.
    WriteBytes(PasswordStorePath() + ".new/x", "");
    // A directory that is not empty can be neither opened for writing nor unlinked, so the store
    // has to fail before it touches the old hash.
    EXPECT_THROW(StorePassword("uusi"), Exception);
    EXPECT_EQ(StoredPasswordHash(), Before);
    // The store's directory is a file.
    std::filesystem::remove_all(m_home / "tuikelo-platform");
    // With a plain file in the directory's place no path below it can be resolved. RemovePassword
    // reports that, although a password that is merely absent is no failure to it.
    WriteBytes(m_home / "tuikelo-platform", "");
    EXPECT_THROW(StorePassword("uusi"), Exception);
    EXPECT_THROW(RemovePassword(), Exception);
}

} // namespace
