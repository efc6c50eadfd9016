/*
 * Checks the message table and its lookup: PGLangStr picks a text by entry number and by the
 * column in the global PGLanguage, then puts the argument in place of the placeholder. Entries are
 * found by position, so their ids have to equal their indices, which CheckPGLangStrEntries
 * enforces.
 */
#include "PGExceptions.h"
#include "PGLang.h"

#include <gtest/gtest.h>

TEST(PGLangStr, ReplacesFirstPlaceholderOnly) {
    EXPECT_EQ(PGLangStr(7, "Index"), "Index invalid");
    EXPECT_EQ(PGLangStr(19, "xyz"), "Unknown file extension \"xyz\"");
    EXPECT_EQ(PGLangStr(31, "CreateDIBSection"), "CreateDIBSection failed");
    EXPECT_EQ(PGLangStr(6), "Unknown file format");
    EXPECT_EQ(PGLangStr(84), "");
    EXPECT_EQ(PGLangStr(7), "%S1 invalid"); // no argument, no replacement
}

TEST(PGLangStr, TableHasEightyFiveEntriesInOrder) {
    for (int k = 0; k < PGLangStrEntryCount; ++k) EXPECT_EQ(PGLangStrEntries[k].id, k);
    EXPECT_STREQ(PGLangStrEntries[83].texts[0], "°");
    EXPECT_STREQ(PGLangStrEntries[42].texts[0], "OK");
    EXPECT_NO_THROW(CheckPGLangStrEntries(PGLangStrEntries, PGLangStrEntryCount));
}

TEST(PGLangStr, OtherColumnsAndOutOfRangeColumn) {
    // The language is shared by the whole program, so it is put back at the end for the tests that
    // follow.
    const int Saved = PGLanguage;
    PGLanguage = 1;
    EXPECT_EQ(PGLangStr(7, "X"), "X ungültig");
    EXPECT_EQ(PGLangStr(22), ""); // column without a text
    PGLanguage = 3;
    // This text has no placeholder, so the argument is dropped.
    EXPECT_EQ(PGLangStr(19, "x"), "Onbekende bestand extensie");
    PGLanguage = 9;
    EXPECT_EQ(PGLangStr(6), "");
    PGLanguage = Saved;
}

TEST(PGLangStr, SelfCheckNamesTheFirstWrongEntry) {
    // Index 2 holds id 5, and the message names both numbers.
    TPGLangStrEntry Entries[3] = {{0, {}}, {1, {}}, {5, {}}};
    try {
        CheckPGLangStrEntries(Entries, 3);
        FAIL();
    } catch (const EPixelGraphic& E) {
        EXPECT_STREQ(E.what(), "PGLangStrEntries order wrong 2 and 5 are not identical");
        EXPECT_STREQ(E.ClassName(), "EPixelGraphic");
    }
}
