#include "PGRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

// Every row length, so that each way a row can end after the wide steps is met; the bytes
// after the row must stay untouched.
TEST(Rows, SwapRedBlueEveryLengthStaysInTheRow) {
    for (size_t Pixels = 0; Pixels <= 101; ++Pixels) {
        std::vector<uint8_t> Src(3 * Pixels), Dest(3 * Pixels + 16, 0xEE);
        for (size_t I = 0; I < Src.size(); ++I) Src[I] = uint8_t(I * 7 + 1);
        SwapRedBlue(Src.data(), Dest.data(), Pixels);
        for (size_t X = 0; X < Pixels; ++X) {
            ASSERT_EQ(Dest[3 * X], Src[3 * X + 2]) << Pixels << " pixels, pixel " << X;
            ASSERT_EQ(Dest[3 * X + 1], Src[3 * X + 1]) << Pixels << " pixels, pixel " << X;
            ASSERT_EQ(Dest[3 * X + 2], Src[3 * X]) << Pixels << " pixels, pixel " << X;
        }
        for (size_t I = 3 * Pixels; I < Dest.size(); ++I) ASSERT_EQ(Dest[I], 0xEE) << Pixels;
        // In place, the same.
        std::vector<uint8_t> Same = Src;
        SwapRedBlue(Same.data(), Same.data(), Pixels);
        ASSERT_TRUE(std::equal(Same.begin(), Same.end(), Dest.begin())) << Pixels << " in place";
    }
}
