#include "settings/ListFile.h"
#include "base/SysUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(ListFile, SplitsAtEveryKindOfLineBreak) {
    struct Case {
        std::string text;
        TStringList entries;
    };
    const Case cases[] = {
        {"", {}},
        {"a.wav\r\nb.wav\r\n", {"a.wav", "b.wav"}},
        {"a.wav\n\nb.wav", {"a.wav", "", "b.wav"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\r\nb\n\r", {"a", "", "b", ""}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {std::string("\0a", 2), {}},
        {"  spaced  \n\t", {"  spaced  ", "\t"}},
        {"\xff\xfe\x80"
         "bad utf-8\n$(rm -rf ~)*",
         {"\xff\xfe\x80"
          "bad utf-8",
          "$(rm -rf ~)*"}},
        {std::string(100000, 'p') + "\nq", {std::string(100000, 'p'), "q"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitListText(c.text), c.entries);
}

TEST(ListFile, SaveWritesCrLfAfterEveryEntryAndLoadsBack) {
    TempDir dir;
    const std::string path = dir / "new/tuikel2.txt";
    const TStringList entries = {"/m/a.wav", "", "  b c  ", "/m/a.wav"};
    SaveListFile(path, entries);
    EXPECT_EQ(ReadBytes(path), "/m/a.wav\r\n\r\n  b c  \r\n/m/a.wav\r\n");
    EXPECT_EQ(LoadListFile(path), entries);

    SaveListFile(path, {});
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_EQ(LoadListFile(path), TStringList{});
}

TEST(ListFile, UnopenableFileRaises) {
    TempDir dir;
    EXPECT_THROW(LoadListFile(dir / "missing.txt"), EFOpenError);
    EXPECT_THROW(LoadListFile(dir.path()), EFOpenError);
    EXPECT_THROW(SaveListFile(dir.path(), {"x"}), EWriteError);
}

} // namespace
