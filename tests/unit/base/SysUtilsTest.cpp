/*
 * Pins the base helpers for integer conversion, random numbers and path splitting. TryStrToInt
 * reports failure by its result and StrToInt by EConvertError. Random draws from a generator whose
 * state SetRandSeed and Randomize set, so a test that expects a sequence must seed it first.
 */
#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace {

struct TIntCase {
    const char* text;
    std::optional<int32_t> value; // nullopt: the conversion fails
};

// Blanks may only lead, and a sign goes with decimal digits only. Hexadecimal stops at $7FFFFFFF,
// so $FFFFFFFF fails instead of becoming -1. Leading zeros do not count towards overflow.
TEST(StrToInt, AcceptsBlanksSignDecimalAndDollarHexOnly) {
    const TIntCase Cases[] = {
        {"0", 0},
        {"12", 12},
        {"  \t42", 42},
        {"+7", 7},
        {"-15", -15},
        {"$FF", 255},
        {"$ff", 255},
        {"  $7fffffff", INT32_MAX},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"000000000000000000012", 12},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$80000000", std::nullopt},
        {"$FFFFFFFF", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"-$FF", std::nullopt},
        {"$-1", std::nullopt},
        {"0xFF", std::nullopt},
        {"12abc", std::nullopt},
        {"12 ", std::nullopt},
        {"1 2", std::nullopt},
        {"red", std::nullopt},
        {"1.5", std::nullopt},
        {"٣", std::nullopt},
    };
    for (const TIntCase& c : Cases) {
        // No row expects -99, so a write to the target by a failed conversion would show.
        int32_t Value = -99;
        EXPECT_EQ(TryStrToInt(c.text, Value), c.value.has_value()) << '"' << c.text << '"';
        if (c.value)
            EXPECT_EQ(Value, *c.value) << '"' << c.text << '"';
        else
            EXPECT_EQ(Value, -99) << "a failed conversion leaves the target alone";
    }
}

TEST(StrToInt, FailureNamesTheText) {
    try {
        StrToInt("12abc");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12abc' is not a valid integer value");
    }
    EXPECT_EQ(StrToInt(" $10"), 16);
}

TEST(Random, StaysInRangeAndRepeatsFromTheSameSeed) {
    for (const int32_t Range : {1, 2, 3, 7, 1000, INT32_MAX}) {
        SetRandSeed(1234);
        std::vector<int32_t> First;
        for (int i = 0; i < 200; ++i) {
            First.push_back(Random(Range));
            ASSERT_GE(First.back(), 0);
            ASSERT_LT(First.back(), Range);
        }
        // Seeding again restarts the sequence; without it the second loop would compare draws 201
        // to 400 with the first 200.
        SetRandSeed(1234);
        for (int i = 0; i < 200; ++i) ASSERT_EQ(Random(Range), First[size_t(i)]);
    }
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
}

// The seed is not fixed, but with 1000 draws the chance of missing one of five values is
// negligible. Comparing whole sets also rules out values outside 0 to 4.
TEST(Random, ReachesEveryValueOfASmallRange) {
    Randomize();
    std::set<int32_t> Seen;
    for (int i = 0; i < 1000; ++i) Seen.insert(Random(5));
    EXPECT_EQ(Seen, (std::set<int32_t>{0, 1, 2, 3, 4}));
}

// Directory and name join to the original path, as the directory keeps its slash. The extension
// starts at the last dot of the name, so the dot in "/x.wav/song" gives none.
TEST(FileNames, ParentNameAndExtension) {
    struct TCase {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const TCase Cases[] = {
        {"/home/u/a.wav", "/home/u/", "a.wav", ".wav"},
        {"b.WAV", "", "b.WAV", ".WAV"},
        {"/x.wav/song", "/x.wav/", "song", ""},
        {"/m/a.b.mp3", "/m/", "a.b.mp3", ".mp3"},
        {"/m/", "/m/", "", ""},
        {"", "", "", ""},
    };
    for (const TCase& c : Cases) {
        EXPECT_EQ(ExtractFilePath(c.path), c.dir) << c.path;
        EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
        EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    }
}

} // namespace
