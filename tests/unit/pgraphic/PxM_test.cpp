/*
 * Feeds the reader small handwritten texts, generated large pictures and fixture files in the
 * forms P1 to P6 and compares size, format, palette and raw pixel values. The magic selects the
 * form, the header numbers follow, and samples are scaled from maxval to 0..255 or, for bitmaps,
 * complemented. Failures are checked by exception type and exact message, and a cut file also by
 * the rows it leaves behind. The last tests cover information without decoding, the choice of
 * reader and progress with abort.
 */
#include "PGReaders.h"
#include "ReaderTestSupport.h"

#include "readers/PxM.h"

using namespace readertest;
using namespace std::string_literals;

namespace {

TPPMFileFormatReader Reader; // any of the three reads all six forms

} // namespace

TEST(PxMReader, ReadsFilesOfIndependentToolsPixelForPixel) {
    // Several files share one reference, so raw, plain and 16-bit text versions of a picture have
    // to decode to the same pixels.
    const TToolFile Files[] = {
        {"rgb.ppm", "rgb.ppm", pgbc24},
        {"rgb-plain.ppm", "rgb.ppm", pgbc24},
        {"rgb16-plain.ppm", "rgb.ppm", pgbc24},
        {"gray.pgm", "gray.pgm", pgbc8},
        {"gray-plain.pgm", "gray.pgm", pgbc8},
        {"gray16-plain.pgm", "gray.pgm", pgbc8},
        {"bw.pbm", "bw.pgm", pgbc1},
        {"im-bw-plain.pbm", "bw.pgm", pgbc1},
    };
    ExpectSameAsReferences("pxm", Files);
    TPixelGraphic G;
    // The raw 16-bit form is refused, although the same depth is read when the samples are written
    // as text.
    EXPECT_EQ(
        MessageOf<EPGPxMFileFormatReader>([&] { ReadFromFile(G, Fixture("pxm/gray16.pgm")); }),
        "PBM, PGM, PPM: Not supported subformat");
    // netpbm writes plain bitmaps without separators: each line of digits is one number,
    // so the pixels run out.
    EXPECT_EQ(
        MessageOf<EPGPxMFileFormatReader>([&] { ReadFromFile(G, Fixture("pxm/bw-plain.pbm")); }),
        "PBM, PGM, PPM: Unexpected end of file");
}

TEST(PxMReader, SmallFiles) {
    struct TCase {
        const char* what;
        // A std::string and not a character pointer, because the first file contains a zero byte.
        // The s suffix keeps it; as a plain literal the text would end there.
        std::string file;
        int width, height;
        // For bitmaps 0 is black and 1 is white, the reverse of the digits in the file: P1 with 0
        // 1 1 0 gives 1, 0, 0, 1. A run such as 0110 is the number 110, and being other than 0 it
        // makes one black pixel.
        std::vector<uint32_t> pixels; // raw values, top row first
    } Cases[] = {
        {"comment right after the magic", "P5# made by hand\n2 1 255\n\0\xff"s, 2, 1, {0, 255}},
        {"CR ends the number, LF is a pixel", "P5 2 1 255\r\n\x80", 2, 1, {10, 128}},
        {"P1 with spaces", "P1 4 1 0 1 1 0 ", 4, 1, {1, 0, 0, 1}},
        {"P1 digits in one run are one number", "P1\n1 1\n0110\n", 1, 1, {0}},
        {"P1 comments between pixels", "P1 2 1 1#x\n0\n", 2, 1, {0, 1}},
        {"any non-digit separates", "P2,2;1:255 7x8 ", 2, 1, {7, 8}},
        {"maxval 15", "P2 2 1 15 15 1 ", 2, 1, {255, 17}},
        {"maxval 65535", "P2 1 1 65535 32768 ", 1, 1, {127}},
        {"maxval 300 in text", "P2 1 1 300 300 ", 1, 1, {255}},
        {"a sample above maxval wraps", "P3 1 1 255 256 255 1 ", 1, 1, {RGB(0, 255, 1)}},
        {"P3 scaled", "P3 1 1 7 7 1 3 ", 1, 1, {RGB(255, 36, 109)}},
        {"P5 scaled", "P5 2 1 3 \x01\x03", 2, 1, {85, 255}},
        {"P6 red, green, blue",
         "P6 1 2 255 \x01\x02\x03\x04\x05\x06",
         1,
         2,
         {RGB(1, 2, 3), RGB(4, 5, 6)}},
        {"P4 set bits are black", "P4 3 2 \xa0\x40", 3, 2, {0, 1, 0, 1, 0, 1}},
    };
    // Scaling is v * 255 / maxval, rounded down: with maxval 7, 1 gives 36 and 3 gives 109; 32768
    // of 65535 gives 127. A sample of 256 with maxval 255 keeps its low byte, 0. In raw forms
    // exactly one byte ends the header, so after CR a LF is already the first pixel, 10.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.what);
        TPixelGraphic G;
        ReadWith(Reader, Text(C.file), G);
        // A wrong size ends the test here, since the loops below use the expected size to index
        // both picture and list.
        ASSERT_EQ(G.Width(), C.width);
        ASSERT_EQ(G.Height(), C.height);
        for (int Y = 0; Y < C.height; ++Y)
            for (int X = 0; X < C.width; ++X)
                EXPECT_EQ(G.GetPixel(X, Y), C.pixels[size_t(Y) * C.width + X]) << X << ", " << Y;
    }
}

TEST(PxMReader, LargeRawPixelMaps) {
    // Samples are read in blocks of 192 KiB that end inside rows, or, with maxval 255, rows
    // without padding and nobody told of each row, in groups of rows of up to 256 KiB: pictures
    // of more rows than one block or group holds, in both scalings, whole and cut short.
    const int H = 120;
    // 1000 pixels take 3000 bytes and need no padding; 1001 take 3003 and are padded to 3004,
    // which rules out reading rows in groups. 120 rows of 3000 bytes are 360,000, more than one
    // block or group holds.
    for (const int W : {1000, 1001})
        for (const int MaxVal : {255, 127}) {
            SCOPED_TRACE(std::to_string(W) + " wide, maxval " + std::to_string(MaxVal));
            TBytes File = Text("P6 " + std::to_string(W) + " " + std::to_string(H) + " " +
                               std::to_string(MaxVal) + "\n");
            // Samples stay within maxval: X and X + Y are reduced, and Y is at most 119, below
            // 127. Each component varies differently, so shifted or swapped bytes show.
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    File.insert(File.end(), {uint8_t(X % (MaxVal + 1)), uint8_t(Y),
                                             uint8_t((X + Y) % (MaxVal + 1))});
            auto Scaled = [&](int V) { return uint32_t(V * 255 / MaxVal); };
            TPixelGraphic G;
            ReadWith(Reader, File, G);
            // Counts the differences and checks once, as a separate check for each of 120,000
            // pixels would flood the report.
            int Wrong = 0;
            for (int Y = 0; Y < H; ++Y)
                for (int X = 0; X < W; ++X)
                    Wrong += G.GetPixel(X, Y) != RGB(Scaled(X % (MaxVal + 1)), Scaled(Y),
                                                     Scaled((X + Y) % (MaxVal + 1)));
            EXPECT_EQ(Wrong, 0);

            // Cut by one byte, and inside row 100 (in the second block or group): the rows
            // before the cut are in, the cut row is left blank; told of each row or not.
            const size_t Header = File.size() - size_t(W) * H * 3;
            // Row 100 starts 300,000 bytes or more into the pixels, past the first block of
            // 196,608 and the first group of up to 262,144. The cut is 7 bytes into it: two whole
            // pixels and one byte of a third.
            for (const int CutRow : {H - 1, 100})
                for (const bool Told : {true, false}) {
                    SCOPED_TRACE(std::to_string(CutRow) + (Told ? " told" : ""));
                    TProgressLog Log;
                    const TBytes Cut(File.begin(), CutRow == H - 1
                                                       ? File.end() - 1
                                                       : File.begin() + ptrdiff_t(Header) +
                                                             ptrdiff_t(size_t(CutRow) * W * 3) + 7);
                    EXPECT_EQ(MessageOf<EPGPxMFileFormatReader>([&] {
                                  ReadWith(Reader, Cut, G, Told ? Log.Load() : TPGLoadOptions{});
                              }),
                              "PBM, PGM, PPM: Unexpected end of file");
                    // With a log attached, the steps equal the number of whole rows before the
                    // cut; the row that failed is not reported. Otherwise the log is not connected
                    // and stays at 0.
                    EXPECT_EQ(Log.steps, Told ? CutRow : 0);
                    const int X = W - 1, Y = CutRow - 1; // the last whole row is in
                    EXPECT_EQ(G.GetPixel(X, Y), RGB(Scaled(X % (MaxVal + 1)), Scaled(Y),
                                                    Scaled((X + Y) % (MaxVal + 1))));
                    // Even the two pixels that were complete in the file are not kept. G still
                    // held a full picture of the same size, so zeros also show that the old pixels
                    // were cleared.
                    for (int X0 : {0, 1, 2}) EXPECT_EQ(G.GetPixel(X0, CutRow), 0u) << X0;
                }
        }
}

TEST(PxMReader, FormsChooseFormatAndPalette) {
    struct TCase {
        const char* file;
        TPGBitCount bitCount;
        TPaletteIdent palette;
    } Cases[] = {
        {"P1 1 1 0 ", pgbc1, pBlackWhite},       {"P4 1 1 \x80", pgbc1, pBlackWhite},
        {"P2 1 1 9 0 ", pgbc8, pGray256},        {"P5 1 1 9 \x01", pgbc8, pGray256},
        {"P3 1 1 9 0 0 0 ", pgbc24, pTrueColor}, {"P6 1 1 9 \x01\x01\x01", pgbc24, pTrueColor},
    };
    // The form alone decides: a maxval of 9 still gives the full palette of 256 greys, because
    // samples are scaled to that range.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.file);
        TPixelGraphic G;
        ReadWith(Reader, Text(C.file), G);
        EXPECT_EQ(G.BitCount(), C.bitCount);
        EXPECT_EQ(G.PaletteIdent(), C.palette);
    }
}

TEST(PxMReader, BitmapRowsAreComplementedWhole) {
    // 10 pixels: two bytes; the bits beyond the width are complemented too.
    TPixelGraphic G;
    // The second byte holds two pixels in its top bits and six unused ones. 0x3F becomes 0xC0, so
    // the unused bits turn to 0, and 0x0F becomes 0xF0. In memory the two bytes are padded to a
    // row of 4.
    ReadWith(Reader, Text("P4 10 1 \x0f\x3f"), G);
    EXPECT_EQ(G.BytesPerRow(), 4);
    EXPECT_EQ(G.ScanLine(0)[0], 0xF0);
    EXPECT_EQ(G.ScanLine(0)[1], 0xC0);
}

TEST(PxMReader, Failures) {
    struct TCase {
        const char* what;
        // The large numbers are chosen to look harmless if cut to 32 bits: 4294967297 would become
        // 1 and 4294967551 would become 255. 2147483648 is one above the largest int32_t. In the
        // header cut short, the last number lacks the byte that has to end it.
        std::string file;
        // Tells which check fires first: size 0 is an unsupported form, while a number too large
        // is named by its field. A maxval of 300 is refused in raw files but accepted in text.
        std::string message;
    } Cases[] = {
        {"not P", "Q5 1 1 255 \x01", "PBM, PGM, PPM: Not a PBM, PGM, PPM file"},
        {"P7", "P7 1 1 255 \x01", "PBM, PGM, PPM: Unknown subformat"},
        {"width 0", "P5 0 1 255 ", "PBM, PGM, PPM: Not supported subformat"},
        {"height 0", "P2 1 0 255 ", "PBM, PGM, PPM: Not supported subformat"},
        {"raw maxval 300", "P5 1 1 300 \x01\x01", "PBM, PGM, PPM: Not supported subformat"},
        {"maxval 0", "P2 1 1 0 0 ", "PBM, PGM, PPM: Invalid value for maxval"},
        {"raw maxval 0", "P6 1 1 0 \x01\x01\x01", "PBM, PGM, PPM: Invalid value for maxval"},
        {"width beyond 32 bits", "P5 4294967297 1 255 \x01", "PBM, PGM, PPM: Width out of range"},
        {"height of 2^31", "P5 1 2147483648 255 \x01", "PBM, PGM, PPM: Height out of range"},
        {"maxval beyond 32 bits", "P2 1 1 4294967551 1 ", "PBM, PGM, PPM: maxval out of range"},
        {"header cut short", "P6 1 1 255", "PBM, PGM, PPM: Unexpected end of file"},
        {"pixels cut short", "P6 1 1 255 \x01\x01", "PBM, PGM, PPM: Unexpected end of file"},
        {"P1 digits in one run, more pixels", "P1 4 1 0110\n",
         "PBM, PGM, PPM: Unexpected end of file"},
        {"comment to the end of the file", "P2 1 1 255 #no line feed",
         "PBM, PGM, PPM: Unexpected end of file"},
        {"empty", "", "PBM, PGM, PPM: Unexpected end of file"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.what);
        TPixelGraphic G;
        EXPECT_EQ(MessageOf<EPGPxMFileFormatReader>([&] { ReadWith(Reader, Text(C.file), G); }),
                  C.message);
    }
    // The file itself is valid, so the index is the sole reason for the refusal.
    ExpectIndexRefused<EPGPxMFileFormatReader>(Reader, Text("P5 1 1 255 \x01"),
                                               "PxM: Index invalid",
                                               "PBM, PGM, PPM: Invalid value for Index");
}

TEST(PxMReader, Info) {
    struct TCase {
        // These texts end after the height, without maxval or pixels. Information must therefore
        // come from magic and size alone; reading the same text as a picture would run out of
        // data.
        const char* file;
        std::string variant;
        int bitCount;
        std::string colors;
    } Cases[] = {
        {"P1 3 2 ", "ASCII", 1, "2"},      {"P2 3 2 ", "ASCII", 8, "256"},
        {"P3 3 2 ", "ASCII", 24, "16.7M"}, {"P4 3 2 ", "Binary", 1, "2"},
        {"P5 3 2 ", "Binary", 8, "256"},   {"P6#c\n3 2 ", "Binary", 24, "16.7M"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.file);
        EXPECT_EQ(InfoWith(Reader, Text(C.file)),
                  (TInfo{C.variant, "", C.colors, 3, 2, C.bitCount, 1}));
    }
    // A wrong magic raises the same exceptions and messages here as in a full read.
    EXPECT_EQ(MessageOf<EPGPxMFileFormatReader>([&] { InfoWith(Reader, Text("X6 1 1 ")); }),
              "PBM, PGM, PPM: Not a PBM, PGM, PPM file");
    EXPECT_EQ(MessageOf<EPGPxMFileFormatReader>([&] { InfoWith(Reader, Text("P9 1 1 ")); }),
              "PBM, PGM, PPM: Unknown subformat");
}

TEST(PxMReader, TheMagicChoosesTheReader) {
    struct TCase {
        const char* magic;
        const char* extension; // of the reader expected, "" for none
    } Cases[] = {
        {"P1", "pbm"}, {"P4", "pbm"}, {"P2", "pgm"}, {"P5", "pgm"},
        {"P3", "ppm"}, {"P6", "ppm"}, {"P7", ""},    {"p6", ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.magic);
        TMemoryStream S(Text(std::string(C.magic) + " 1 1 255 "));
        // "ppm" is passed each time, so a result of pbm or pgm shows that the content outweighs
        // the extension. Null means that no reader accepts the data, as with P7 or a small p, and
        // is turned into an empty text before Extension is called.
        TFileFormatReader* Found = FindReader(S, "ppm");
        EXPECT_EQ(Found ? Found->Extension() : std::string(), C.extension);
    }
    // A grey map named .ppm is a grey map.
    TMemoryStream S(Text("P2 1 1 255 9 "));
    TPixelGraphic G;
    ReadFromStream(G, S, "ppm");
    EXPECT_EQ(G.BitCount(), pgbc8);
}

TEST(PxMReader, ProgressAndAbort) {
    const TBytes File = Text("P5 1 3 255 \x01\x02\x03");
    {
        TPixelGraphic G;
        ExpectAbortEndsQuietly(Reader, File, G, 1);
        // The abort leaves rows 0 and 1 in the picture, while the last one keeps its cleared value
        // 0 and not the 3 from the file.
        EXPECT_EQ(G.GetPixel(0, 1), 2u);
        EXPECT_EQ(G.GetPixel(0, 2), 0u);
    }
    // Dropping the last byte removes the whole third row, so the failure comes after earlier rows
    // have been read.
    ExpectFailureEndsProgress<EPGPxMFileFormatReader>(Reader, TBytes(File.begin(), File.end() - 1));
}
