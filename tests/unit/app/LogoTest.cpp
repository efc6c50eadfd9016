/*
 * Checks that the built-in logo matches its source file, decodes as expected and is centred in the
 * preview.
 */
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
    struct TCase {
        int width, height, w, h, x, y;
    };
    // The buffers are one pixel larger than the window; the logo's corner follows from them.
    for (const TCase& C : {TCase{152, 112, 153, 113, -4, -4}, TCase{160, 120, 161, 121, 0, 0},
                           TCase{300, 201, 301, 202, 70, 41}, TCase{401, 250, 402, 251, 121, 65},
                           TCase{1, 1, 2, 2, -79, -59}}) {
        // For a window of 300 by 201 the buffer is 301 by 202, so the logo starts at (301 - 160) /
        // 2 = 70 and (202 - 120) / 2 = 41. Halves round down for negative values too: (153 - 160)
        // / 2 is -3.5 and gives -4.
        const TPreviewPlace P = PreviewPlace(C.width, C.height, 160, 120);
        EXPECT_EQ(P.width, C.w) << C.width;
        EXPECT_EQ(P.height, C.h) << C.height;
        EXPECT_EQ(P.logoLeft, C.x) << C.width;
        EXPECT_EQ(P.logoTop, C.y) << C.height;
    }
}
