// pgdump's copy options, run as the program on small PPM files written here: the picture line,
// the palette and the written PPM describe the copy.
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs the pgdump program as a child process on tiny PPM files built in memory, and compares its
// printed lines, exit status and written PPM with exact expected values. Ppm and Greys make both
// the input and the expected bytes, so the comparison also fixes the header layout that pgdump
// writes. The tests cover scaling, an optimized palette, dithering, and command lines that must be
// refused. Each test has its own temporary directory.
struct TRun {
    std::vector<std::string> lines;
    int status = -1;

    // Matches only at the start of a line and returns the first hit. A missing line gives an empty
    // string, which fails the comparison with the expected text.
    std::string Line(const std::string& Prefix) const {
        for (const std::string& L : lines)
            if (L.rfind(Prefix, 0) == 0) return L;
        return "";
    }
};

TRun Pgdump(std::vector<std::string> Args) {
    Args.insert(Args.begin(), PGDUMP_PATH);
    TChildProcess P(Args);
    P.CloseInput();
    // The output is read to its end before Wait, since a child that fills its output pipe would
    // block while this side waited for it to exit.
    TRun R;
    while (auto L = P.ReadLine()) R.lines.push_back(*L);
    const auto S = P.Wait();
    // WEXITSTATUS is only meaningful after a normal exit. Otherwise status keeps -1, which no exit
    // code equals.
    if (S && WIFEXITED(*S)) R.status = WEXITSTATUS(*S);
    return R;
}

// Rgb must hold 3 * W * H bytes, row by row; this is not checked here.
std::string Ppm(int W, int H, const std::vector<uint8_t>& Rgb) {
    return "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n" +
           std::string(Rgb.begin(), Rgb.end());
}

std::vector<uint8_t> Greys(const std::vector<uint8_t>& V) {
    std::vector<uint8_t> Rgb;
    for (uint8_t G : V) Rgb.insert(Rgb.end(), {G, G, G});
    return Rgb;
}

TEST(PgdumpCopy, ScalesWithTheChosenStretchMode) {
    TTempDir Dir;
    // Halving the row averages pairs: (0 + 40) / 2 = 20 and (100 + 200) / 2 = 150. smFast instead
    // keeps the first pixel of each pair, 0 and 100.
    WriteBytes(Dir / "row.ppm", Ppm(4, 1, Greys({0, 40, 100, 200})));
    const struct {
        const char* mode;
        std::vector<uint8_t> expected;
    } Cases[] = {{"smPrecise", {20, 150}}, {"smMedium", {20, 150}}, {"smFast", {0, 100}}};
    for (const auto& C : Cases) {
        const TRun R =
            Pgdump({"--copy", "2x1", "--stretch", C.mode, Dir / "row.ppm", "-o", Dir / "out.ppm"});
        // Every case writes the same out.ppm, so a failed run has to end the test before an
        // earlier result is compared.
        ASSERT_EQ(R.status, 0) << C.mode;
        EXPECT_EQ(R.Line("picture:"), "picture: 2x1 pgbc24 pTrueColor palette=0 gamma=1.8");
        EXPECT_EQ(ReadBytes(Dir / "out.ppm"), Ppm(2, 1, Greys(C.expected))) << C.mode;
    }
    // without --stretch the copy is precise; enlarging interpolates
    const TRun R = Pgdump({"--copy", "8x1", Dir / "row.ppm", "-o", Dir / "out.ppm"});
    ASSERT_EQ(R.status, 0);
    // Pixel centres are aligned: the second pixel lies a quarter of the way from 0 to 40, giving
    // 10, and the third three quarters, giving 30. The outermost pixels keep the edge values.
    EXPECT_EQ(ReadBytes(Dir / "out.ppm"), Ppm(8, 1, Greys({0, 10, 30, 55, 85, 125, 175, 200})));
}

TEST(PgdumpCopy, OptimizedPaletteIsPrinted) {
    TTempDir Dir;
    WriteBytes(Dir / "rb.ppm", Ppm(2, 1, {255, 0, 0, 0, 0, 255}));
    const TRun R =
        Pgdump({"--copy", "2x1", "--bits", "8", "--optimized", "--palette", Dir / "rb.ppm"});
    ASSERT_EQ(R.status, 0);
    EXPECT_EQ(R.Line("picture:"), "picture: 2x1 pgbc8 pUnknown palette=18 gamma=1.8");
    EXPECT_EQ(R.Line("palette[0]:"), "palette[0]: 0402FC");
    EXPECT_EQ(R.Line("palette[1]:"), "palette[1]: FC0204");
    EXPECT_EQ(R.Line("palette[17]:"), "palette[17]: FFFFFF");
}

// Dithered onto black and white, the odd row is visited from the right: its right pixel stays
// black and passes its error to the left one, which turns white.
TEST(PgdumpCopy, PaletteKindAndDither) {
    TTempDir Dir;
    WriteBytes(Dir / "grey.ppm", Ppm(2, 2, Greys({0, 0, 100, 100})));
    TRun R = Pgdump({"--copy", "2x2", "--bits", "1", "--palette-kind", "pBlackWhite",
                     Dir / "grey.ppm", "-o", Dir / "out.ppm"});
    ASSERT_EQ(R.status, 0);
    EXPECT_EQ(R.Line("picture:"), "picture: 2x2 pgbc1 pBlackWhite palette=2 gamma=1.8");
    EXPECT_EQ(ReadBytes(Dir / "out.ppm"), Ppm(2, 2, Greys({0, 0, 255, 0})));
    R = Pgdump({"--copy", "2x2", "--bits", "1", "--palette-kind", "pBlackWhite", "--no-dither",
                Dir / "grey.ppm", "-o", Dir / "out.ppm"});
    ASSERT_EQ(R.status, 0);
    // Without dithering 100 is nearer to 0 than to 255, so the lower row turns black too.
    EXPECT_EQ(ReadBytes(Dir / "out.ppm"), Ppm(2, 2, Greys({0, 0, 0, 0})));
}

TEST(PgdumpCopy, RefusesCopySettingsThatCannotApply) {
    TTempDir Dir;
    // The file has to be loadable, because the three cases about the palette of an 8-, 4- or
    // 24-bit copy are refused only after loading.
    WriteBytes(Dir / "row.ppm", Ppm(4, 1, Greys({0, 40, 100, 200})));
    const std::vector<std::string> Cases[] = {
        {"--bits", "8"},                                                // no --copy
        {"--copy", "2x1", "--bits", "8"},                               // no palette for 8 bits
        {"--copy", "2x1", "--bits", "4", "--palette-kind", "pGray256"}, // too many colours
        {"--copy", "2x1", "--palette-kind", "pSys16"},                  // 24-bit copy
        {"--copy", "2x1", "--bits", "8", "--optimized", "--palette-kind", "pSys16"},
        {"--copy", "2y1"},
        {"--copy", "2x1", "--stretch", "smSlow"},
        {"--copy", "2x1", "--bits", "16"},
    };
    for (std::vector<std::string> Args : Cases) {
        Args.push_back(Dir / "row.ppm");
        EXPECT_EQ(Pgdump(Args).status, 2) << Args[0] << " " << Args[1];
    }
}

} // namespace
