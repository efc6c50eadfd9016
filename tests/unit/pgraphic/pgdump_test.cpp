/*
 * Runs the pgdump program as a child process and compares its exit status, standard output and
 * standard error with the expected text. The tests are built when TUIKELO_PGDUMP is defined, and
 * that macro also gives the command to run. Each run sends its two streams to temporary files,
 * which are read back whole and removed before the result is returned. The statuses expected are 0
 * for success, 1 for a picture that cannot be read and 2 for wrong arguments.
 */
#ifdef TUIKELO_PGDUMP

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct TRun {
    int exit;
    std::string out, err;
};

// A missing file and an empty one both give an empty string.
std::string Slurp(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    std::stringstream S;
    S << F.rdbuf();
    return S.str();
}

// The process id keeps test processes running side by side out of each other's files. Within one
// process the names repeat, so runs must follow one another.
std::string Temp(const std::string& Name) {
    return ::testing::TempDir() + "/pgdump-" + std::to_string(::getpid()) + "-" + Name;
}

// The shell splits Args at spaces, which lets one string carry several options; a path in it must
// therefore hold no spaces.
TRun Pgdump(const std::string& Args) {
    const std::string Out = Temp("out"), Err = Temp("err");
    const int Status =
        std::system((std::string(TUIKELO_PGDUMP) + " " + Args + " >" + Out + " 2>" + Err).c_str());
    // Anything but a normal exit becomes -1, which no test here expects.
    TRun R{WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Slurp(Out), Slurp(Err)};
    std::remove(Out.c_str());
    std::remove(Err.c_str());
    return R;
}

std::string Fixture(const std::string& Name) {
    return std::string(TUIKELO_FIXTURES_DIR) + "/" + Name;
}

// The fixed lines are an empty info3 and an image count of 1. The text ends in a line feed so that
// a picture line can be joined straight on.
std::string Info(const char* Description, const char* Variant, int W, int H, const char* Colors,
                 int Bits) {
    return std::string("description: ") + Description + "\ninfo2: " + Variant +
           "\ninfo3: \nwidth: " + std::to_string(W) + "\nheight: " + std::to_string(H) +
           "\ncolors: " + Colors + "\nbitcount: " + std::to_string(Bits) + "\nimagecount: 1\n";
}

} // namespace

TEST(pgdump, OneFileOfEachKind) {
    struct TCase {
        const char* file;
        std::string out;
    };
    const TCase Cases[] = {
        {"bmp/im-mono1.bmp", Info("Bitmap", "Windows, RGB", 37, 23, "2", 1) +
                                 "picture: 37x23 pgbc1 pUnknown palette=2 gamma=1.8\n"},
        {"bmp/im-pal4.bmp", Info("Bitmap", "Windows, RGB", 37, 23, "16", 4) +
                                "picture: 37x23 pgbc4 pUnknown palette=16 gamma=1.8\n"},
        {"bmp/im-rle8.bmp", Info("Bitmap", "Windows, RLE8", 37, 23, "256", 8) +
                                "picture: 37x23 pgbc8 pUnknown palette=256 gamma=1.8\n"},
        {"bmp/nb-rgb24.bmp", Info("Bitmap", "Windows, RGB", 37, 23, "16.7M", 24) +
                                 "picture: 37x23 pgbc24 pTrueColor palette=0 gamma=1.8\n"},
        {"bmp/nb-os2-pal8.bmp", Info("Bitmap", "OS/2", 37, 23, "256", 8) +
                                    "picture: 37x23 pgbc8 pUnknown palette=256 gamma=1.8\n"},
    };
    for (const TCase& C : Cases) {
        const TRun R = Pgdump(Fixture(C.file));
        EXPECT_EQ(R.exit, 0) << C.file;
        EXPECT_EQ(R.out, C.out);
        EXPECT_EQ(R.err, "");
    }
}

TEST(pgdump, OptionsBeforeOrAfterTheFile) {
    const std::string Ppm = Temp("x.ppm");
    TRun R = Pgdump("--palette " + Fixture("bmp/im-mono1.bmp") + " -o " + Ppm);
    EXPECT_EQ(R.exit, 0);
    // One string spans the end of the picture line and both palette lines, so their order and
    // adjacency are checked too.
    EXPECT_NE(R.out.find("palette=2 gamma=1.8\npalette[0]: FFFFFF\npalette[1]: 000000\n"),
              std::string::npos)
        << R.out;
    EXPECT_EQ(Slurp(Ppm), Slurp(Fixture("bmp/im-mono1.ref.ppm")));
    std::remove(Ppm.c_str());

    R = Pgdump("--index 0 --warnings raise " + Fixture("bmp/nb-pal4.bmp"));
    EXPECT_EQ(R.exit, 0);
}

TEST(pgdump, FailuresAndUsage) {
    TRun R = Pgdump(Fixture("bmp/im-pal8.bmp") + " --index 1");
    EXPECT_EQ(R.exit, 1);
    // The information block comes out even though the load fails, with zero sizes, and no picture
    // line follows. Index 1 is already past the end, as indexes count from 0.
    EXPECT_EQ(R.out, Info("Bitmap", "", 0, 0, "", 0));
    EXPECT_EQ(R.err, "EPGBMPFileFormatReader: BMP: Index invalid\n");

    R = Pgdump(Fixture("bmp/make-fixtures.sh"));
    EXPECT_EQ(R.exit, 1);
    EXPECT_EQ(R.err, "EPGUnknownFileFormat: Unknown file format\n");

    // In turn: no file, an unknown option, two files, an option without its value, an index that
    // is no number, and an unknown word for the warnings.
    for (const char* Args : {"", "--bogus x.bmp", "a.bmp b.bmp", "x.bmp --index", "--index z x.bmp",
                             "--warnings loud x.bmp"}) {
        R = Pgdump(Args);
        EXPECT_EQ(R.exit, 2) << Args;
        EXPECT_NE(R.err.find("usage: pgdump"), std::string::npos) << Args;
        EXPECT_EQ(R.out, "") << Args;
    }
}

#endif
