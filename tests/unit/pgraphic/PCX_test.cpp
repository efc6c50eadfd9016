/*
 * Checks the PCX reader with files from other tools and with files built byte by byte in memory.
 * PCXFile makes the header, and EndPalette and Coded supply the palette and run-length data that
 * go behind it. The tests hand the result to the one shared Reader or to the general load
 * functions, then compare pixels, raw rows, palettes, descriptions and messages with values worked
 * out by hand.
 */
#include "PGReaders.h"
#include "ReaderTestSupport.h"

#include "readers/PCX.h"

using namespace readertest;

namespace {

// A 128-byte header for a Width x Height picture starting at (0, 0), followed by Data.
TBytes PCXFile(int Bits, int Planes, int Width, int Height, int BytesPerLine, const TBytes& Data,
               int Version = 5) {
    // Bytes not set below stay 0, among them the top left corner at 4 and 6 and the 16-colour
    // palette at 16 to 63.
    TBytes H(128, 0);
    H[0] = 10;
    H[1] = uint8_t(Version);
    H[2] = 1;
    H[3] = uint8_t(Bits);
    // The header stores the last column and row, not a size: a width of 12 is written as 11.
    PutWord(H, 8, unsigned(Width - 1));
    PutWord(H, 10, unsigned(Height - 1));
    H[65] = uint8_t(Planes);
    PutWord(H, 66, unsigned(BytesPerLine));
    PutWord(H, 68, 1);
    return H + Data;
}

// The end palette of 8-bit files: the marker, then entry i = (i, 255 - i, 7).
TBytes EndPalette(uint8_t Marker = 12) {
    // Marker and 256 entries of three bytes make 769 bytes, which have to be the last of the file.
    TBytes P{Marker};
    for (int I = 0; I < 256; ++I) P.insert(P.end(), {uint8_t(I), uint8_t(255 - I), 7});
    return P;
}

// Run-length coding of plain bytes: those that look like run counts go in runs of one.
TBytes Coded(const TBytes& Line) {
    TBytes Out;
    for (uint8_t B : Line) {
        // A byte with both top bits set is a count, so 0xFF as a pixel byte has to be written as
        // 0xC1 0xFF, a run of one.
        if (B >= 0xC0) Out.push_back(0xC1);
        Out.push_back(B);
    }
    return Out;
}

// Takes the row with its padding, so that the tests also pin down the bytes behind the last pixel.
TBytes Row(const TPixelGraphic& G, int Y) {
    return TBytes(G.ScanLine(Y), G.ScanLine(Y) + G.BytesPerRow());
}

TPCXFileFormatReader Reader;

} // namespace

TEST(PCXReader, ReadsFilesOfIndependentToolsPixelForPixel) {
    const TToolFile Files[] = {
        {"rgb-8bit-3planes.pcx", "rgb.ppm", pgbc24},
        {"im-rgb-8bit-3planes.pcx", "rgb.ppm", pgbc24},
        {"rgb125-8bit.pcx", "rgb125.ppm", pgbc8},
        {"im-rgb125-8bit.pcx", "rgb125.ppm", pgbc8},
        {"rgb8-1bit-4planes.pcx", "rgb8.ppm", pgbc4},
        {"bw-1bit.pcx", "bw.pgm", pgbc1},
    };
    ExpectSameAsReferences("pcx", Files);
}

TEST(PCXReader, RefusesOneBitInThreePlanesButDescribesIt) {
    TPixelGraphic G;
    EXPECT_EQ(MessageOf<EPGPCXFileFormatReader>(
                  [&] { ReadFromFile(G, Fixture("pcx/rgb8-1bit-3planes.pcx")); }),
              "PCX: Unknown subformat");
    TPGPictureInfo Info;
    // The description needs no pixel decoding, so it works for a layout that loading refuses; 1
    // bit in 3 planes counts as 3 bits and 8 colours.
    ASSERT_TRUE(GetFileInfo(Fixture("pcx/rgb8-1bit-3planes.pcx"), 0, Info));
    EXPECT_EQ(Info.description, "Paintbrush");
    EXPECT_EQ(Info.variant, "Version 3.0 (5)");
    EXPECT_EQ(Info.bitCount, 3);
    EXPECT_EQ(Info.colors, "8");
    EXPECT_EQ(Info.width, 37);
    EXPECT_EQ(Info.height, 23);
}

TEST(PCXReader, RunsEndWithTheirLine) {
    // Row 0: two literals, then a run of 63 that only has room for 10.
    // Row 1: a run of 0 whose value byte is skipped, then a run of 12.
    const TBytes Data{1, 2, 0xFF, 7, 0xC0, 0x55, 0xCC, 9};
    TPixelGraphic G;
    ReadWith(Reader, PCXFile(8, 1, 12, 2, 12, Data) + EndPalette(), G);
    EXPECT_EQ(Row(G, 0), (TBytes{1, 2, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
    // The 53 values left over from row 0's run are dropped. If they were carried over, this row
    // would be filled with 7.
    EXPECT_EQ(Row(G, 1), TBytes(12, 9));
    EXPECT_EQ(G.GetPaletteEntry(200), RGB(200, 55, 7));
}

TEST(PCXReader, OneBitRowsKeepOnlyTheirWidth) {
    struct TCase {
        int width, bytesPerLine;
        TBytes line, row;
    } Cases[] = {
        {10, 2, {0xFF, 0xFF}, {0xFF, 0xC0, 0, 0}},
        // The byte after the last whole byte is cleared; padding is copied as it is.
        {16, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0, 0xFF}},
        // Width a multiple of 32: no byte of the row follows the pixels.
        {32, 4, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}},
        // Pixels beyond the line are 0.
        {20, 1, {0xFF}, {0xFF, 0, 0, 0}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.width);
        TPixelGraphic G;
        // Two equal lines show that the second row starts at the right place in the data, also
        // where the line is longer or shorter than the row.
        ReadWith(Reader, PCXFile(1, 1, C.width, 2, C.bytesPerLine, Coded(C.line + C.line)), G);
        EXPECT_EQ(Row(G, 0), C.row);
        EXPECT_EQ(Row(G, 1), C.row);
        EXPECT_EQ(G.GetPaletteEntry(0), RGB(0, 0, 0));
        // The header's palette bytes are all 0 here, so white for entry 1 does not come from the
        // file.
        EXPECT_EQ(G.GetPaletteEntry(1), RGB(255, 255, 255));
    }
}

TEST(PCXReader, PixelsBeyondTheLineAreZero) {
    struct TCase {
        int bits, planes, width, bytesPerLine;
        TBytes line;
        std::vector<uint32_t> pixels;
    } Cases[] = {
        {1, 4, 12, 1, {0xFF, 0xFF, 0xFF, 0xFF}, {15, 15, 15, 15, 15, 15, 15, 15, 0, 0, 0, 0}},
        {8, 1, 6, 4, {1, 2, 3, 4}, {1, 2, 3, 4, 0, 0}},
        {8, 3, 3, 2, {0x10, 0x11, 0x20, 0x21, 0x30, 0x31}, {0x302010, 0x312111, 0}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.bits * C.planes);
        TPixelGraphic G;
        // Only the case with 8 bits in one plane needs the end palette; for the others it is
        // surplus data behind the pixels.
        ReadWith(
            Reader,
            PCXFile(C.bits, C.planes, C.width, 1, C.bytesPerLine, Coded(C.line)) + EndPalette(), G);
        // In the 24-bit case the planes come as red, green, blue, and red is the low byte of the
        // pixel: 0x10, 0x20, 0x30 give 0x302010. The line holds two pixels, so the third is 0.
        for (int X = 0; X < C.width; ++X) EXPECT_EQ(G.GetPixel(X, 0), C.pixels[X]) << X;
    }
}

TEST(PCXReader, FourPlanesGiveSixteenColors) {
    TBytes Header16(48);
    // The highest value is 47 * 5 = 235, so nothing wraps and entry i is (15i, 15i + 5, 15i + 10).
    for (int I = 0; I < 48; ++I) Header16[I] = uint8_t(I * 5);
    // Plane k sets bit k of pixel k; pixel 4 has all four bits.
    const TBytes Line{0x88, 0x48, 0x28, 0x18};
    for (int Version : {3, 5}) {
        SCOPED_TRACE(Version);
        TBytes File = PCXFile(1, 4, 8, 1, 1, Line, Version);
        std::copy(Header16.begin(), Header16.end(), File.begin() + 16);
        TPixelGraphic G;
        ReadWith(Reader, File, G);
        EXPECT_EQ(G.BitCount(), pgbc4);
        const uint32_t Pixels[8] = {1, 2, 4, 8, 15, 0, 0, 0};
        for (int X = 0; X < 8; ++X) EXPECT_EQ(G.GetPixel(X, 0), Pixels[X]) << X;
        ASSERT_EQ(G.PaletteCount(), 16);
        // The header palette is in the file for both versions, but version 3 stands for a file
        // without one, so the fixed system colours are expected.
        if (Version == 3) {
            EXPECT_EQ(G.PaletteIdent(), pSys16);
            EXPECT_EQ(G.GetPaletteEntry(1), RGB(128, 0, 0));
            EXPECT_EQ(G.GetPaletteEntry(7), RGB(192, 192, 192));
        } else {
            for (int I = 0; I < 16; ++I)
                EXPECT_EQ(G.GetPaletteEntry(I), RGB(I * 15, I * 15 + 5, I * 15 + 10)) << I;
        }
    }
}

TEST(PCXReader, EightBitFilesNeedThePaletteMarker) {
    // The file is complete except for its marker, 11 instead of 12, so the marker alone must cause
    // the refusal.
    const TBytes File = PCXFile(8, 1, 2, 1, 2, {5, 6}) + EndPalette(11);
    TMemoryStream S(File);
    TPixelGraphic G;
    EXPECT_EQ(MessageOf<EPGPCXFileFormatReader>([&] { ReadPicture(Reader, S, G, 0); }),
              "PCX: Unknown subformat");
    EXPECT_EQ(S.Position(), 128); // back where the palette was looked for

    // Without room for a palette at all.
    EXPECT_EQ(MessageOf<EPGPCXFileFormatReader>([&] {
                  ReadWith(Reader, PCXFile(8, 1, 2, 1, 2, {5, 6}), G);
              }),
              "PCX: Unknown subformat");
}

TEST(PCXReader, Failures) {
    const TBytes Good = PCXFile(8, 3, 2, 1, 2, {1, 2, 3, 4, 5, 6});
    // Changes one byte in a copy of Good, so that each case differs from a readable file in just
    // that byte.
    auto With = [&](size_t At, uint8_t V) {
        TBytes B = Good;
        B[At] = V;
        return B;
    };
    struct TCase {
        const char* what;
        TBytes file;
        // An empty message means that no error is expected: the description succeeds where only
        // the pixel layout or the pixel data is at fault.
        std::string readMessage, infoMessage;
    } Cases[] = {
        {"palette information 2", With(68, 2), "PCX: Unknown subformat", "PCX: Unknown subformat"},
        {"palette information 0", With(68, 0), "PCX: Unknown subformat", "PCX: Unknown subformat"},
        {"reserved byte", With(64, 1), "PCX: Unknown subformat", "PCX: Unknown subformat"},
        {"2 bits in 1 plane", PCXFile(2, 1, 2, 1, 1, {0}), "PCX: Unknown subformat", ""},
        {"short header", TBytes(Good.begin(), Good.begin() + 100), "PCX: Unexpected end of file",
         "PCX: Unexpected end of file"},
        {"short data", TBytes(Good.begin(), Good.end() - 1), "PCX: Unexpected end of file", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.what);
        TPixelGraphic G;
        EXPECT_EQ(MessageOf<EPGPCXFileFormatReader>([&] { ReadWith(Reader, C.file, G); }),
                  C.readMessage);
        EXPECT_EQ(MessageOf<EPGPCXFileFormatReader>([&] { InfoWith(Reader, C.file); }),
                  C.infoMessage);
    }
}

TEST(PCXReader, IndexOtherThanZero) {
    ExpectIndexRefused<EPGPCXFileFormatReader>(Reader, PCXFile(8, 3, 1, 1, 1, {1, 2, 3}),
                                               "PCX: Index invalid",
                                               "PCX: Invalid value for Index");
}

TEST(PCXReader, Info) {
    struct TCase {
        int version, bits, planes;
        std::string variant, colors;
    } Cases[] = {
        {0, 1, 1, "Version 2.5 (0)", "2"},
        {2, 1, 4, "Version 2.8 (2) with Palette", "16"},
        {3, 8, 1, "Version 2.8 (3) without Palette", "256"},
        {5, 8, 3, "Version 3.0 (5)", "16.7M"},
        {4, 1, 3, "", "8"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.version);
        TBytes File = PCXFile(C.bits, C.planes, 1, 1, 1, {}, C.version);
        PutWord(File, 4, unsigned(-3)); // Xmin -3, Xmax 0: 4 wide
        PutWord(File, 6, 10);
        // Both edges belong to the picture, so rows 10 to 19 make a height of 10.
        PutWord(File, 10, 19);
        EXPECT_EQ(InfoWith(Reader, File),
                  (TInfo{C.variant, "", C.colors, 4, 10, C.bits * C.planes, 1}));
    }
}

TEST(PCXReader, ProgressAndAbort) {
    const TBytes File = PCXFile(8, 3, 1, 3, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    {
        TPixelGraphic G;
        ExpectAbortEndsQuietly(Reader, File, G, 1);
        // The row at which the abort is requested is still complete; its planes 4, 5, 6 give
        // 0x060504.
        EXPECT_EQ(G.GetPixel(0, 1), 0x060504u);
        EXPECT_EQ(G.GetPixel(0, 2), 0u); // not read
    }
    // Five data bytes remain: three for row 0 and two for row 1, so the data ends inside the
    // second row.
    ExpectFailureEndsProgress<EPGPCXFileFormatReader>(Reader, TBytes(File.begin(), File.end() - 4));
}

TEST(PCXReader, ChosenByItsFirstByteOnly) {
    uint8_t Header[17] = {10};
    EXPECT_TRUE(Reader.CanRead(Header));
    Header[0] = 11;
    // The right value in the wrong place must not be enough.
    Header[1] = 10;
    EXPECT_FALSE(Reader.CanRead(Header));

    // Whatever the extension, content decides.
    TMemoryStream S(PCXFile(8, 3, 1, 1, 1, {1, 2, 3}));
    TPixelGraphic G;
    ReadFromStream(G, S, "tga");
    EXPECT_EQ(G.GetPixel(0, 0), 0x030201u);
}
