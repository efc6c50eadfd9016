#include "app/Logo.h"
#include "app/Preview.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

TEST(Logo, TheCompiledInResourceIsTheBitmapOfTheResourcesFolder) {
    const auto Bytes = LogoResource();
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), ReadBytes(LOGO_BMP));
}

TEST(Logo, DecodesAsA160By120PictureOf256Colors) {
    TPixelGraphic Logo;
    LoadLogo(Logo);
    EXPECT_EQ(Logo.Width(), 160);
    EXPECT_EQ(Logo.Height(), 120);
    EXPECT_EQ(Logo.BitCount(), pgbc8);
    EXPECT_EQ(Logo.PaletteCount(), 256);
}

TEST(Logo, PlaceInThePreviewWindow) {
    struct Case {
        int Width, Height, W, H, X, Y;
    };
    // The buffers are one pixel larger than the window; the logo's corner follows from them.
    for (const Case& C : {Case{152, 112, 153, 113, -4, -4}, Case{160, 120, 161, 121, 0, 0},
                          Case{300, 201, 301, 202, 70, 41}, Case{401, 250, 402, 251, 121, 65},
                          Case{1, 1, 2, 2, -79, -59}}) {
        const TPreviewPlace P = PreviewPlace(C.Width, C.Height, 160, 120);
        EXPECT_EQ(P.width, C.W) << C.Width;
        EXPECT_EQ(P.height, C.H) << C.Height;
        EXPECT_EQ(P.logoLeft, C.X) << C.Width;
        EXPECT_EQ(P.logoTop, C.Y) << C.Height;
    }
}
