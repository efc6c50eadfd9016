// Fitted loads of the readers that write rows: the rows brought down as they arrive give the
// very picture (every byte, gamma, background colour) that decoding the whole picture and then
// reducing it gives, for every format, bit count, row order, cut file and frame.

#include "JPEGPNGEncode.h"
#include "PGReaders.h"
#include "PGRowReduction.h"
#include "PGShow.h"
#include "ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace readertest;

namespace {

TBytes FileBytes(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(In), {});
}

// What a load gives: the picture, or the failure's message.
struct TLoad {
    std::string error;
    TPixelGraphic picture;
};

// The fitted load of before: the reader decodes the whole picture, the pipeline corrects its
// gamma, and the showing steps reduce, turn and convert it.
void LoadWholeThenReduce(const TBytes& Data, const std::string& Extension, int32_t FrameWidth,
                         int32_t FrameHeight, TLoad& Out) {
    try {
        TMemoryStream Stream(Data);
        TFileFormatReader* Reader = FindReader(Stream, Extension);
        ASSERT_NE(Reader, nullptr);
        TPGDecodeContext Context = DecodeContextFor(Stream, 0, WarningAction(pgwaIgnore), Reader);
        TPGPictureMetadata Metadata;
        Context.metadata = &Metadata; // no frame: nothing is reduced while reading
        TPixelGraphic& G = Out.picture;
        G.SetSize(0, 0, pgbc24);
        Reader->Read(Context, G);
        CorrectGamma(G, DefaultGamma);
        ShowPicture(G, Metadata, {true, FrameWidth, FrameHeight});
        G.IdentifyPalette();
    } catch (const std::exception& E) {
        Out.error = E.what();
    }
}

void LoadFitted(const TBytes& Data, const std::string& Extension, int32_t FrameWidth,
                int32_t FrameHeight, TLoad& Out) {
    try {
        TMemoryStream Stream(Data);
        TPGLoadOptions Options = WarningAction(pgwaIgnore);
        Options.show = {true, FrameWidth, FrameHeight};
        ReadFromStream(Out.picture, Stream, Extension, 0, Options);
    } catch (const std::exception& E) {
        Out.error = E.what();
    }
}

// The reader alone, in a load for showing in the frame: it never holds more than the shown
// size (unless it fails).
void ExpectReducedByTheReader(const TBytes& Data, const std::string& Extension, int32_t FrameWidth,
                              int32_t FrameHeight) {
    TMemoryStream Stream(Data);
    TFileFormatReader* Reader = FindReader(Stream, Extension);
    ASSERT_NE(Reader, nullptr);
    TPGDecodeContext Context = DecodeContextFor(Stream, 0, WarningAction(pgwaIgnore), Reader);
    TPGPictureMetadata Metadata;
    Context.metadata = &Metadata;
    Context.frameWidth = FrameWidth;
    Context.frameHeight = FrameHeight;
    TPixelGraphic G;
    try {
        Reader->Read(Context, G);
    } catch (const std::exception&) {
        return;
    }
    // A reader that decoded the whole picture need not note its size.
    const bool Noted = Metadata.fullWidth > 0;
    const TPGSize Shown = ShownStoredSize(Noted ? Metadata.fullWidth : G.Width(),
                                          Noted ? Metadata.fullHeight : G.Height(),
                                          ShownOrientation(Metadata), FrameWidth, FrameHeight);
    EXPECT_EQ(G.Width(), Shown.width);
    EXPECT_EQ(G.Height(), Shown.height);
}

void ExpectSameLoads(const TBytes& Data, const std::string& Extension, int32_t FrameWidth,
                     int32_t FrameHeight, bool ByTheReader = true) {
    SCOPED_TRACE(std::to_string(FrameWidth) + " x " + std::to_string(FrameHeight));
    if (ByTheReader) ExpectReducedByTheReader(Data, Extension, FrameWidth, FrameHeight);
    TLoad Whole, Fitted;
    LoadWholeThenReduce(Data, Extension, FrameWidth, FrameHeight, Whole);
    LoadFitted(Data, Extension, FrameWidth, FrameHeight, Fitted);
    ASSERT_EQ(Fitted.error, Whole.error);
    if (!Whole.error.empty()) return;
    const TPixelGraphic &A = Fitted.picture, &B = Whole.picture;
    ASSERT_EQ(A.Width(), B.Width());
    ASSERT_EQ(A.Height(), B.Height());
    EXPECT_EQ(A.BitCount(), B.BitCount());
    EXPECT_EQ(A.PaletteCount(), B.PaletteCount());
    EXPECT_EQ(A.Gamma(), B.Gamma());
    EXPECT_EQ(A.BackGroundColor(), B.BackGroundColor());
    ASSERT_EQ(A.ImageSize(), B.ImageSize());
    int32_t Differing = 0;
    for (int32_t I = 0; I < A.ImageSize(); ++I) Differing += A.Bits()[I] != B.Bits()[I];
    EXPECT_EQ(Differing, 0) << "bytes differing";
}

// Frames from one pixel up to about the picture's own size, wide and tall ones, and the
// picture's width with a lower height (one side kept at its size where the fit rule allows).
void ExpectSameLoadsInFrames(const TBytes& Data, const std::string& Extension,
                             bool ByTheReader = true) {
    TPGPictureInfo Info;
    TMemoryStream Stream(Data);
    GetStreamInfo(Stream, Extension, 0, Info);
    const int32_t W = std::max(Info.width, 1), H = std::max(Info.height, 1);
    const struct {
        int32_t width, height;
    } Frames[] = {{1, 1}, {3, 2}, {5, 7}, {W / 2 + 1, H}, {W, H / 3 + 1}, {W - 1, H - 1}};
    for (const auto& F : Frames)
        if (F.width > 0 && F.height > 0)
            ExpectSameLoads(Data, Extension, F.width, F.height, ByTheReader);
}

std::string ExtensionOf(const std::string& Name) {
    return Name.substr(Name.find_last_of('.') + 1);
}

// The file whole, and cut at two thirds and at a third of its length.
// ByTheReader false: the reader decodes the whole picture (interlaced PNG).
void ExpectSameLoadsOfFile(const std::string& Name, bool ByTheReader = true) {
    SCOPED_TRACE(Name);
    const TBytes Data = FileBytes(Fixture(Name));
    ASSERT_FALSE(Data.empty());
    for (const size_t Kept : {Data.size(), Data.size() * 2 / 3, Data.size() / 3}) {
        SCOPED_TRACE(Kept);
        ExpectSameLoadsInFrames(TBytes(Data.begin(), Data.begin() + ptrdiff_t(Kept)),
                                ExtensionOf(Name), ByTheReader);
    }
}

} // namespace

TEST(RowReduction, BMPRowsBottomUpTopDownRunLengthAndOS2) {
    for (const char* Name : {"bmp/im-mono1.bmp", "bmp/im-pal4.bmp", "bmp/im-pal8.bmp",
                             "bmp/im-rgb24.bmp", "bmp/im-rle8.bmp", "bmp/nb-os2-pal8.bmp",
                             "bmp/nb-os2-rgb24.bmp", "bmp/nb-pal4.bmp", "bmp/nb-rgb24.bmp"})
        ExpectSameLoadsOfFile(Name);
}

TEST(RowReduction, PNGOfEveryColorTypeAndGamma) {
    for (const char* Name :
         {"png/convert-grey2.png", "png/convert-rgb8.png", "png/convert-rgba-bkgd.png",
          "photos/large.png", "photos/orient-6.png", "photos/adobergb.png"})
        ExpectSameLoadsOfFile(Name);
    ExpectSameLoadsOfFile("png/convert-rgb16-adam7.png", false);
}

TEST(RowReduction, TIFFStripsOfEveryLayout) {
    for (const char* Name :
         {"tiff/bw-whiteiszero-packbits-MM.tif", "tiff/bw-blackiszero-none-II.tif",
          "tiff/grey4-packbits-II.tif", "tiff/grey8-none-MM.tif", "tiff/pal4-none-II.tif",
          "tiff/pal8-packbits-MM.tif", "tiff/rgb24-none-II.tif", "tiff/im-cmyk32-packbits.tif",
          "tiff/im-rgba32.tif", "photos/orient-5.tif", "photos/adobergb.tif"})
        ExpectSameLoadsOfFile(Name);
}

TEST(RowReduction, TargaOfEveryPixelOrder) {
    for (const char* Name :
         {"tga/gray-rle.tga", "tga/gray.tga", "tga/im-rgb-BottomLeft-rle.tga",
          "tga/im-rgb-BottomRight.tga", "tga/im-rgb-TopLeft-rle.tga", "tga/im-rgb-TopRight.tga",
          "tga/im-rgb-alpha-32bit.tga", "tga/rgb125-cmap15.tga", "tga/rgb125-cmap24-rle.tga"})
        ExpectSameLoadsOfFile(Name);
}

TEST(RowReduction, PCXOfEveryLayout) {
    for (const char* Name : {"pcx/bw-1bit.pcx", "pcx/im-rgb-8bit-3planes.pcx",
                             "pcx/im-rgb125-8bit.pcx", "pcx/rgb8-1bit-4planes.pcx"})
        ExpectSameLoadsOfFile(Name);
}

TEST(RowReduction, PortableAnymapsPlainAndRaw) {
    for (const char* Name : {"pxm/bw-plain.pbm", "pxm/bw.pbm", "pxm/gray-plain.pgm", "pxm/gray.pgm",
                             "pxm/gray16-plain.pgm", "pxm/rgb-plain.ppm", "pxm/rgb.ppm"})
        ExpectSameLoadsOfFile(Name);
}

// Generated files: a single row or column (one side not reduced at all), samples scaled from
// a maxval, and PNGs whose rows are palette indices, 2-bit grey or corrected for their gamma.
TEST(RowReduction, OneSideKeptScaledSamplesPalettesAndGamma) {
    auto Pixmap = [](int W, int H, int MaxVal) {
        TBytes P = Text("P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n" +
                        std::to_string(MaxVal) + "\n");
        for (int I = 0; I < 3 * W * H; ++I) P.push_back(uint8_t((I * 37 + I / 7) % (MaxVal + 1)));
        return P;
    };
    for (const auto& [Data, Extension] :
         {std::pair{Pixmap(40, 1, 255), "ppm"}, std::pair{Pixmap(1, 40, 255), "ppm"},
          std::pair{Pixmap(33, 21, 200), "ppm"}})
        for (const auto& [W, H] : {std::pair{10, 10}, std::pair{7, 3}, std::pair{2, 50}})
            ExpectSameLoads(Data, Extension, W, H);

    using testpic::TTestPng;
    auto Indexed = [](int Depth, int W, int H) {
        std::vector<std::vector<uint8_t>> Rows(size_t(H),
                                               std::vector<uint8_t>((W * Depth + 7) / 8));
        for (int Y = 0; Y < H; ++Y)
            for (size_t X = 0; X < Rows[0].size(); ++X) Rows[Y][X] = uint8_t(X * 29 + Y * 83);
        return Rows;
    };
    std::vector<png_color> Palette(256);
    for (int I = 0; I < 256; ++I) Palette[I] = {uint8_t(I * 7), uint8_t(255 - I), uint8_t(I * I)};
    TTestPng Cases[] = {
        {.width = 37,
         .height = 23,
         .bitDepth = 8,
         .colorType = PNG_COLOR_TYPE_PALETTE,
         .rows = Indexed(8, 37, 23),
         .palette = Palette,
         .gamma = 0.45},
        {.width = 30,
         .height = 17,
         .bitDepth = 4,
         .colorType = PNG_COLOR_TYPE_PALETTE,
         .rows = Indexed(4, 30, 17),
         .palette = std::vector<png_color>(Palette.begin(), Palette.begin() + 16)},
        {.width = 31,
         .height = 19,
         .bitDepth = 2,
         .colorType = PNG_COLOR_TYPE_GRAY,
         .rows = Indexed(2, 31, 19)},
        {.width = 29,
         .height = 26,
         .bitDepth = 1,
         .colorType = PNG_COLOR_TYPE_GRAY,
         .rows = Indexed(1, 29, 26),
         .gamma = 1.0},
        {.width = 25,
         .height = 31,
         .bitDepth = 8,
         .colorType = PNG_COLOR_TYPE_RGB,
         .rows = Indexed(24, 25, 31),
         .gamma = 0.45},
        {.width = 25,
         .height = 31,
         .bitDepth = 8,
         .colorType = PNG_COLOR_TYPE_GRAY_ALPHA,
         .rows = Indexed(16, 25, 31)},
        {.width = 27,
         .height = 22,
         .bitDepth = 8,
         .colorType = PNG_COLOR_TYPE_PALETTE,
         .rows = Indexed(8, 27, 22),
         .palette = Palette,
         .paletteAlpha = {0, 128, 255, 7},
         .background = png_color_16{3, 0, 0, 0, 0}},
        {.width = 25,
         .height = 31,
         .bitDepth = 8,
         .colorType = PNG_COLOR_TYPE_GRAY_ALPHA,
         .rows = Indexed(16, 25, 31),
         .background = png_color_16{0, 0, 0, 0, 90}},
    };
    for (const TTestPng& Case : Cases) {
        SCOPED_TRACE(Case.bitDepth * 10 + Case.colorType);
        const TBytes Data = testpic::EncodePNG(Case);
        ExpectSameLoadsInFrames(Data, "png");
        ExpectSameLoadsInFrames(TBytes(Data.begin(), Data.begin() + ptrdiff_t(Data.size() / 2)),
                                "png");
    }
}

// The reduction itself, without a reader: rows handed over in either order, some left out,
// give what the area reduction of the same picture with those rows zero gives.
TEST(RowReduction, RowsInEitherOrderWithGaps) {
    const int32_t W = 23, H = 17;
    TPixelGraphic Full;
    Full.SetSize(W, H, pgbc24);
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < 3 * W; ++X)
            Full.ScanLine(Y)[X] = Y % 5 == 3 ? 0 : uint8_t(X * 11 + Y * 7);
    for (const bool TopDown : {true, false}) {
        SCOPED_TRACE(TopDown);
        TMemoryStream Unused(TBytes{});
        TPGDecodeContext Context(Unused);
        TPGPictureMetadata Metadata;
        Context.metadata = &Metadata;
        Context.frameWidth = 6;
        Context.frameHeight = 6;
        TPixelGraphic Fitted;
        {
            TRowReduction Reduction(Context, Fitted, W, H, pgbc24, TopDown);
            ASSERT_TRUE(Reduction.Active());
            for (int32_t I = 0; I < H; ++I) {
                const int32_t Y = TopDown ? I : H - 1 - I;
                if (Y % 5 == 3) continue;
                std::memcpy(Reduction.Row(), Full.ScanLine(Y), size_t(3 * W));
                Reduction.Put(Y);
            }
        }
        EXPECT_EQ(Metadata.fullWidth, W);
        EXPECT_EQ(Metadata.fullHeight, H);
        TPixelGraphic Reduced;
        Reduced.Assign(&Full);
        ReducePicture(Reduced, 6, 4);
        ASSERT_EQ(Fitted.Width(), 6);
        ASSERT_EQ(Fitted.Height(), 4);
        EXPECT_EQ(std::memcmp(Fitted.Bits(), Reduced.Bits(), size_t(Reduced.ImageSize())), 0);
    }
}

// A palette file whose transparency goes onto its bKGD colour: the background noted before the
// picture took its palette format is a colour, and the fitted load keeps it as one.
TEST(RowReduction, APaletteFileWithABackgroundColorLoadsFitted) {
    testpic::TTestPng Case{
        .width = 40, .height = 30, .bitDepth = 8, .colorType = PNG_COLOR_TYPE_PALETTE};
    Case.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 190, 180}};
    Case.paletteAlpha = {0, 128};
    Case.background = png_color_16{3, 0, 0, 0, 0};
    for (int Y = 0; Y < Case.height; ++Y) {
        Case.rows.emplace_back();
        for (int X = 0; X < Case.width; ++X) Case.rows.back().push_back(uint8_t((X + Y) % 4));
    }
    TLoad Fitted;
    LoadFitted(testpic::EncodePNG(Case), "png", 10, 10, Fitted);
    EXPECT_EQ(Fitted.error, "");
    EXPECT_EQ(Fitted.picture.Width(), 10);
    EXPECT_EQ(Fitted.picture.BackGroundColor(), RGB(200, 190, 180));
}
