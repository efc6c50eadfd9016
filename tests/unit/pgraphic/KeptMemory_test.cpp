// Pictures loaded into memory that another picture had before hold exactly what they hold when
// loaded into fresh memory: the bytes a reader does not write (row padding, the rows a cut file
// lacks) are zero either way.
#include "JPEGPNGEncode.h"
#include "PGPixelMemory.h"
#include "PGReaders.h"
#include "PGStream.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace testpic;
using TBytes = std::vector<uint8_t>;

// N bytes of V, low byte first; bytes beyond V's four are zero.
void Put(TBytes& B, uint32_t V, int N) {
    for (int I = 0; I < N; ++I) B.push_back(I < 4 ? uint8_t(V >> (8 * I)) : 0);
}

// Samples of a picture Width x Height, three per pixel, rows top first.
TBytes Samples(int W, int H) {
    return Pattern(W, H, 3);
}

TBytes Bitmap(int W, int H, bool TopDown, uint8_t Fill = 0) {
    TBytes B = {'B', 'M'};
    Put(B, 0, 8), Put(B, 54, 4), Put(B, 40, 4), Put(B, uint32_t(W), 4);
    Put(B, uint32_t(TopDown ? -H : H), 4), Put(B, 1, 2), Put(B, 24, 2), Put(B, 0, 4 * 6);
    const TBytes S = Samples(W, H);
    const size_t Row = (size_t(W) * 3 + 3) / 4 * 4;
    for (int R = 0; R < H; ++R) {
        const int Y = TopDown ? R : H - 1 - R;
        for (size_t I = 0; I < Row; ++I)
            B.push_back(Fill ? Fill : I < size_t(W) * 3 ? S[size_t(Y) * W * 3 + I] : 0);
    }
    return B;
}

TBytes Targa(int W, int H, bool TopDown) {
    TBytes B = {0, 0, 2};
    Put(B, 0, 9), Put(B, uint32_t(W), 2), Put(B, uint32_t(H), 2);
    B.push_back(24), B.push_back(TopDown ? 0x20 : 0);
    const TBytes S = Samples(W, H);
    for (int R = 0; R < H; ++R) {
        const int Y = TopDown ? R : H - 1 - R;
        B.insert(B.end(), S.begin() + ptrdiff_t(size_t(Y) * W * 3),
                 S.begin() + ptrdiff_t(size_t(Y + 1) * W * 3));
    }
    return B;
}

TBytes PixelMap(int W, int H) {
    const std::string Head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    TBytes B(Head.begin(), Head.end());
    const TBytes S = Samples(W, H);
    B.insert(B.end(), S.begin(), S.end());
    return B;
}

TBytes Png(int W, int H) {
    TTestPng P;
    P.width = W, P.height = H;
    const TBytes S = Samples(W, H);
    for (int Y = 0; Y < H; ++Y)
        P.rows.emplace_back(S.begin() + ptrdiff_t(size_t(Y) * W * 3),
                            S.begin() + ptrdiff_t(size_t(Y + 1) * W * 3));
    return EncodePNG(P);
}

TBytes Jpeg(int W, int H) {
    TTestJpeg J;
    J.width = W, J.height = H;
    return EncodeJPEG(J);
}

struct TLoad {
    TBytes bits;
    std::string failure;
};

TLoad Load(const TBytes& File, const std::string& Ext, const uint8_t** At = nullptr) {
    TPixelGraphic G;
    TLoad L;
    TMemoryStream S(File);
    try {
        ReadFromStream(G, S, Ext);
    } catch (const std::exception& E) {
        L.failure = E.what();
    }
    if (G.Bits()) L.bits.assign(G.Bits(), G.Bits() + G.ImageSize());
    if (At) *At = G.Bits();
    return L;
}

} // namespace

TEST(KeptMemory, ReadersLeaveNoOldBytes) {
    // Over 2 MB of pixels, so that the memory comes from the kept mappings; widths with and
    // without row padding.
    for (const int W : {1000, 1001}) {
        const int H = 800;
        const struct {
            const char* name;
            TBytes file;
            size_t header;
            const char* ext;
        } Cases[] = {
            {"bitmap", Bitmap(W, H, false), 54, "bmp"},
            {"top-down bitmap", Bitmap(W, H, true), 54, "bmp"},
            {"targa", Targa(W, H, false), 18, "tga"},
            {"top-down targa", Targa(W, H, true), 18, "tga"},
            {"pixel map", PixelMap(W, H), 0, "ppm"},
            {"png", Png(W, H), 0, "png"},
            {"jpeg", Jpeg(W, H), 0, "jpg"},
        };
        const TBytes Dirt = Bitmap(W, H, false, 0xAB);
        for (const auto& C : Cases) {
            // Whole, and cut a little past the middle of a row (the JPEG reader warns about a
            // cut file instead of failing; it is read whole only).
            for (const bool Cut : {false, true}) {
                if (Cut && std::string(C.ext) == "jpg") continue;
                const std::string What =
                    std::string(C.name) + " " + std::to_string(W) + (Cut ? " cut" : "");
                const TBytes File =
                    Cut ? TBytes(C.file.begin(),
                                 C.file.begin() + ptrdiff_t(std::max<size_t>(C.header, 60) +
                                                            C.file.size() * 2 / 5 + 7))
                        : C.file;
                ReleaseKeptPixelMemory();
                const TLoad Fresh = Load(File, C.ext);
                const uint8_t* Old = nullptr;
                const TLoad Dirty = Load(Dirt, "bmp", &Old);
                ASSERT_TRUE(Dirty.failure.empty()) << Dirty.failure;
                const uint8_t* Again = nullptr;
                const TLoad Kept = Load(File, C.ext, &Again);
                if (Again != Old) GTEST_SKIP() << "no pixel memory is kept in this build";
                EXPECT_EQ(Kept.failure, Fresh.failure) << What;
                EXPECT_TRUE(Kept.bits == Fresh.bits) << What;
                EXPECT_FALSE(Fresh.bits.empty()) << What;
            }
        }
    }
}
