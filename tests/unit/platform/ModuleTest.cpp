#include "platform/Module.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(Module, LoadsByFullPathFindsExportsAndUnloads) {
    {
        TModule module(TEST_MODULE);
        ASSERT_TRUE(module.Loaded());
        auto answer = module.Function<int (*)()>("TestAnswer");
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(module.Symbol("VerifyScreenSavePwd"), nullptr);
    }
    // Unloaded when the object ended.
    EXPECT_EQ(dlopen(TEST_MODULE, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Module, RefusesWhatIsNotAFullPathToAModule) {
    fs::path module(TEST_MODULE);
    for (std::string path :
         {std::string(), module.filename().string(), module.parent_path().string() + "/missing.so",
          std::string("/etc/hostname")}) {
        TModule m(path);
        EXPECT_FALSE(m.Loaded()) << path;
        EXPECT_EQ(m.Symbol("TestAnswer"), nullptr) << path;
    }
}

TEST(Module, DirectoryBesideTheExecutable) {
    fs::path root = fs::temp_directory_path() / ("tuikelo-modules-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    std::string exe = (root / "bin" / "tuikelo").string();
    // Neither layout there: the installed one is named.
    EXPECT_EQ(ModuleDirectoryFor(exe), (root / "lib" / "tuikelo").string());
    fs::create_directories(root / "platform" / "providers");
    EXPECT_EQ(ModuleDirectoryFor(exe), (root / "platform" / "providers").string());
    fs::create_directories(root / "lib" / "tuikelo");
    EXPECT_EQ(ModuleDirectoryFor(exe), (root / "lib" / "tuikelo").string());
    fs::remove_all(root);
}
