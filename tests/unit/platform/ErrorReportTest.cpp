#include "platform/MessageBox.h"

#include <gtest/gtest.h>

// The full stop goes after a last character that sorts after "." (letters, digits, most
// punctuation), not after one that sorts before or equals it.
TEST(ErrorReport, FullStopRule) {
    struct TCase {
        const char* message;
        const char* shown;
    } Cases[] = {
        {"Running with unknown display resolution", "Running with unknown display resolution."},
        {"BMP: Bad bitmap", "BMP: Bad bitmap."},
        {"Error 7", "Error 7."},
        {"Already ends.", "Already ends."},
        {"Really!", "Really!"},     // "!" sorts before "."
        {"Trailing ", "Trailing "}, // space too
        {"a,", "a,"},               // ","
        {"Path /", "Path /."},      // "/" sorts after "."
        {"", ""},
    };
    for (const TCase& c : Cases)
        EXPECT_EQ(ErrorReportText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown))
            << c.message;
    EXPECT_EQ(ErrorReportText(QString::fromUtf8("Virhe ä")), QString::fromUtf8("Virhe ä."));
}

TEST(ErrorReport, TitleIsTheExecutableNameUnlessSet) {
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("test_platform"));
    SetApplicationTitle(QStringLiteral("Tuikelo"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Tuikelo"));
}
