/*
 * Exercises the bitmap reader on files built in memory and on fixtures from other tools. Small
 * builders put together headers, colour tables and pixel data; Load sends the bytes through
 * ReadFromStream, and Colors or Values read the picture back, top row first. Most inputs store the
 * bottom row first, so the expected rows appear in the opposite order to the bytes. Further tests
 * cover refused and truncated files, run-length data, progress, change events and header
 * information.
 */
#include "PGReaders.h"
#include "PGraphic.h"
#include "readers/BMP.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// Low byte first, as bitmap files store numbers: 0x7FFF becomes FF 7F. Bits above the sixteenth
// are dropped.
void Put16(TBytes& B, uint32_t V) {
    B.push_back(uint8_t(V)), B.push_back(uint8_t(V >> 8));
}
void Put32(TBytes& B, uint32_t V) {
    Put16(B, V & 0xFFFF), Put16(B, V >> 16);
}

// A is taken by value, so a chain of additions grows a copy and leaves the named operands alone.
TBytes operator+(TBytes A, const TBytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Fourteen bytes: the signature, file size, reserved fields and pixel offset. The size stays 0
// here, so these files load only as long as the reader does not rely on it. The offset begins at
// byte 10.
TBytes FileHeader(uint32_t OffBits = 0) {
    TBytes B = {'B', 'M'};
    Put32(B, 0), Put32(B, 0), Put32(B, OffBits);
    return B;
}

// A Windows bitmap: file header, 40-byte information header, then Tail (colour table, masks,
// pixels).
TBytes Windows(int32_t W, int32_t H, uint16_t Bits, uint32_t Compression, uint32_t ClrUsed,
               const TBytes& Tail, uint32_t SizeImage = 0, uint32_t HeaderSize = 40,
               uint16_t Planes = 1) {
    // HeaderSize changes only the number written; 40 bytes of header follow whatever it says, so a
    // test of a larger header must supply the rest in Tail. A negative H is stored in two's
    // complement and marks a top-down file.
    TBytes B = FileHeader();
    Put32(B, HeaderSize), Put32(B, uint32_t(W)), Put32(B, uint32_t(H));
    Put16(B, Planes), Put16(B, Bits), Put32(B, Compression), Put32(B, SizeImage);
    Put32(B, 0), Put32(B, 0), Put32(B, ClrUsed), Put32(B, 0);
    return B + Tail;
}

// An OS/2 bitmap with the 12-byte core header.
TBytes OS2(uint16_t W, uint16_t H, uint16_t Bits, const TBytes& Tail, uint16_t Planes = 1) {
    // Width and height have 16 unsigned bits here, so this form cannot express a top-down picture.
    // Colour tables passed in Tail use three bytes per entry, not four.
    TBytes B = FileHeader();
    Put32(B, 12), Put16(B, W), Put16(B, H), Put16(B, Planes), Put16(B, Bits);
    return B + Tail;
}

// Adds no row padding; the caller appends a spare word when a row has an odd number of 16-bit
// pixels.
TBytes Words16(std::initializer_list<uint32_t> V) {
    TBytes B;
    for (uint32_t v : V) Put16(B, v);
    return B;
}
TBytes Words32(std::initializer_list<uint32_t> V) {
    TBytes B;
    for (uint32_t v : V) Put32(B, v);
    return B;
}

// Colour table entries of 4 bytes from colours.
TBytes Quads(std::initializer_list<TColor> Colors) {
    // The file order is blue, green, red and a zero byte, so RGB(1, 2, 3) becomes 3, 2, 1, 0.
    TBytes B;
    for (TColor C : Colors) B.insert(B.end(), {GetBValue(C), GetGValue(C), GetRValue(C), 0});
    return B;
}

// Steps of 17 spread 16 greys evenly from 0 to 255; entry 3 is 51.
TBytes Gray16Quads() {
    TBytes B;
    for (int i = 0; i < 16; ++i)
        B.insert(B.end(), {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17), 0});
    return B;
}

void Load(TPixelGraphic& G, const TBytes& File) {
    TMemoryStream S(File);
    ReadFromStream(G, S);
}

// Gives the exception's message, or "(loaded)" when nothing was thrown; in that case Class keeps
// its old content. The picture is local, so callers' pictures and their events are not touched.
std::string LoadError(const TBytes& File, std::string* Class = nullptr) {
    TPixelGraphic G;
    try {
        Load(G, File);
    } catch (const Exception& E) {
        if (Class) *Class = E.ClassName();
        return E.what();
    }
    return "(loaded)";
}

// Picture rows as colours, top row first.
std::vector<std::vector<TColor>> Colors(const TPixelGraphic& G) {
    std::vector<std::vector<TColor>> R(size_t(G.Height()));
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x) R[size_t(y)].push_back(G.GetPixelColor(x, y));
    return R;
}

// Raw pixel values, which are palette indices up to 8 bits. The run-length test needs them because
// its colour tables are all black and colours could not tell its pixels apart.
std::vector<std::vector<uint32_t>> Values(const TPixelGraphic& G) {
    std::vector<std::vector<uint32_t>> R(size_t(G.Height()));
    for (int y = 0; y < G.Height(); ++y)
        for (int x = 0; x < G.Width(); ++x) R[size_t(y)].push_back(G.GetPixel(x, y));
    return R;
}

TBytes Cut(TBytes B, size_t N) {
    B.resize(N);
    return B;
}

const TColor White = RGB(255, 255, 255);

} // namespace

TEST(BMPReader, Formats) {
    struct TCase {
        const char* name;
        TBytes file;
        TPGBitCount bitCount;
        std::vector<std::vector<TColor>> top; // colours, top row first
    };
    // Rows are padded to four bytes. In the first case 0x20 is binary 00100000, so the third pixel
    // of the bottom row takes entry 1, and 0xC0 sets the first two of the top row. Sources of 16
    // and 32 bits arrive as 24-bit pictures. A 5-bit channel is not simply shifted: 1 becomes 16,
    // 30 becomes 248 and 31 becomes 255, while a 6-bit 1 becomes 8. The full OS/2 table holds 15 +
    // 3 + 750 = 768 bytes, which puts the one coloured entry at index 5.
    const TCase Cases[] = {
        {"1 bit, bits from the left",
         Windows(3, 2, 1, 0, 0,
                 Quads({RGB(1, 2, 3), RGB(200, 100, 50)}) + TBytes{0x20, 0, 0, 0, 0xC0, 0, 0, 0}),
         pgbc1,
         {{RGB(200, 100, 50), RGB(200, 100, 50), RGB(1, 2, 3)},
          {RGB(1, 2, 3), RGB(1, 2, 3), RGB(200, 100, 50)}}},
        {"4 bit, high nibble first",
         Windows(3, 1, 4, 0, 0, Gray16Quads() + TBytes{0x1F, 0x20, 0, 0}),
         pgbc4,
         {{RGB(17, 17, 17), White, RGB(34, 34, 34)}}},
        {"8 bit, biClrUsed 2 below capacity",
         Windows(2, 1, 8, 0, 2, Quads({RGB(9, 9, 9), RGB(1, 2, 3)}) + TBytes{1, 0, 0, 0}),
         pgbc8,
         {{RGB(1, 2, 3), RGB(9, 9, 9)}}},
        {"24 bit, 2 x 2 with row padding",
         Windows(2, 2, 24, 0, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}),
         pgbc24,
         {{RGB(9, 8, 7), RGB(12, 11, 10)}, {RGB(3, 2, 1), RGB(6, 5, 4)}}},
        {"24 bit top-down",
         Windows(1, -2, 24, 0, 0, {1, 2, 3, 0, 4, 5, 6, 0}),
         pgbc24,
         {{RGB(3, 2, 1)}, {RGB(6, 5, 4)}}},
        {"24 bit, colour entries skipped",
         Windows(1, 1, 24, 0, 1, TBytes{9, 9, 9, 9} + TBytes{1, 2, 3, 0}),
         pgbc24,
         {{RGB(3, 2, 1)}}},
        {"16 bit 5-5-5",
         Windows(3, 1, 16, 0, 0, Words16({0x7FFF, 0x0000, 0x0421, 0})),
         pgbc24,
         {{White, 0, RGB(16, 16, 16)}}},
        {"16 bit 5-5-5 single channels",
         Windows(3, 1, 16, 0, 0, Words16({0x7C00, 0x0020, 0x001E, 0})),
         pgbc24,
         {{RGB(255, 0, 0), RGB(0, 16, 0), RGB(0, 0, 248)}}},
        {"16 bit 5-6-5 masks",
         Windows(2, 1, 16, 3, 0, Words32({0xF800, 0x07E0, 0x001F}) + Words16({0x07E0, 0x0020})),
         pgbc24,
         {{RGB(0, 255, 0), RGB(0, 8, 0)}}},
        {"32 bit, fourth byte ignored",
         Windows(2, 1, 32, 0, 0, {1, 2, 3, 99, 4, 5, 6, 0}),
         pgbc24,
         {{RGB(3, 2, 1), RGB(6, 5, 4)}}},
        {"32 bit masks, wide mask keeps its low bits",
         Windows(1, 1, 32, 3, 0,
                 Words32({0x000000FF, 0x0000FF00, 0x00FF0000}) + TBytes{1, 2, 3, 0}),
         pgbc24,
         {{RGB(1, 2, 3)}}},
        {"OS/2 1 bit",
         OS2(2, 1, 1, TBytes{0, 0, 0, 255, 255, 255} + TBytes{0x40, 0, 0, 0}),
         pgbc1,
         {{0, White}}},
        {"OS/2 8 bit, full table",
         OS2(1, 1, 8, TBytes(3 * 5, 0) + TBytes{7, 8, 9} + TBytes(3 * 250, 0) + TBytes{5, 0, 0, 0}),
         pgbc8,
         {{RGB(9, 8, 7)}}},
        {"OS/2 24 bit",
         OS2(1, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0}),
         pgbc24,
         {{RGB(6, 5, 4)}, {RGB(3, 2, 1)}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.name);
        TPixelGraphic G;
        Load(G, C.file);
        EXPECT_EQ(G.BitCount(), C.bitCount);
        EXPECT_EQ(Colors(G), C.top);
    }
}

TEST(BMPReader, PaletteSizes) {
    // biClrUsed 16 on an 8-bit file: 16 entries from 64 bytes, pixels right after them.
    TPixelGraphic G;
    // Pixel value 3 selects grey 3 * 17 = 51. A reader that expected 256 entries would swallow the
    // pixel as part of the table.
    Load(G, Windows(1, 1, 8, 0, 16, Gray16Quads() + TBytes{3, 0, 0, 0}));
    EXPECT_EQ(G.PaletteCount(), 16);
    EXPECT_EQ(G.PaletteIdent(), pGray16);
    EXPECT_EQ(G.GetPixelColor(0, 0), RGB(51, 51, 51));

    // biClrUsed above the capacity: the extra entries are skipped.
    Load(G, Windows(1, 1, 1, 0, 5, Quads({0, White, 1, 2, 3}) + TBytes{0x80, 0, 0, 0}));
    EXPECT_EQ(G.PaletteCount(), 2);
    EXPECT_EQ(G.PaletteIdent(), pBlackWhite);
    EXPECT_EQ(G.GetPixel(0, 0), 1u);

    // bfOffBits pointing past a gap is ignored: the pixels follow the colour table.
    TBytes File = Windows(1, 1, 8, 0, 1, Quads({RGB(5, 6, 7)}) + TBytes{0, 0, 0, 0, 1, 1, 1, 1});
    // Byte 10 is the low byte of bfOffBits. The pixels start at 14 + 40 + 4 = 58, and 100 lies
    // beyond the end of this 66-byte file, so following it would find no data.
    File[10] = 100;
    Load(G, File);
    EXPECT_EQ(G.GetPixelColor(0, 0), RGB(5, 6, 7));
}

// A zero width or height is no error: the load succeeds and leaves an empty picture. The 1024
// bytes are a full table of 256 four-byte entries.
TEST(BMPReader, EmptyPicturesLoad) {
    TPixelGraphic G;
    Load(G, Windows(0, 5, 24, 0, 0, {}));
    EXPECT_TRUE(G.Empty());
    Load(G, Windows(4, 0, 8, 0, 0, TBytes(1024, 0)));
    EXPECT_TRUE(G.Empty());
}

TEST(BMPReader, Refused) {
    struct TCase {
        TBytes file;
        const char* className;
        const char* message;
    };
    // The tails of the 108 and 124 cases make those headers complete, so their size is refused,
    // not missing data. Compression must suit the depth: 1 is run-length for 8 bits, 2 for 4 bits,
    // and 3 means channel masks, which 24-bit files cannot have. Run-length data cannot be
    // top-down either. The cut at 24 bytes falls inside the height field, after 14 + 4 + 4 + 2
    // bytes.
    const TCase Cases[] = {
        {Windows(1, 1, 24, 0, 0, TBytes(80, 0), 0, 108), "EPGBMPFileFormatReader",
         "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"},
        {Windows(1, 1, 24, 0, 0, TBytes(100, 0), 0, 124), "EPGBMPFileFormatReader",
         "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"},
        {Windows(1, 1, 24, 0, 0, {}, 0, 40, 2), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biPlanes invalid"},
        {Windows(1, 1, 2, 0, 0, {}), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biBitCount invalid"},
        {Windows(1, 1, 4, 1, 0, {}), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biCompression invalid"},
        {Windows(1, 1, 24, 3, 0, {}), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biCompression invalid"},
        {Windows(1, -1, 8, 1, 0, {}), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biCompression invalid"},
        {Windows(1, 1, 8, 4, 0, {}), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biCompression invalid"},
        {OS2(1, 1, 24, {}, 0), "EPGBMPFileFormatReader", "BMP: BitmapCoreHeader.bcPlanes invalid"},
        {OS2(1, 1, 16, {}), "EPGBMPFileFormatReader", "BMP: BitmapCoreHeader.bcBitCount invalid"},
        {Windows(-1, 1, 24, 0, 0, {}), "EPGInvalidSize", "Negative width"},
        // The header is cut: what is missing reads as zero, so biPlanes is 0.
        {Cut(Windows(1, 1, 24, 0, 0, {}), 24), "EPGBMPFileFormatReader",
         "BMP: BitmapInfoHeader.biPlanes invalid"},
        {TBytes{'B', 'M', 0, 0}, "EPGBMPFileFormatReader",
         "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"},
        {TBytes{'X', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "EPGUnknownFileFormat", "Unknown file format"},
    };
    for (const TCase& C : Cases) {
        std::string Class;
        EXPECT_EQ(LoadError(C.file, &Class), C.message);
        // The class is compared as well as the text because callers may catch by type: a negative
        // width is an EPGInvalidSize, not a bitmap format error.
        EXPECT_EQ(Class, C.className) << C.message;
    }

    TPixelGraphic G;
    TMemoryStream S(Windows(1, 1, 24, 0, 0, TBytes(4, 0)));
    // The reader is called directly to ask for picture index 1; a bitmap holds one picture, so
    // only index 0 is valid.
    TBMPFileFormatReader R;
    try {
        ReadPicture(R, S, G, 1);
        FAIL();
    } catch (const EPGBMPFileFormatReader& E) {
        EXPECT_STREQ(E.what(), "BMP: Index invalid");
    }
}

// The first picture would need 65535 rows of 196608 bytes, nearly 13 GB. INT32_MIN has no positive
// 32-bit counterpart, so the row count must not be obtained by plain negation. The time limit
// catches a reader that starts to allocate or fill such a picture before it refuses.
TEST(BMPReader, HugeSizesFailBeforeAllocation) {
    const auto Start = std::chrono::steady_clock::now();
    std::string Class;
    EXPECT_EQ(LoadError(Windows(65535, 65535, 24, 0, 0, TBytes(64, 0)), &Class),
              "CreateDIBSection failed");
    EXPECT_EQ(Class, "EPixelGraphic");
    EXPECT_EQ(LoadError(Windows(16, INT32_MIN, 24, 0, 0, TBytes(64, 0)), &Class),
              "CreateDIBSection failed");
    EXPECT_EQ(LoadError(Windows(INT32_MAX, 1, 32, 0, 0, TBytes(64, 0)), &Class),
              "CreateDIBSection failed");
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
}

TEST(BMPReader, TruncatedDataStaysZero) {
    // One picture is reused throughout, so pixels left over from an earlier load would show up
    // where black is expected.
    TPixelGraphic G;
    // Two 24-bit rows announced, one and a half stored.
    Load(G, Windows(2, 2, 24, 0, 0, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9}));
    EXPECT_EQ(Colors(G),
              (std::vector<std::vector<TColor>>{{RGB(9, 8, 7), 0}, {RGB(3, 2, 1), RGB(6, 5, 4)}}));
    // 16-bit rows cut in the middle of a row.
    Load(G, Windows(2, 2, 16, 0, 0, Words16({0x7FFF, 0x7FFF, 0x7FFF})));
    EXPECT_EQ(Colors(G), (std::vector<std::vector<TColor>>{{White, 0}, {White, White}}));
    // Top-down files cut short: the rows stored are the top rows, whatever the row format.
    {
        const TColor C1 = RGB(3, 2, 1), C2 = RGB(6, 5, 4);
        const std::vector<std::vector<TColor>> TopTwo = {{C1}, {C2}, {0}, {0}, {0}};
        // The last padding byte is absent too, yet the second row counts because its one pixel is
        // complete.
        Load(G, Windows(1, -5, 24, 0, 0, {1, 2, 3, 0, 4, 5, 6}));
        EXPECT_EQ(Colors(G), TopTwo) << "24 bit";
        Load(G, Windows(1, -5, 32, 0, 0, {1, 2, 3, 0, 4, 5, 6, 0}));
        EXPECT_EQ(Colors(G), TopTwo) << "32 bit";
        // All five rows stored: the middle row stays where it is.
        Load(G, Windows(1, -5, 24, 0, 0,
                        {1, 2, 3, 0, 1, 2, 3, 0, 4, 5, 6, 0, 4, 5, 6, 0, 1, 2, 3, 0}));
        EXPECT_EQ(Colors(G), (std::vector<std::vector<TColor>>{{C1}, {C1}, {C2}, {C2}, {C1}}));
    }
    // Rows wider than the conversion buffer (16384 pixels), with padding, cut in the middle
    // of the second row's second piece: every pixel stored is read, the rest is black.
    {
        const int32_t W = 20001; // odd: two bytes of padding
        TBytes Data;
        // A row is 20001 pixels plus one padding word, so the first W words are white and
        // everything from the padding on is blue. Of the second row 17000 pixels exist, which ends
        // 616 pixels into the piece that starts at 16384.
        for (int32_t I = 0; I < W + 1 + 17000; ++I) Put16(Data, I < W ? 0x7FFF : 0x001F);
        Load(G, Windows(W, 3, 16, 0, 0, Data));
        const TColor Blue = RGB(0, 0, 255);
        for (const int32_t X : {0, 16383, 16384, W - 1})
            EXPECT_EQ(G.GetPixelColor(X, 2), White) << X; // the bottom row, stored first
        // The first blue word is the first row's padding; 17000 pixels of the second row
        // are stored.
        for (const int32_t X : {0, 16383, 16384, 16999})
            EXPECT_EQ(G.GetPixelColor(X, 1), Blue) << X;
        // This pixel would turn blue if the padding word were read as the second row's first
        // pixel, since that shifts the row by one.
        EXPECT_EQ(G.GetPixelColor(17000, 1), 0u);
        EXPECT_EQ(G.GetPixelColor(W - 1, 1), 0u);
        EXPECT_EQ(G.GetPixelColor(0, 0), 0u);
    }
    // The colour table is cut: what is missing is black, and no pixel is read.
    Load(G, Windows(1, 1, 8, 0, 0, Quads({RGB(1, 2, 3)})));
    // The table keeps its full 256 entries although the file holds only the first.
    EXPECT_EQ(G.PaletteCount(), 256);
    EXPECT_EQ(G.GetPaletteEntry(1), 0u);
    EXPECT_EQ(G.GetPixel(0, 0), 0u);
}

TEST(BMPReader, RunLengthEncoding) {
    struct TCase {
        const char* name;
        int32_t w, h;
        uint16_t bits;
        TBytes data;
        std::vector<std::vector<uint32_t>> top; // pixel values, top row first
        uint32_t sizeImage = 0;                 // 0: the data's length
    };
    // A pair is a count and a value; a count of 0 introduces a command: 0 ends the line, 1 ends
    // the bitmap, 2 moves right and up by the next two bytes, and 3 or more copies that many
    // literal pixels, padded to an even byte count. In "delta", 0 2 1 1 moves one pixel right and
    // one row up, so the 4 lands in the middle of the top row. RLE4 runs alternate the two
    // nibbles: 4 and 0x12 give 1, 2, 1, 2. Overlong runs are dropped and never wrap into the next
    // row.
    const TCase Cases[] = {
        {"encoded run, end of bitmap", 4, 2, 8, {3, 7, 0, 0, 0, 1}, {{0, 0, 0, 0}, {7, 7, 7, 0}}},
        {"absolute run of 3 is padded", 4, 1, 8, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, {{1, 2, 3, 9}}},
        {"end of line", 2, 2, 8, {1, 5, 0, 0, 2, 6, 0, 1}, {{6, 6}, {5, 0}}},
        {"delta", 3, 2, 8, {0, 2, 1, 1, 1, 4, 0, 1}, {{0, 4, 0}, {0, 0, 0}}},
        {"delta at the end stops", 3, 1, 8, {1, 4, 0, 2, 1}, {{4, 0, 0}}},
        {"runs past the right edge are dropped", 2, 2, 8, {255, 3, 0, 0, 3, 4}, {{4, 4}, {3, 3}}},
        {"rows above the top are dropped", 1, 1, 8, {0, 0, 0, 0, 5, 9, 0, 1}, {{0}}},
        {"absolute run cut by the end of the data", 4, 1, 8, {0, 6, 1, 2}, {{1, 2, 0, 0}}},
        {"data shorter than biSizeImage", 2, 1, 8, {2, 8}, {{8, 8}}, 5000},
        {"RLE4 encoded run", 5, 1, 4, {4, 0x12, 0, 1}, {{1, 2, 1, 2, 0}}},
        {"RLE4 absolute run of 5",
         8,
         1,
         4,
         {0, 5, 0x12, 0x34, 0x50, 0, 2, 0xAB},
         {{1, 2, 3, 4, 5, 10, 11, 0}}},
        {"RLE4 past the right edge", 2, 1, 4, {5, 0x12, 0, 1}, {{1, 2}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.name);
        // biClrUsed is 0, so the table must have its full size, 256 or 16 entries; a shorter one
        // would make the reader take run data for colours.
        TBytes Table = C.bits == 8 ? TBytes(256 * 4, 0) : TBytes(16 * 4, 0);
        TPixelGraphic G;
        Load(G, Windows(C.w, C.h, C.bits, C.bits == 8 ? 1 : 2, 0, Table + C.data,
                        C.sizeImage ? C.sizeImage : uint32_t(C.data.size())));
        EXPECT_EQ(Values(G), C.top);
    }
}

TEST(BMPReader, ProgressEventsAndAbort) {
    // Sixteen bits: one progress step per row with Step = row number, Max = height; the
    // bitmap reader reports with the picture as notifier.
    TBytes Rows;
    // Each row is one white pixel and a padding word.
    for (int i = 0; i < 4; ++i) Rows = Rows + Words16({0x7FFF, 0});
    TMemoryStream S(Windows(1, 4, 16, 0, 0, Rows));
    TPixelGraphic G;
    std::vector<std::string> Events;
    // This local hides the Load helper, so the test calls ReadFromStream itself, which also lets
    // it pass the handlers.
    TPGLoadOptions Load;
    Load.progress.start = [&](TNotifier* Notifier) {
        EXPECT_EQ(Notifier, &G);
        Events.push_back("start");
    };
    Load.progress.end = [&](TNotifier* Notifier) {
        EXPECT_EQ(Notifier, &G);
        Events.push_back("end");
    };
    Load.progress.step = [&](TNotifier*, int32_t Step, int32_t Max, bool& Abort) {
        Events.push_back(std::to_string(Step) + "/" + std::to_string(Max));
        // Step 0 lets the load go on and step 1 stops it. Row 1 is already stored when its step is
        // reported, so two rows survive.
        Abort = Step == 1;
    };
    ReadFromStream(G, S, "", 0, Load);
    EXPECT_EQ(Events, (std::vector<std::string>{"start", "0/4", "1/4", "end"}));
    // Aborted quietly: file rows 0 and 1 are the bottom rows.
    EXPECT_EQ(Colors(G), (std::vector<std::vector<TColor>>{{0}, {0}, {White}, {White}}));

    // A failing decode still ends its progress.
    Events.clear();
    // Three planes are refused while the header is read, so no step appears between start and end.
    TMemoryStream Bad(Windows(1, 1, 16, 0, 0, {}, 0, 40, 3));
    EXPECT_THROW(ReadFromStream(G, Bad, "", 0, Load), EPGBMPFileFormatReader);
    EXPECT_EQ(Events, (std::vector<std::string>{"start", "end"}));
}

TEST(BMPReader, OnChangeOncePerLoad) {
    TPixelGraphic G;
    int Changes = 0;
    G.onChange = [&](TNotifier*) { ++Changes; };
    Load(G, Windows(2, 2, 24, 0, 0, TBytes(16, 0)));
    EXPECT_EQ(Changes, 1);
    // LoadError loads into its own picture, so this refused header size does not touch Changes.
    EXPECT_NE(LoadError(Windows(2, 2, 24, 0, 0, TBytes(16, 0), 0, 64)), "(loaded)");
    Changes = 0;
    // Seven bits per pixel is refused, yet the picture still reports one change, as it does below
    // for an unknown signature. Listeners therefore hear of failed loads too.
    TMemoryStream S(Windows(2, 2, 7, 0, 0, {}));
    EXPECT_THROW(ReadFromStream(G, S), EPGBMPFileFormatReader);
    EXPECT_EQ(Changes, 1);
    Changes = 0;
    TMemoryStream U(TBytes(10, 1));
    EXPECT_THROW(ReadFromStream(G, U), EPGUnknownFileFormat);
    EXPECT_EQ(Changes, 1);
}

TEST(BMPReader, GetInfo) {
    struct TCase {
        TBytes file;
        const char* variant;
        int32_t width, height;
        const char* colors;
        int32_t bitCount;
    };
    // The files end after the header, so the information must come from the header alone. The
    // height keeps its sign, -2 for the top-down file, and a file with masks gets no suffix after
    // "Windows".
    const TCase Cases[] = {
        {Windows(5, 3, 8, 0, 0, {}), "Windows, RGB", 5, 3, "256", 8},
        {Windows(5, 3, 8, 1, 0, {}), "Windows, RLE8", 5, 3, "256", 8},
        {Windows(5, 3, 4, 2, 0, {}), "Windows, RLE4", 5, 3, "16", 4},
        {Windows(5, 3, 16, 3, 0, {}), "Windows", 5, 3, "64K", 16},
        {Windows(2, -2, 24, 0, 0, {}), "Windows, RGB, Top-Down", 2, -2, "16.7M", 24},
        {Windows(2, 2, 32, 0, 0, {}), "Windows, RGB", 2, 2, "16.7M", 32},
        {Windows(2, 2, 1, 0, 0, {}), "Windows, RGB", 2, 2, "2", 1},
        {OS2(7, 9, 24, {}), "OS/2", 7, 9, "16.7M", 24},
    };
    for (const TCase& C : Cases) {
        TMemoryStream S(C.file);
        TPGPictureInfo Info;
        ASSERT_TRUE(GetStreamInfo(S, "", 0, Info));
        EXPECT_EQ(Info.description, "Bitmap");
        EXPECT_EQ(Info.variant, C.variant);
        EXPECT_EQ(Info.detail, "");
        EXPECT_EQ(Info.width, C.width);
        EXPECT_EQ(Info.height, C.height);
        EXPECT_EQ(Info.colors, C.colors);
        EXPECT_EQ(Info.bitCount, C.bitCount);
        EXPECT_EQ(Info.imageCount, 1);
        // The stream is back where it started, so a caller can load the picture from it next.
        EXPECT_EQ(S.Position(), 0);
    }
    TMemoryStream S(Windows(5, 3, 8, 0, 0, {}));
    TBMPFileFormatReader R;
    TPGPictureInfo I;
    try {
        R.GetInfo(S, 1, I);
        FAIL();
    } catch (const EPGBMPFileFormatReader& E) {
        EXPECT_STREQ(E.what(), "BMP: Invalid value for Index");
    }
    // Compression 2 needs 4 bits, not 8. GetStreamInfo answers such a header with false, where
    // loading it would throw.
    TMemoryStream Bad(Windows(5, 3, 8, 2, 0, {}));
    EXPECT_FALSE(GetStreamInfo(Bad, "", 0, I));
}

// Bitmaps written by ImageMagick and netpbm (tests/fixtures/bmp/make-fixtures.sh) against the
// other tool's decoding of them.
TEST(BMPReader, FilesOfIndependentTools) {
    const char* Names[] = {"im-mono1",    "im-pal4",      "im-pal8", "im-rgb24", "im-rle8",
                           "nb-os2-pal8", "nb-os2-rgb24", "nb-pal4", "nb-rgb24"};
    for (const char* Name : Names) {
        SCOPED_TRACE(Name);
        const std::string Base = std::string(TUIKELO_FIXTURES_DIR) + "/bmp/" + Name;
        std::ifstream Ref(Base + ".ref.ppm", std::ios::binary);
        std::string Magic;
        int W = 0, H = 0, Max = 0;
        // A missing fixture leaves Magic empty, and the check below then ends the test.
        Ref >> Magic >> W >> H >> Max;
        // Exactly one whitespace byte separates the header from the pixels. Skipping more could
        // swallow a pixel byte that happens to equal a blank.
        Ref.get();
        ASSERT_EQ(Magic, "P6");
        // Stream buffer iterators take every byte, including those that formatted input would skip
        // as whitespace. The extra parentheses keep the line from being read as a function
        // declaration.
        TBytes Pixels((std::istreambuf_iterator<char>(Ref)), std::istreambuf_iterator<char>());
        ASSERT_EQ(Pixels.size(), size_t(3 * W * H));

        TPixelGraphic G;
        ReadFromFile(G, Base + ".bmp");
        ASSERT_EQ(G.Width(), W);
        ASSERT_EQ(G.Height(), H);
        // Mismatches are counted and checked once per file, so a bad decode gives one failure and
        // not one per pixel.
        int Wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Three bytes per pixel in red, green, blue order, top row first: with W = 10,
                // pixel (2, 1) starts at 3 * 12 = 36.
                const uint8_t* P = &Pixels[size_t(3 * (y * W + x))];
                Wrong += G.GetPixelColor(x, y) != RGB(P[0], P[1], P[2]);
            }
        EXPECT_EQ(Wrong, 0);
    }
}
