/*
 * Checks that list text splits into entries at CR, LF and CR LF, and that a saved list loads back
 * as it was. The splitting cases run on strings in memory; the tests that touch files each make
 * their own temporary directory, so they can run in any order.
 */
#include "settings/ListFile.h"
#include "base/SysUtils.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(ListFile, SplitsAtEveryKindOfLineBreak) {
    struct TCase {
        std::string text;
        TStringList entries;
    };
    // A break ends an entry, so "\n\n" gives two empty entries and not three. A NUL ends the text:
    // of the seven bytes "a\nb\0c\nd" the entries a and b remain.
    const TCase Cases[] = {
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
    for (const TCase& c : Cases) EXPECT_EQ(SplitListText(c.text), c.entries);
}

TEST(ListFile, SaveWritesCrLfAfterEveryEntryAndLoadsBack) {
    TTempDir Dir;
    // The folder "new" does not exist yet, so saving has to create it.
    const std::string Path = Dir / "new/tuikel2.txt";
    const TStringList Entries = {"/m/a.wav", "", "  b c  ", "/m/a.wav"};
    SaveListFile(Path, Entries);
    EXPECT_EQ(ReadBytes(Path), "/m/a.wav\r\n\r\n  b c  \r\n/m/a.wav\r\n");
    EXPECT_EQ(LoadListFile(Path), Entries);

    SaveListFile(Path, {});
    EXPECT_EQ(ReadBytes(Path), "");
    EXPECT_EQ(LoadListFile(Path), TStringList{});
}

TEST(ListFile, UnopenableFileRaises) {
    TTempDir Dir;
    EXPECT_THROW(LoadListFile(Dir / "missing.txt"), EFOpenError);
    EXPECT_THROW(LoadListFile(Dir.Path()), EFOpenError);
    EXPECT_THROW(SaveListFile(Dir.Path(), {"x"}), EWriteError);
}

} // namespace
