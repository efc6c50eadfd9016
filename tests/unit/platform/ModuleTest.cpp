/*
 * Loads a shared module through TModule to check symbol lookup, unloading and refused paths, then
 * checks which module directory is chosen for an executable's path. The loading tests share the
 * path in TEST_MODULE; the directory test builds its own tree and removes it again.
 */
#include "platform/Module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Module, LoadsByFullPathFindsExportsAndUnloads) {
    {
        // The inner block ends the object before the dlopen check, whose RTLD_NOLOAD finds a
        // module still in memory but does not load one.
        TModule Module(TEST_MODULE);
        ASSERT_TRUE(Module.Loaded());
        auto Answer = Module.Function<int (*)()>("TestAnswer");
        ASSERT_NE(Answer, nullptr);
        EXPECT_EQ(Answer(), 42);
        EXPECT_EQ(Module.Symbol("VerifyScreenSavePwd"), nullptr);
    }
    // Unloaded when the object ended.
    EXPECT_EQ(dlopen(TEST_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Module, RefusesWhatIsNotAFullPathToAModule) {
    fs::path Module(TEST_MODULE);
    // In turn: an empty path, a bare file name, a missing file, and an existing file that is no
    // shared object.
    for (std::string Path :
         {std::string(), Module.filename().string(), Module.parent_path().string() + "/missing.so",
          std::string("/etc/hostname")}) {
        TModule m(Path);
        EXPECT_FALSE(m.Loaded()) << Path;
        EXPECT_EQ(m.Symbol("TestAnswer"), nullptr) << Path;
    }
}

TEST(Module, DirectoryBesideTheExecutable) {
    fs::path Root = fs::temp_directory_path() / ("tuikelo-modules-" + std::to_string(getpid()));
    fs::remove_all(Root);
    fs::create_directories(Root / "bin");
    std::string Exe = (Root / "bin" / "tuikelo").string();
    // Neither layout there: the installed one is named.
    EXPECT_EQ(ModuleDirectoryFor(Exe), (Root / "lib" / "tuikelo").string());
    fs::create_directories(Root / "platform" / "providers");
    EXPECT_EQ(ModuleDirectoryFor(Exe), (Root / "platform" / "providers").string());
    // With both layouts present the installed one wins.
    fs::create_directories(Root / "lib" / "tuikelo");
    EXPECT_EQ(ModuleDirectoryFor(Exe), (Root / "lib" / "tuikelo").string());
    fs::remove_all(Root);
}
