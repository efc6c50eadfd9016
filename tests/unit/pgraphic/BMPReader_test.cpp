#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void Put16(std::vector<uint8_t>& B, uint32_t V) {
    B.push_back(uint8_t(V)), B.push_back(uint8_t(V >> 8));
}
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    Put16(B, V & 0xFFFF), Put16(B, V >> 16);
}

// A Windows bitmap: file header, 40-byte header, then Tail (colour table, masks, pixels).
std::vector<uint8_t> Bitmap(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression,
                            uint32_t ClrUsed, const std::vector<uint8_t>& Tail,
                            uint32_t SizeImage = 0, uint32_t HeaderSize = 40) {
    std::vector<uint8_t> B = {'B', 'M'};
    Put32(B, 0), Put32(B, 0), Put32(B, 0);
    Put32(B, HeaderSize), Put32(B, uint32_t(W)), Put32(B, uint32_t(H));
    Put16(B, 1), Put16(B, Bits), Put32(B, Compression), Put32(B, SizeImage);
    Put32(B, 0), Put32(B, 0), Put32(B, ClrUsed), Put32(B, 0);
    B.insert(B.end(), Tail.begin(), Tail.end());
    return B;
}

} // namespace

TEST(BMPReader, TwentyFourBitRowsGoStraightIntoTheBuffer) {
    // 2 x 2: rows of 6 pixel bytes and 2 padding bytes, bottom row first.
    auto File = Bitmap(2, 2, 24, 0, 0,
                       {1, 2, 3, 4, 5, 6, 0, 0, //
                        7, 8, 9, 10, 11, 12, 0, 0});
    TMemoryStream S(File);
    TPixelGraphic G;
    G.LoadFromStream(S);
    EXPECT_EQ(G.Width(), 2);
    EXPECT_EQ(G.Height(), 2);
    EXPECT_EQ(G.BitCount(), pgbc24);
    EXPECT_EQ(G.PaletteIdent(), pTrueColor);
    EXPECT_EQ(G.GetPixel(0, 1), RGB(3, 2, 1));
    EXPECT_EQ(G.GetPixel(1, 0), RGB(12, 11, 10));
}
