#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

// Every picture the saver's first run shows loads, every readable format is there, and some
// are larger than an 800 x 600 screen while some are smaller.
TEST(Samples, EveryPictureLoadsAndEveryFormatIsThere) {
    std::set<std::string> extensions;
    int larger = 0, smaller = 0;
    for (const auto& entry : fs::directory_iterator(SAMPLES_DIR)) {
        std::string ext = entry.path().extension().string();
        if (ext == ".wav") continue;
        SCOPED_TRACE(entry.path().string());
        TPixelGraphic picture;
        ASSERT_NO_THROW(ReadFromFile(picture, entry.path().string()));
        extensions.insert(ext);
        if (picture.Width() > 800 || picture.Height() > 600) ++larger;
        if (picture.Width() <= 800 && picture.Height() <= 600) ++smaller;
    }
    for (const char* ext : {".bmp", ".jpg", ".png", ".pcx", ".tga", ".pbm", ".pgm", ".ppm", ".tif"})
        EXPECT_TRUE(extensions.count(ext)) << ext;
    EXPECT_GE(larger, 3);
    EXPECT_GE(smaller, 3);
    EXPECT_TRUE(fs::exists(fs::path(SAMPLES_DIR) / "chime.wav"));
}
