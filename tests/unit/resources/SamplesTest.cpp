#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

// Every picture the saver's first run shows loads, every readable format is there, and some
// are larger than an 800 x 600 screen while some are smaller.
TEST(Samples, EveryPictureLoadsAndEveryFormatIsThere) {
    std::set<std::string> Extensions;
    int Larger = 0, Smaller = 0;
    for (const auto& Entry : fs::directory_iterator(SAMPLES_DIR)) {
        std::string Ext = Entry.path().extension().string();
        if (Ext == ".wav") continue;
        SCOPED_TRACE(Entry.path().string());
        TPixelGraphic Picture;
        ASSERT_NO_THROW(ReadFromFile(Picture, Entry.path().string()));
        Extensions.insert(Ext);
        if (Picture.Width() > 800 || Picture.Height() > 600) ++Larger;
        if (Picture.Width() <= 800 && Picture.Height() <= 600) ++Smaller;
    }
    for (const char* Ext : {".bmp", ".jpg", ".png", ".pcx", ".tga", ".pbm", ".pgm", ".ppm", ".tif"})
        EXPECT_TRUE(Extensions.count(Ext)) << Ext;
    EXPECT_GE(Larger, 3);
    EXPECT_GE(Smaller, 3);
    EXPECT_TRUE(fs::exists(fs::path(SAMPLES_DIR) / "chime.wav"));
}
