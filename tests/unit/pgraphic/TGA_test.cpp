/*
 * Builds TGA files in memory and checks what the reader makes of them: pixels, palettes, error
 * messages, picture information and progress calls. TGAFile joins an 18-byte header, an ID, a
 * colour map and pixel data, while Pixel and Packets make that data plain or run-length coded. The
 * bytes then go through one shared Reader by way of ReadWith or InfoWith. Two tests leave that
 * path: the first compares fixture files with reference pictures, and the last lets ReadFromStream
 * find the reader.
 */
#include "PGReaders.h"
#include "ReaderTestSupport.h"

#include "readers/TGA.h"

#include <algorithm>

using namespace readertest;

namespace {

// The colour map fields of the header and the bytes of the map itself. Nothing compares length
// with entries, so a test has to keep the two in step or break them on purpose.
struct TMap {
    int type = 0, first = 0, length = 0, entrySize = 0;
    TBytes entries;
};

// Map.entries are written whatever Map.type says, which lets a test put a map into a file whose
// header denies having one. The ID's length goes into one byte, so an ID must stay below 256
// bytes. Header bytes 8 to 11, the origin, stay 0.
TBytes TGAFile(int ImageType, int Depth, int Width, int Height, int Descriptor, const TBytes& Data,
               const TMap& Map = {}, const TBytes& ID = {}) {
    TBytes H(18, 0);
    H[0] = uint8_t(ID.size());
    H[1] = uint8_t(Map.type);
    H[2] = uint8_t(ImageType);
    PutWord(H, 3, unsigned(Map.first));
    PutWord(H, 5, unsigned(Map.length));
    H[7] = uint8_t(Map.entrySize);
    PutWord(H, 12, unsigned(Width));
    PutWord(H, 14, unsigned(Height));
    H[16] = uint8_t(Depth);
    // Bits 4 and 5 give the storage order: 0x10 stores each row from right to left, 0x20 stores
    // the top row first.
    H[17] = uint8_t(Descriptor);
    return H + ID + Map.entries + Data;
}

// Run-length packets for one row of pixels of Size bytes: equal neighbours become run
// packets, the others raw packets.
TBytes Packets(const TBytes& Row, size_t Size) {
    // Row must hold whole pixels, as a remainder would be dropped by the division.
    const size_t N = Row.size() / Size;
    auto Pixel = [&](size_t X) {
        return TBytes(Row.begin() + X * Size, Row.begin() + (X + 1) * Size);
    };
    TBytes Out;
    // Both inner loops stop at N, so the packets end exactly with the row.
    for (size_t X = 0; X < N;) {
        size_t Run = 1;
        while (X + Run < N && Run < 128 && Pixel(X + Run) == Pixel(X)) ++Run;
        if (Run > 1) {
            // The top bit marks a run and the other seven hold its length less one. A run of 2
            // gives 0x81 and the longest, 128, gives 0xFF, hence the limit of 128 above.
            Out.push_back(uint8_t(0x80 | (Run - 1)));
            Out = Out + Pixel(X);
            X += Run;
            continue;
        }
        size_t Raw = 1; // up to the next pair of equal pixels
        // Pixel X is known to differ from its right neighbour, so the count starts at 1. For A B B
        // it stays 1, giving 0x00 A and then 0x81 B. The last pixel of a row has no neighbour to
        // pair with and joins the raw packet.
        while (X + Raw < N && Raw < 128 &&
               !(X + Raw + 1 < N && Pixel(X + Raw) == Pixel(X + Raw + 1)))
            ++Raw;
        Out.push_back(uint8_t(Raw - 1));
        Out.insert(Out.end(), Row.begin() + X * Size, Row.begin() + (X + Raw) * Size);
        X += Raw;
    }
    return Out;
}

// 16-bit entries and pixels: 5 bits each of red, green, blue; bit 15 set, as it is ignored.
TBytes Word16(TColor C) {
    // Shifts bind tighter than the bitwise or, so each channel is placed before they are joined.
    // RGB(248, 0, 8) gives 0x8000 | 31 << 10 | 1 = 0xFC01.
    const unsigned V =
        0x8000 | (GetRValue(C) >> 3) << 10 | (GetGValue(C) >> 3) << 5 | GetBValue(C) >> 3;
    // Low byte first: 0xFC01 becomes 01 FC.
    return {uint8_t(V), uint8_t(V >> 8)};
}

// One stored pixel. A depth of 8 takes Index and ignores C; the other depths take C and ignore
// Index.
TBytes Pixel(int Depth, TColor C, uint8_t Index) {
    switch (Depth) {
    case 8:
        return {Index};
    case 16:
        return Word16(C);
    case 24:
        return {GetBValue(C), GetGValue(C), GetRValue(C)};
    default:
        // The tests expect the colour unchanged, so a reader that blended with this fourth byte
        // would fail.
        return {GetBValue(C), GetGValue(C), GetRValue(C), 0x40};
    }
}

// Shared by the tests that name it, so a read must not depend on what an earlier one, even a
// failed one, left in the reader.
TTGAFileFormatReader Reader;

} // namespace

TEST(TGAReader, ReadsFilesOfIndependentToolsPixelForPixel) {
    // Files in all four storage orders share rgb.ppm, so a missed flip shows up as a difference.
    // The 16-bit map has a reference of its own because its entries keep five bits per channel.
    const TToolFile Files[] = {
        {"rgb-24bit.tga", "rgb.ppm"},
        {"rgb-24bit-rle.tga", "rgb.ppm"},
        {"rgb125-cmap24.tga", "rgb125.ppm"},
        {"rgb125-cmap24-rle.tga", "rgb125.ppm"},
        {"rgb125-cmap16.tga", "rgb125-5bit.ppm"},
        {"gray.tga", "gray.pgm"},
        {"gray-rle.tga", "gray.pgm"},
        {"im-rgb-BottomLeft.tga", "rgb.ppm"},
        {"im-rgb-BottomLeft-rle.tga", "rgb.ppm"},
        {"im-rgb-BottomRight.tga", "rgb.ppm"},
        {"im-rgb-BottomRight-rle.tga", "rgb.ppm"},
        {"im-rgb-TopLeft.tga", "rgb.ppm"},
        {"im-rgb-TopLeft-rle.tga", "rgb.ppm"},
        {"im-rgb-TopRight.tga", "rgb.ppm"},
        {"im-rgb-TopRight-rle.tga", "rgb.ppm"},
        {"im-rgb-alpha-32bit.tga", "rgb.ppm"},
    };
    ExpectSameAsReferences("tga", Files);
    TPixelGraphic G;
    // The map is needed here to colour the pixels. A 24-bit picture may carry a 15-bit map, as
    // ColorMaps shows.
    EXPECT_EQ(MessageOf<EPGTGAFileFormatReader>(
                  [&] { ReadFromFile(G, Fixture("tga/rgb125-cmap15.tga")); }),
              "TGA: Not supported subformat");
}

TEST(TGAReader, EveryOrderDepthAndCodingGivesOnePicture) {
    // Top row A A B, bottom row C D D; colours that 5 bits per channel hold exactly.
    const int W = 3, H = 2;
    const TColor Colors[H][W] = {{RGB(248, 0, 8), RGB(248, 0, 8), RGB(16, 128, 200)},
                                 {RGB(0, 0, 0), RGB(64, 248, 32), RGB(64, 248, 32)}};
    // Equal and different neighbours fall in the same places as in Colors, so Packets forms the
    // same runs at each depth.
    const uint8_t Indexes[H][W] = {{5, 5, 200}, {0, 77, 77}};
    for (int Depth : {8, 16, 24, 32})
        for (int Descriptor : {0x00, 0x10, 0x20, 0x30})
            for (bool Packed : {false, true}) {
                SCOPED_TRACE(testing::Message() << Depth << " bits, descriptor " << Descriptor
                                                << (Packed ? ", run-length" : ""));
                TBytes Data;
                for (int R = 0; R < H; ++R) {
                    // R counts rows as stored and Y as shown. Without 0x20 the bottom row comes
                    // first, so R = 0 takes Y = 1.
                    const int Y = Descriptor & 0x20 ? R : H - 1 - R;
                    TBytes Row;
                    for (int X = 0; X < W; ++X) {
                        const int PX = Descriptor & 0x10 ? W - 1 - X : X;
                        Row = Row + Pixel(Depth, Colors[Y][PX], Indexes[Y][PX]);
                    }
                    // Packets gets one row at a time, so no packet crosses a row end.
                    Data = Data + (Packed ? Packets(Row, size_t(Depth / 8)) : Row);
                }
                // Adding 8 selects the run-length form of a type: 2 becomes 10 and 3 becomes 11.
                const int Type = (Depth == 8 ? 3 : 2) | (Packed ? 8 : 0);
                TPixelGraphic G;
                ReadWith(Reader, TGAFile(Type, Depth, W, H, Descriptor, Data), G);
                ASSERT_EQ(G.BitCount(), Depth == 8 ? pgbc8 : pgbc24);
                if (Depth == 8) {
                    EXPECT_EQ(G.PaletteIdent(), pGray256);
                }
                // GetPixel gives the index in an 8-bit picture and the colour in a 24-bit one,
                // hence the two expectations.
                for (int Y = 0; Y < H; ++Y)
                    for (int X = 0; X < W; ++X)
                        EXPECT_EQ(G.GetPixel(X, Y), Depth == 8 ? Indexes[Y][X] : Colors[Y][X])
                            << X << ", " << Y;
            }
}

TEST(TGAReader, ColorMaps) {
    // Entry j of a 24-bit map: red j, green 100 + j, blue 7.
    auto Entries24 = [](int N) {
        TBytes B;
        // The casts wrap at 256: entry 255 gets green 355 - 256 = 99.
        for (int J = 0; J < N; ++J) B.insert(B.end(), {7, uint8_t(100 + J), uint8_t(J)});
        return B;
    };
    // A first entry of 2 with a length of 10 leaves 8 palette entries, beginning with map entry 2,
    // so pixel 7 shows entry 9, RGB(9, 109, 7). When the first entry lies past the length, a grey
    // palette of 256 stands in. Of 300 entries, 256 are kept.
    struct TCase {
        const char* what;
        TMap map;
        int depth;
        TBytes data;
        int paletteCount;
        std::vector<TColor> palette; // the first entries
        TColor pixel;                // colour of the one pixel
    } Cases[] = {
        {"16 entries", {1, 0, 16, 24, Entries24(16)}, 8, {3}, 16, {RGB(0, 100, 7)}, RGB(3, 103, 7)},
        {"first entry 2",
         {1, 2, 10, 24, Entries24(10)},
         8,
         {7},
         8,
         {RGB(2, 102, 7)},
         RGB(9, 109, 7)},
        {"300 entries",
         {1, 0, 300, 24, Entries24(300)},
         8,
         {255},
         256,
         {RGB(0, 100, 7)},
         RGB(255, uint8_t(355), 7)},
        {"16-bit entries",
         {1, 0, 3, 16, TBytes{0x00, 0x7C, 0x1F, 0x00, 0xE0, 0x83}},
         8,
         {2},
         3,
         {RGB(248, 0, 0), RGB(0, 0, 248), RGB(0, 248, 0)},
         RGB(0, 248, 0)},
        {"32-bit entries",
         {1, 0, 2, 32, TBytes{1, 2, 3, 4, 5, 6, 7, 8}},
         8,
         {1},
         2,
         {RGB(3, 2, 1), RGB(7, 6, 5)},
         RGB(7, 6, 5)},
        {"first entry past the length",
         {1, 5, 3, 24, Entries24(3)},
         8,
         {9},
         256,
         {0},
         RGB(9, 9, 9)},
        {"map type 0: grey, data after the map",
         {0, 0, 4, 24, Entries24(4)},
         8,
         {9},
         256,
         {RGB(0, 0, 0), RGB(1, 1, 1)},
         RGB(9, 9, 9)},
        {"24-bit picture: map passed over",
         {1, 0, 4, 24, Entries24(4)},
         24,
         {1, 2, 3},
         0,
         {},
         RGB(3, 2, 1)},
        {"24-bit picture: 15-bit map passed over",
         {1, 0, 2, 15, TBytes(4, 0xEE)},
         24,
         {1, 2, 3},
         0,
         {},
         RGB(3, 2, 1)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.what);
        TPixelGraphic G;
        const int Type = C.depth == 8 ? (C.map.type == 1 ? 1 : 3) : 2;
        // The ID lies between header and map, so a reader that took the map from byte 18 would get
        // wrong colours.
        ReadWith(Reader, TGAFile(Type, C.depth, 1, 1, 0, C.data, C.map, Text("id\n")), G);
        EXPECT_EQ(G.PaletteCount(), C.paletteCount);
        for (size_t I = 0; I < C.palette.size(); ++I)
            EXPECT_EQ(G.GetPaletteEntry(int32_t(I)), C.palette[I]) << I;
        EXPECT_EQ(G.GetPixelColor(0, 0), C.pixel);
    }
}

TEST(TGAReader, SixteenBitPixels) {
    // Three words, low byte first: 0x03E0 is green, 0xFC00 red and 0x801F blue, the last two with
    // bit 15 set. A full channel of 31 becomes 31 * 8 = 248 and not 255.
    const TBytes Data{0xE0, 0x03, 0x00, 0xFC, 0x1F, 0x80};
    TPixelGraphic G;
    ReadWith(Reader, TGAFile(2, 16, 3, 1, 0, Data), G);
    EXPECT_EQ(G.GetPixel(0, 0), RGB(0, 248, 0));
    EXPECT_EQ(G.GetPixel(1, 0), RGB(248, 0, 0));
    EXPECT_EQ(G.GetPixel(2, 0), RGB(0, 0, 248));
}

TEST(TGAReader, PacketsDoNotRunIntoTheNextRow) {
    // Row 0 gets a run of 3 for 2 pixels; the surplus is dropped and row 1 starts anew.
    const TBytes Data{0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x81, 0xAA, 0xBB, 0xCC};
    TPixelGraphic G;
    ReadWith(Reader, TGAFile(10, 24, 2, 3, 0x20, Data), G);
    EXPECT_EQ(G.GetPixel(0, 0), RGB(3, 2, 1));
    EXPECT_EQ(G.GetPixel(1, 0), RGB(3, 2, 1));
    EXPECT_EQ(G.GetPixel(0, 1), RGB(6, 5, 4));
    EXPECT_EQ(G.GetPixel(1, 1), RGB(9, 8, 7));
    EXPECT_EQ(G.GetPixel(1, 2), RGB(0xCC, 0xBB, 0xAA));
    // A raw packet of 3 for a row of 2: its third pixel is passed over.
    const TBytes Raw{0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0x81, 4, 4, 4};
    // Had the reader stopped after two pixels, it would take the 3 that follows for a packet
    // header instead of 0x81.
    ReadWith(Reader, TGAFile(10, 24, 2, 2, 0x20, Raw), G);
    EXPECT_EQ(G.GetPixel(1, 0), RGB(2, 2, 2));
    EXPECT_EQ(G.GetPixel(0, 1), RGB(4, 4, 4));
}

TEST(TGAReader, Failures) {
    const TBytes Plain = TGAFile(2, 24, 2, 2, 0, TBytes(12, 1));
    const TBytes Mirrored = TGAFile(2, 24, 2, 2, 0x10, TBytes(12, 1));
    // Cut by one byte, this loses the last of the run's three colour bytes.
    const TBytes Packed = TGAFile(10, 24, 2, 2, 0, {0x83, 1, 2, 3});
    const TBytes Gray16Map = TGAFile(1, 8, 1, 1, 0, {0}, {1, 0, 1, 15, {0, 0}});
    auto Cut = [](const TBytes& B, size_t N) { return TBytes(B.begin(), B.end() - long(N)); };
    struct TCase {
        const char* what;
        TBytes file;
        std::string message;
        // Chooses the expected exception class: headers, maps and plain rows that end early raise
        // EReadError, while run-length data raises the reader's own class.
        bool streamError;
    } Cases[] = {
        {"15-bit pixels", TGAFile(2, 15, 1, 1, 0, {0, 0}), "TGA: Not supported subformat", false},
        {"15-bit map entries", Gray16Map, "TGA: Not supported subformat", false},
        {"run-length data cut short", Cut(Packed, 1), "TGA: Unexpected end of file", false},
        {"header cut short", TBytes(Plain.begin(), Plain.begin() + 17), "Stream read error", true},
        {"rows cut short", Cut(Plain, 1), "Stream read error", true},
        {"mirrored rows cut short", Cut(Mirrored, 1), "Stream read error", true},
        {"colour map cut short", Cut(TGAFile(1, 8, 1, 1, 0, {}, {1, 0, 2, 24, TBytes(6, 0)}), 1),
         "Stream read error", true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.what);
        TPixelGraphic G;
        if (C.streamError)
            EXPECT_EQ(MessageOf<EReadError>([&] { ReadWith(Reader, C.file, G); }), C.message);
        else
            EXPECT_EQ(MessageOf<EPGTGAFileFormatReader>([&] { ReadWith(Reader, C.file, G); }),
                      C.message);
    }
    ExpectIndexRefused<EPGTGAFileFormatReader>(Reader, Plain, "TGA: Index invalid",
                                               "TGA: Invalid value for Index");
}

TEST(TGAReader, Info) {
    struct TCase {
        int type, depth;
        std::string variant, detail, colors;
    } Cases[] = {
        {1, 8, "Uncompressed", "Color-mapped", "256"},
        {2, 16, "Uncompressed", "True-color", "65536"},
        {3, 8, "Uncompressed", "\"Black-and-white\"", "256"},
        {9, 15, "Run-length encoded", "Color-mapped", "32768"},
        {10, 24, "Run-length encoded", "True-color", "16.7M"},
        {11, 32, "Run-length encoded", "\"Black-and-white\"", "16.7M ?"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.type);
        // The files end after the header, so the information has to come from there alone. A depth
        // of 15 is described although reading 15-bit pixels is refused.
        EXPECT_EQ(InfoWith(Reader, TGAFile(C.type, C.depth, 640, 480, 0, {})),
                  (TInfo{C.variant, C.detail, C.colors, 640, 480, C.depth, 1}));
    }
    // Image type 0 is described by nothing, but read as uncompressed.
    const TBytes Type0 = TGAFile(0, 24, 1, 1, 0, {1, 2, 3});
    EXPECT_EQ(MessageOf<EPGTGAFileFormatReader>([&] { InfoWith(Reader, Type0); }),
              "TGA: Invalid value for ImageType");
    TPixelGraphic G;
    ReadWith(Reader, Type0, G);
    EXPECT_EQ(G.GetPixel(0, 0), RGB(3, 2, 1));
}

TEST(TGAReader, ProgressAndEmptyPictures) {
    {
        TPixelGraphic G;
        TProgressLog Log;
        // Without rows the size is still set, but no progress call is made.
        ReadWith(Reader, TGAFile(2, 24, 5, 0, 0, {}), G, Log.Load());
        EXPECT_EQ(G.Width(), 5);
        EXPECT_EQ(Log.starts + Log.steps + Log.ends, 0);
    }
    {
        TPixelGraphic G;
        ExpectAbortEndsQuietly(Reader, TGAFile(2, 24, 1, 2, 0x20, {1, 2, 3, 4, 5, 6}), G, 0);
        EXPECT_EQ(G.GetPixel(0, 0), RGB(3, 2, 1));
        // Row 0 is in place and row 1 still 0, so the abort took effect between them.
        EXPECT_EQ(G.GetPixel(0, 1), 0u);
    }
    // The one packet fills the first stored row and the second finds no data, so the failure comes
    // midway through the rows.
    ExpectFailureEndsProgress<EPGTGAFileFormatReader>(Reader,
                                                      TGAFile(10, 24, 1, 2, 0, {0x80, 1, 2, 3}));
}

TEST(TGAReader, FoundByTheExtensionOnly) {
    const TBytes File = TGAFile(2, 24, 1, 1, 0, {1, 2, 3});
    for (const char* Ext : {"tga", "TGA", ".tga"}) {
        SCOPED_TRACE(Ext);
        TMemoryStream S(File);
        TPixelGraphic G;
        ReadFromStream(G, S, Ext);
        EXPECT_EQ(G.GetPixel(0, 0), RGB(3, 2, 1));
    }
    for (const char* Ext : {"dat", ""}) {
        SCOPED_TRACE(Ext);
        TMemoryStream S(File);
        TPixelGraphic G;
        // The bytes are the same that "tga" reads, so content alone does not lead to this reader.
        EXPECT_EQ(MessageOf<EPGUnknownFileFormat>([&] { ReadFromStream(G, S, Ext); }),
                  "Unknown file format");
    }
}
