#include "PGraphic.h"

#include <gtest/gtest.h>

TEST(PixelGraphic, RowsArePaddedAndStoredBottomUp) {
    TPixelGraphic G;
    G.SetSize(3, 2, pgbc24);
    EXPECT_EQ(G.BytesPerRow(), 12);
    EXPECT_EQ(G.ImageSize(), 24);
    EXPECT_EQ(G.ScanLine(1), G.Bits());
    EXPECT_EQ(G.ScanLine(0), G.Bits() + 12);
    G.SetPixel(2, 0, RGB(1, 2, 3));
    EXPECT_EQ(G.ScanLine(0)[6], 3); // blue, green, red
    EXPECT_EQ(G.ScanLine(0)[8], 1);
    EXPECT_EQ(G.GetPixel(2, 0), RGB(1, 2, 3));

    G.SetSize(33, 1, pgbc1);
    EXPECT_EQ(G.BytesPerRow(), 8);
    for (int i = 0; i < G.ImageSize(); ++i) EXPECT_EQ(G.Bits()[i], 0);
}

TEST(PixelGraphic, EmptySizes) {
    TPixelGraphic G;
    G.SetSize(0, 0, pgbc8);
    EXPECT_TRUE(G.GetEmpty());
    EXPECT_EQ(G.Bits(), nullptr);
    G.Clear();
    G.SetSize(5, 0, pgbc24);
    EXPECT_TRUE(G.GetEmpty());
}
