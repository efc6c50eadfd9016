/*
 * Writes small TIFF files into memory, each showing one layout, count or error, and compares what
 * the reader makes of them with expected colours, messages and information. Basic lists the tags
 * of a plain one-strip image, With and Without change that list, and BuildTIFF lays it out in
 * either byte order. Read, ReadError, GetInfo and GetInfoError pass the bytes to one shared
 * reader. Fixture files take the same path, with the expected colours mostly decoded by PNMColors
 * from a PNM file.
 */
#include "PGReaders.h"
#include "readers/TIF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// ---- A small TIFF writer for files that show one thing each ----

enum : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5 };

// One tag of the IFD. The count is written as it stands and is not derived from values, so an
// entry can claim more or fewer than it has.
struct TEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint32_t> values;  // written at an offset when they do not fit in 4 bytes
    std::optional<uint32_t> field; // the raw value field, overriding Values
};

// A SHORT is written in two bytes, so a V above 65535 would lose its upper bits; Long takes such
// values.
TEntry Short(uint16_t Tag, uint32_t V) {
    return {Tag, SHORT, 1, {V}, {}};
}
TEntry Long(uint16_t Tag, uint32_t V) {
    return {Tag, LONG, 1, {V}, {}};
}
// The count follows the list. Tests that need a false count use Raw.
TEntry Shorts(uint16_t Tag, std::vector<uint32_t> V) {
    return {Tag, SHORT, uint32_t(V.size()), std::move(V), {}};
}
TEntry Longs(uint16_t Tag, std::vector<uint32_t> V) {
    return {Tag, LONG, uint32_t(V.size()), std::move(V), {}};
}
// An entry whose value field is given as it is, whatever its count claims.
TEntry Raw(uint16_t Tag, uint16_t Type, uint32_t Count, uint32_t Field) {
    return {Tag, Type, Count, {}, Field};
}

// Header, then Data at offset 8 (strip offsets of the tests point into it), then the IFD,
// then the values that do not fit into their entries. Entries stay in the order given.
std::vector<uint8_t> BuildTIFF(bool Little, const std::vector<TEntry>& Entries,
                               const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> F;
    auto Put = [&](uint64_t V, int Width, std::vector<uint8_t>& To) {
        for (int I = 0; I < Width; ++I) {
            // The shift picks the byte to write next: 42 in two bytes comes out as 2A 00 in a
            // little-endian file and as 00 2A in a big-endian one.
            int Shift = Little ? 8 * I : 8 * (Width - 1 - I);
            To.push_back(uint8_t(V >> Shift));
        }
    };
    // Any type other than SHORT and LONG is written one byte per value. That does not suit
    // RATIONAL, so the tests give such entries through Raw.
    auto Width = [](uint16_t Type) { return Type == SHORT ? 2 : Type == LONG ? 4 : 1; };
    F.push_back(Little ? 'I' : 'M');
    F.push_back(Little ? 'I' : 'M');
    Put(42, 2, F);
    // The IFD follows the data directly, without padding: 12 data bytes put it at 20.
    const uint32_t IFD = uint32_t(8 + Data.size());
    Put(IFD, 4, F);
    F.insert(F.end(), Data.begin(), Data.end());
    std::vector<uint8_t> Extra;
    // Behind the IFD, which takes 2 bytes for the number of entries, 12 for each entry and 4 for
    // the offset of the next IFD. With Basic's 8 entries and 12 data bytes this is 20 + 2 + 96 + 4
    // = 122.
    const uint32_t ExtraAt = IFD + 2 + 12 * uint32_t(Entries.size()) + 4;
    Put(Entries.size(), 2, F);
    for (const TEntry& E : Entries) {
        Put(E.tag, 2, F);
        Put(E.type, 2, F);
        Put(E.count, 4, F);
        // The raw field is a four-byte number in the file's byte order, so in a big-endian file
        // its upper half comes first.
        if (E.field) {
            Put(*E.field, 4, F);
            continue;
        }
        std::vector<uint8_t> Values;
        for (uint32_t V : E.values) Put(V, Width(E.type), Values);
        if (Values.size() <= 4) {
            // Short values sit at the left of the field in both byte orders: a SHORT of 8 in a
            // big-endian file becomes 00 08 00 00.
            Values.resize(4, 0);
            F.insert(F.end(), Values.begin(), Values.end());
        } else {
            // The offset has to be taken before Extra grows, as it must point at the first byte of
            // these values.
            Put(ExtraAt + Extra.size(), 4, F);
            Extra.insert(Extra.end(), Values.begin(), Values.end());
        }
    }
    // A next-IFD offset of 0 ends the chain, so each file built here holds one image.
    Put(0, 4, F);
    F.insert(F.end(), Extra.begin(), Extra.end());
    return F;
}

enum : uint16_t {
    tNewSubfileType = 254,
    tImageWidth = 256,
    tImageLength = 257,
    tBitsPerSample = 258,
    tCompression = 259,
    tPhotometric = 262,
    tStripOffsets = 273,
    tSamplesPerPixel = 277,
    tRowsPerStrip = 278,
    tStripByteCounts = 279,
    tPlanarConfiguration = 284,
    tColorMap = 320,
};

// The entries of a one-strip image whose data starts at offset 8; tests replace or add some.
std::vector<TEntry> Basic(uint32_t W, uint32_t H, std::vector<uint32_t> Bits, uint32_t Photometric,
                          uint32_t Compression = 1) {
    // SamplesPerPixel follows from the number of bit depths, so the two agree unless a test
    // replaces one. StripByteCounts is not among the entries, and the reader has to manage without
    // it.
    const uint32_t Samples = uint32_t(Bits.size());
    return {Long(tImageWidth, W),
            Long(tImageLength, H),
            Shorts(tBitsPerSample, Bits),
            Short(tCompression, Compression),
            Short(tPhotometric, Photometric),
            Longs(tStripOffsets, {8}),
            Short(tSamplesPerPixel, Samples),
            Long(tRowsPerStrip, H)};
}

// Appends without looking for duplicates. As the reader takes the last entry of a tag, adding a
// tag that is already there overrides its value; Without is needed where the old entry must be
// gone.
std::vector<TEntry> With(std::vector<TEntry> Entries, std::vector<TEntry> More) {
    Entries.insert(Entries.end(), More.begin(), More.end());
    return Entries;
}

std::vector<TEntry> Without(std::vector<TEntry> Entries, uint16_t Tag) {
    std::erase_if(Entries, [Tag](const TEntry& E) { return E.tag == Tag; });
    return Entries;
}

// ---- Reading ----

TTIFFileFormatReader& Reader() {
    // Built on first use and then shared by the tests, so nothing kept from one file may influence
    // the next.
    static TTIFFileFormatReader R;
    return R;
}

void Read(const std::vector<uint8_t>& File, TPixelGraphic& G, int32_t Index = 0,
          const TPGLoadOptions& Options = {}) {
    TMemoryStream S(File);
    ReadPicture(Reader(), S, G, Index, Options);
}

TPGLoadOptions WarningAction(TPGWarningAction Action) {
    TPGLoadOptions Options;
    Options.decode.warningAction = Action;
    return Options;
}

// "CLASSNAME: MESSAGE" of a failure.
std::string Failure(const Exception& E) {
    return std::string(E.ClassName()) + ": " + E.what();
}

// What reading File raises, or "" when it reads.
std::string ReadError(const std::vector<uint8_t>& File, int32_t Index = 0) {
    TPixelGraphic G;
    try {
        // With pgwaRaise a warning becomes an exception too, so it shows up in the returned text
        // and no message box is asked for.
        Read(File, G, Index, WarningAction(pgwaRaise));
    } catch (const Exception& E) {
        return Failure(E);
    }
    return "";
}

struct TInfo {
    std::string variant, detail, colors;
    int32_t width = -1, height = -1, bitCount = -1, imageCount = -1;
};

TInfo GetInfo(const std::vector<uint8_t>& File, int32_t Index = 0) {
    TMemoryStream S(File);
    TPGPictureInfo I;
    Reader().GetInfo(S, Index, I);
    // Values are matched to TInfo's members by position, so the two orders have to change
    // together; swapped strings or numbers would still compile.
    return {I.variant, I.detail, I.colors, I.width, I.height, I.bitCount, I.imageCount};
}

std::string GetInfoError(const std::vector<uint8_t>& File, int32_t Index = 0) {
    try {
        GetInfo(File, Index);
    } catch (const Exception& E) {
        return Failure(E);
    }
    return "";
}

std::vector<uint8_t> Fixture(const std::string& Name) {
    // Binary mode keeps line-end bytes inside the picture data unchanged on each platform.
    std::ifstream In(std::string(TUIKELO_FIXTURES_DIR) + "/tiff/" + Name, std::ios::binary);
    // EXPECT rather than ASSERT, because the latter returns without a value and cannot be used in
    // this function.
    EXPECT_TRUE(In) << Name;
    return {std::istreambuf_iterator<char>(In), {}};
}

// Every pixel's colour, top row first.
std::vector<TColor> Colors(const TPixelGraphic& G) {
    std::vector<TColor> C;
    // GetPixelColor looks indexes up in the palette, so palette, grey and RGB pictures can be
    // compared with the same list of colours.
    for (int32_t Y = 0; Y < G.Height(); ++Y)
        for (int32_t X = 0; X < G.Width(); ++X) C.push_back(G.GetPixelColor(X, Y));
    return C;
}

// The pixels of a binary PNM file (P4, P5, P6) as colours.
std::vector<TColor> PNMColors(const std::vector<uint8_t>& F, int32_t& W, int32_t& H) {
    // Skips the two characters of the signature.
    size_t At = 2;
    // Reads one decimal number after any white space and leaves At on the character behind it.
    // Comment lines in the header are not understood, so the reference files must do without them.
    auto Number = [&] {
        while (isspace(F[At])) ++At;
        int N = 0;
        while (isdigit(F[At])) N = N * 10 + (F[At++] - '0');
        return N;
    };
    const char Kind = char(F[1]);
    W = Number();
    H = Number();
    // P4 files have no maximum in their header; reading one would eat into the pixels.
    const int Max = Kind == '4' ? 1 : Number();
    // Exactly one white-space character separates header and pixels. Skipping more could swallow a
    // pixel byte that looks like a space.
    ++At;
    std::vector<TColor> C;
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            if (Kind == '4') {
                // Rows are padded to whole bytes, the leftmost pixel is in the top bit, and a set
                // bit is black. With W = 10 a row takes 2 bytes, and pixel 9 is bit 6 of the
                // second.
                const bool Black = F[At + Y * ((W + 7) / 8) + X / 8] >> (7 - X % 8) & 1;
                C.push_back(Black ? RGB(0, 0, 0) : RGB(255, 255, 255));
            } else if (Kind == '5') {
                // Stretches the grey to 0..255: with Max = 15 a value of 5 becomes 85.
                const int V = F[At + Y * W + X] * 255 / Max;
                C.push_back(RGB(V, V, V));
            } else {
                // Max is not applied here, so colour references need a maximum of 255.
                const uint8_t* P = &F[At + 3 * (Y * W + X)];
                C.push_back(RGB(P[0], P[1], P[2]));
            }
        }
    return C;
}

// ---- Byte orders, strips, warnings ----

TEST(TIFReader, LittleAndBigEndianGiveOnePicture) {
    // Samples of 8 bits look the same in both byte orders. What differs between the two files is
    // the header, the IFD and the values placed behind it.
    const std::vector<uint8_t> Pixels = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
    TPixelGraphic II, MM;
    Read(BuildTIFF(true, Basic(2, 2, {8, 8, 8}, 2), Pixels), II);
    Read(BuildTIFF(false, Basic(2, 2, {8, 8, 8}, 2), Pixels), MM);
    EXPECT_EQ(Colors(II), (std::vector<TColor>{RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90),
                                               RGB(1, 2, 3)}));
    EXPECT_EQ(Colors(MM), Colors(II));
    EXPECT_EQ(GetInfo(BuildTIFF(true, Basic(2, 2, {8, 8, 8}, 2), Pixels)).variant,
              "I, Uncompr., RGB");
    EXPECT_EQ(GetInfo(BuildTIFF(false, Basic(2, 2, {8, 8, 8}, 2), Pixels)).variant,
              "M, Uncompr., RGB");
}

TEST(TIFReader, ShortStripOffsetsInTheValueField) {
    // Two strips of one row each; the second strip comes first in the file.
    for (bool Little : {true, false}) {
        // Two SHORTs fill the value field exactly, so nothing is written behind the IFD. Row 0
        // comes from offset 11, which holds 1, 2, 3, and row 1 from offset 8, which holds 4, 5, 6.
        // A reader that took the field for an offset or ignored the order would fail.
        auto Entries = With(Without(Without(Basic(3, 2, {8}, 1), tStripOffsets), tRowsPerStrip),
                            {Shorts(tStripOffsets, {11, 8}), Short(tRowsPerStrip, 1)});
        TPixelGraphic G;
        Read(BuildTIFF(Little, Entries, {4, 5, 6, 1, 2, 3}), G);
        EXPECT_EQ(Colors(G), (std::vector<TColor>{RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3),
                                                  RGB(4, 4, 4), RGB(5, 5, 5), RGB(6, 6, 6)}));
    }
}

TEST(TIFReader, RowsPerStripAbsent) {
    TPixelGraphic G;
    Read(BuildTIFF(true, Without(Basic(2, 2, {8}, 1), tRowsPerStrip), {1, 2, 3, 4}), G);
    EXPECT_EQ(G.GetPixel(1, 1), 4u);
    // Without RowsPerStrip the image counts as a single strip, which two strip offsets contradict.
    auto TwoStrips = With(Without(Without(Basic(2, 2, {8}, 1), tRowsPerStrip), tStripOffsets),
                          {Longs(tStripOffsets, {8, 10})});
    EXPECT_EQ(ReadError(BuildTIFF(true, TwoStrips, {1, 2, 3, 4})),
              "EPGTIFFileFormatReader: TIFF: Invalid RowsPerStrip");
}

// One reaction to the warning and its outcome. The answer and the buttons matter where a box is
// shown; with boxes at 0 the callback does not run and neither is looked at.
struct TWarningCase {
    TPGWarningAction action;
    bool answersOk;
    std::string error; // "" when the image is read as one strip
    int boxes;
    TPGMessageBoxButtons buttons;
};

TEST(TIFReader, RowsPerStripMinusOneUnderEachWarningReaction) {
    const std::string Warning = "NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
    auto Image = [](uint32_t H) {
        // 4294967295 is -1 when taken as a signed 32-bit number, which is how it enters the strip
        // calculation.
        return With(Without(Basic(2, H, {8}, 1), tRowsPerStrip),
                    {Long(tRowsPerStrip, 4294967295u)});
    };
    // One row: (1 + -1 - 1) div -1 = 1 strip, as the file has.
    TPixelGraphic One;
    // Under pgwaRaise the read would fail on any warning, so this also proves that one row causes
    // none.
    Read(BuildTIFF(true, Image(1), {7, 9}), One, 0, WarningAction(pgwaRaise));
    EXPECT_EQ(One.GetPixel(1, 0), 9u);

    // With three rows the calculation gives (3 + -1 - 1) div -1 = -1, while the file has one
    // strip, hence the warning. Cancelling the box ends in the same error as raising at once.
    const std::vector<TWarningCase> Cases = {
        {pgwaIgnore, true, "", 0, pgmbOK},
        {pgwaOKBox, true, "", 1, pgmbOK},
        {pgwaOKCancelBox, true, "", 1, pgmbOKCancel},
        {pgwaOKCancelBox, false, "EPGTIFFileFormatReader: TIFF: " + Warning, 1, pgmbOKCancel},
        {pgwaRaise, true, "EPGTIFFileFormatReader: TIFF: " + Warning, 0, pgmbOK},
    };
    for (const TWarningCase& C : Cases) {
        int Boxes = 0;
        TPGLoadOptions Options = WarningAction(C.action);
        Options.decode.warningBox = [&](const TPGWarning& W, TPGMessageBoxButtons Buttons) {
            ++Boxes;
            EXPECT_EQ(W.text, Warning);
            EXPECT_EQ(W.caption, "TIFF-Warning");
            EXPECT_EQ(Buttons, C.buttons);
            // True lets the read go on with the one strip; false makes it fail with the warning's
            // text.
            return C.answersOk;
        };
        TPixelGraphic G;
        std::string Error;
        try {
            Read(BuildTIFF(true, Image(3), {1, 2, 3, 4, 5, 6}), G, 0, Options);
        } catch (const EPGTIFFileFormatReader& E) {
            Error = Failure(E);
        }
        EXPECT_EQ(Error, C.error) << int(C.action);
        EXPECT_EQ(Boxes, C.boxes) << int(C.action);
        if (C.error.empty()) {
            EXPECT_EQ(G.GetPixel(1, 2), 6u) << int(C.action);
        }
    }
}

// ---- PackBits ----

TEST(TIFReader, PackBitsRuns) {
    // Row 0: literal 3, repeat 5 of 9; row 1: -128 (skipped), repeat 8 of 7.
    const std::vector<uint8_t> Data = {2, 1, 2, 3, uint8_t(-4), 9, 0x80, uint8_t(-7), 7};
    // A count byte n from 0 to 127 is followed by n + 1 literal bytes, and one from -127 to -1 by
    // a single byte to be repeated 1 - n times. So 2 gives three literals, -4 gives 1 + 4 = 5
    // nines and -7 gives 8 sevens.
    TPixelGraphic G;
    Read(BuildTIFF(false, Basic(8, 2, {8}, 1, 32773), Data), G);
    std::vector<uint32_t> Got;
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 8; ++X) Got.push_back(G.GetPixel(X, Y));
    EXPECT_EQ(Got, (std::vector<uint32_t>{1, 2, 3, 9, 9, 9, 9, 9, 7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(TIFReader, PackBitsRunPastTheRowEnd) {
    // A valid first row of 8 bytes, so that the message has to name row 1, counted from 0.
    const std::vector<uint8_t> Row0 = {uint8_t(-7), 1};
    for (const std::vector<uint8_t>& Row1 : {
             std::vector<uint8_t>{8, 1, 2, 3, 4, 5, 6, 7, 8, 9},  // literal of 9 for 8 bytes
             std::vector<uint8_t>{3, 1, 2, 3, 4, uint8_t(-4), 0}, // 4 + 5
         }) {
        std::vector<uint8_t> Data = Row0;
        Data.insert(Data.end(), Row1.begin(), Row1.end());
        // With these bytes in place the overrun itself must cause the failure, and not the end of
        // the stream.
        Data.resize(Data.size() + 16, 0); // what would follow in a real file
        EXPECT_EQ(ReadError(BuildTIFF(true, Basic(8, 2, {8}, 1, 32773), Data)),
                  "EPGTIFFileFormatReader: TIFF (PackBits): Invalid count of bytes in row 1");
    }
}

// ---- Pixel layouts ----

TEST(TIFReader, CMYKArithmetic) {
    // Each channel is 255 less its ink less black, and not below 0. For the last case red is 255 -
    // 10 - 40 = 205; for 100 with black 200 the result would be -45 and becomes 0.
    struct TCase {
        uint8_t c, m, y, k;
        TColor expected;
    };
    const std::vector<TCase> Cases = {
        {0, 0, 0, 0, RGB(255, 255, 255)},
        {255, 0, 0, 0, RGB(0, 255, 255)},
        {100, 100, 100, 200, RGB(0, 0, 0)},
        {10, 20, 30, 40, RGB(205, 195, 185)},
    };
    std::vector<uint8_t> Data;
    for (const TCase& C : Cases) Data.insert(Data.end(), {C.c, C.m, C.y, C.k});
    TPixelGraphic G;
    Read(BuildTIFF(true, Basic(uint32_t(Cases.size()), 1, {8, 8, 8, 8}, 5), Data), G);
    for (size_t I = 0; I < Cases.size(); ++I)
        EXPECT_EQ(G.GetPixelColor(int32_t(I), 0), Cases[I].expected) << I;
}

TEST(TIFReader, FourthRGBSampleIsDropped) {
    TPixelGraphic G;
    // The fourth samples are 255 and 0. Both pixels keep their colours, so the sample is neither
    // blended in nor taken for black ink.
    Read(BuildTIFF(true, Basic(2, 1, {8, 8, 8, 8}, 2), {1, 2, 3, 255, 4, 5, 6, 0}), G);
    EXPECT_EQ(Colors(G), (std::vector<TColor>{RGB(1, 2, 3), RGB(4, 5, 6)}));
}

TEST(TIFReader, WhiteIsZeroInverts) {
    struct TCase {
        uint32_t bits;
        std::vector<uint8_t> data;
        std::vector<uint32_t> pixels;
    };
    // Each sample is subtracted from the highest value of its depth. The nibbles 0, 15, 3 of the
    // 4-bit case become 15, 0, 12, and 200 in 8 bits becomes 55.
    const std::vector<TCase> Cases = {
        {1, {0b10100000}, {0, 1, 0}},
        {4, {0x0F, 0x30}, {15, 0, 12}},
        {8, {0, 200, 255}, {255, 55, 0}},
    };
    for (const TCase& C : Cases) {
        TPixelGraphic G;
        Read(BuildTIFF(true, Basic(3, 1, {C.bits}, 0), C.data), G);
        for (int X = 0; X < 3; ++X) EXPECT_EQ(G.GetPixel(X, 0), C.pixels[X]) << C.bits;
        // Bits past the last pixel stay 0.
        const uint32_t Used = C.bits * 3 % 8;
        if (Used) {
            // Inverting whole bytes would turn the padding into ones. For 4 bits, 12 bits are
            // used, so the lower half of byte 1 is checked with 0xFF >> 4 = 0x0F; for 1 bit the
            // mask is 0x1F. At 8 bits there is no padding to check.
            EXPECT_EQ(G.ScanLine(0)[C.bits * 3 / 8] & (0xFF >> Used), 0) << C.bits;
        }
    }
}

TEST(TIFReader, Palettes) {
    auto Palette = [](uint32_t Bits, std::vector<TEntry> More) {
        return With(Basic(2, 1, {Bits}, 3), std::move(More));
    };
    // A ColorMap holds all reds, then all greens, then all blues: 3 * 16 values for 4 bits, so
    // entry 1 is found at 1, 17 and 33.
    std::vector<uint32_t> Map(48, 0);
    Map[1] = 0xFFFF;      // red of entry 1
    Map[16 + 1] = 0x00FF; // green of entry 1
    Map[32 + 1] = 0x1234; // blue of entry 1
    TPixelGraphic G4;
    Read(BuildTIFF(true, Palette(4, {Shorts(tColorMap, Map)}), {0x01}), G4);
    EXPECT_EQ(G4.PaletteCount(), 16);
    // The upper byte of each 16-bit value is kept: 0x00FF gives 0 and 0x1234 gives 0x12.
    EXPECT_EQ(G4.GetPaletteEntry(1), RGB(255, 0, 0x12));
    EXPECT_EQ(G4.GetPixel(1, 0), 1u);

    // 1 bit: black and white whatever the ColorMap holds.
    std::vector<uint32_t> Map1 = {0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0};
    TPixelGraphic G1;
    // The map would make entry 0 white and entry 1 black, the reverse of what is expected below.
    // In 0x40 the second bit from the left is set, so pixel 1 has index 1.
    Read(BuildTIFF(true, Palette(1, {Shorts(tColorMap, Map1)}), {0x40}), G1);
    EXPECT_EQ(G1.GetPaletteEntry(0), RGB(0, 0, 0));
    EXPECT_EQ(G1.GetPaletteEntry(1), RGB(255, 255, 255));
    EXPECT_EQ(G1.GetPixel(1, 0), 1u);

    TPixelGraphic G8;
    // An 8-bit palette image without a ColorMap is still read, but the picture gets no palette
    // entries.
    Read(BuildTIFF(true, Palette(8, {}), {0, 1}), G8);
    EXPECT_EQ(G8.PaletteCount(), 0);
}

TEST(TIFReader, AbortAfterFirstRow) {
    TPixelGraphic G;
    int Starts = 0, Ends = 0;
    TPGLoadOptions Load;
    Load.progress.start = [&](TNotifier*) { ++Starts; };
    Load.progress.end = [&](TNotifier*) { ++Ends; };
    Load.progress.step = [](TNotifier*, int32_t Step, int32_t Max, bool& Abort) {
        EXPECT_EQ(Max, 3);
        // Step 0 is reported when the first row is done, so that row survives and the later ones
        // stay 0.
        Abort = Step == 0;
    };
    // No exception is expected: an abort ends the read quietly, with the picture at full size and
    // with start and end called once each.
    Read(BuildTIFF(true, Basic(2, 3, {8}, 1), {1, 2, 3, 4, 5, 6}), G, 0, Load);
    EXPECT_EQ(G.Width(), 2);
    EXPECT_EQ(G.Height(), 3);
    EXPECT_EQ(G.GetPixel(1, 0), 2u);
    EXPECT_EQ(G.GetPixel(0, 1), 0u);
    EXPECT_EQ(G.GetPixel(1, 2), 0u);
    EXPECT_EQ(Starts, 1);
    EXPECT_EQ(Ends, 1);
}

// ---- Refusals ----

struct TRefusal {
    std::string what;
    std::vector<uint8_t> file;
    std::string message;
};

TEST(TIFReader, Refusals) {
    // Enough bytes for the uncompressed images below, so that a refusal comes from their tags and
    // not from missing pixels.
    const std::vector<uint8_t> P = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<TRefusal> Cases = {
        {"LZW", Fixture("refused-lzw.tif"),
         "EPGTIFFileFormatReader: TIFF: Unsupported compression LZW"},
        {"planar 2", Fixture("refused-planar2.tif"),
         "EPGTIFFileFormatReader: TIFF: PlanarConfiguration invalid"},
        {"16-bit grey", Fixture("refused-grey16.tif"),
         "EPGTIFFileFormatReader: TIFF: Invalid SamplesPerPixel"},
        {"photometric 4", BuildTIFF(true, Basic(8, 1, {1}, 4), P),
         "EPGTIFFileFormatReader: TIFF: Invalid SamplesPerPixel"},
        {"1-bit RGB", BuildTIFF(true, Basic(1, 1, {1, 1, 1}, 2), P),
         "EPGTIFFileFormatReader: TIFF: Invalid SamplesPerPixel"},
        {"compression absent", BuildTIFF(true, Without(Basic(2, 1, {8}, 1), tCompression), P),
         "EPGTIFFileFormatReader: TIFF: Unsupported compression 0"},
        {"compression 3", BuildTIFF(true, Basic(2, 1, {8}, 1, 3), P),
         "EPGTIFFileFormatReader: TIFF: Unsupported compression Group 3 Fax"},
        {"compression 7", BuildTIFF(true, Basic(2, 1, {8}, 1, 7), P),
         "EPGTIFFileFormatReader: TIFF: Unsupported compression 7"},
        {"SamplesPerPixel absent",
         BuildTIFF(true, Without(Basic(2, 1, {8}, 1), tSamplesPerPixel), P),
         "EPGTIFFileFormatReader: TIFF: Invalid SamplesPerPixel"},
        {"two BitsPerSample for three samples",
         BuildTIFF(true,
                   With(Without(Basic(2, 1, {8, 8, 8}, 2), tBitsPerSample),
                        {Shorts(tBitsPerSample, {8, 8})}),
                   P),
         "EPGTIFFileFormatReader: TIFF: Invalid count of SamplesPerPixel"},
        {"width as RATIONAL",
         BuildTIFF(true, With(Basic(2, 1, {8}, 1), {Raw(256, RATIONAL, 1, 0)}), P),
         "EPGTIFFileFormatReader: TIFF: Unsupported field Type: 5"},
        {"no signature",
         {'I', 'I', 43, 0, 8, 0, 0, 0},
         "EPGTIFFileFormatReader: TIFF: Not a TIF file"},
        {"two strips, no warning",
         BuildTIFF(
             true,
             With(Without(Basic(2, 3, {8}, 1), tStripOffsets), {Longs(tStripOffsets, {8, 8})}), P),
         "EPGTIFFileFormatReader: TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div "
         "RowsPerStrip"},
    };
    // ReadError puts the class name in front, so the exact exception class is compared too. In the
    // case of two strips the calculation gives (3 + 3 - 1) div 3 = 1, but two offsets are present.
    // The RATIONAL width is added behind Basic's own and is the one examined.
    for (const TRefusal& C : Cases) EXPECT_EQ(ReadError(C.file), C.message) << C.what;
}

TEST(TIFReader, OnlyTheFirstImageIsRead) {
    const auto File = Fixture("two-pages-grey8-rgb24.tif");
    TPixelGraphic G;
    Read(File, G, 0);
    EXPECT_EQ(G.BitCount(), pgbc8);
    int32_t W = 0, H = 0;
    // The colours have to be those of the grey page. Index 1 is refused by reading and by GetInfo
    // alike, in agreement with the image count of 1.
    EXPECT_EQ(Colors(G), PNMColors(Fixture("grey.pgm"), W, H));
    EXPECT_EQ(ReadError(File, 1), "EPGTIFFileFormatReader: TIFF: Index invalid");
    EXPECT_EQ(GetInfoError(File, 1), "EPGTIFFileFormatReader: TIFF: Index invalid");
    EXPECT_EQ(GetInfo(File).imageCount, 1);
}

TEST(TIFReader, OffsetsCountFromWhereTheFileStarts) {
    std::vector<uint8_t> Data = {0xAA, 0xBB, 0xCC};
    const auto File = BuildTIFF(false, Basic(3, 1, {8}, 1), {7, 8, 9});
    Data.insert(Data.end(), File.begin(), File.end());
    TMemoryStream S(Data);
    // The strip offset in the file is still 8, although its data now lies at 11 in the stream. The
    // reader must add the position it started from to each offset.
    S.Seek(3, soBeginning);
    TPixelGraphic G;
    ReadPicture(Reader(), S, G, 0);
    EXPECT_EQ(G.GetPixel(2, 0), 9u);
}

TEST(TIFReader, FieldTypesAndRepeatedTags) {
    // BYTE and SHORT fields; a single value is taken from the value field whatever its count
    // claims (left-justified: the first two bytes in this big-endian file); the last entry of a
    // tag wins.
    auto Entries = Basic(9, 1, {8, 8, 8}, 2);
    // Three BYTE values fit into the value field, so they are stored there and not behind the IFD.
    Entries = With(Without(Without(Entries, tBitsPerSample), tSamplesPerPixel),
                   {{tBitsPerSample, BYTE, 3, {8, 8, 8}, {}},
                    {tSamplesPerPixel, BYTE, 1, {3}, {}},
                    Raw(tImageWidth, SHORT, 7, 0x00020000),
                    Long(tImageLength, 1)});
    TPixelGraphic G;
    Read(BuildTIFF(false, Entries, {1, 2, 3, 4, 5, 6}), G);
    EXPECT_EQ(G.Width(), 2);
    EXPECT_EQ(Colors(G), (std::vector<TColor>{RGB(1, 2, 3), RGB(4, 5, 6)}));
}

TEST(TIFReader, FieldsNotAskedForAreNotExamined) {
    // An ASCII tag, a RATIONAL tag and a BitsPerSample-like unknown tag with a silly count.
    auto Entries =
        With(Basic(2, 1, {8}, 1), {Raw(270, ASCII, 1000000, 0xFFFFFFF0),
                                   Raw(282, RATIONAL, 1, 0xFFFFFFF0), Raw(999, 77, 0xFFFFFFFF, 0)});
    // The offsets of the first two entries lie far beyond the file and type 77 is unknown, so
    // loading or checking any of the three would make this read fail.
    TPixelGraphic G;
    Read(BuildTIFF(true, Entries, {1, 2}), G);
    EXPECT_EQ(G.GetPixel(1, 0), 2u);
}

// ---- Offsets and counts beyond the file ----

TEST(TIFReader, NumbersBeyondTheFile) {
    const std::vector<uint8_t> P = {1, 2, 3, 4};
    struct TCase {
        std::string what;
        std::vector<TEntry> entries;
        std::string message;
        // False means that the failure comes before the picture gets its size. For 30000 * 20000
        // pixels of 3 bytes this matters, as 1.8 GB would otherwise be claimed for a file of a few
        // hundred bytes.
        bool sized; // the picture was sized before the failure
    };
    const std::string ReadErr = "EReadError: Stream read error";
    // Pictures below the library's size limit, which a small file cannot fill.
    const std::vector<TCase> Cases = {
        {"two billion strip offsets",
         With(Basic(2, 2, {8}, 1), {Raw(tStripOffsets, LONG, 0x7FFFFFFF, 8)}), ReadErr, false},
        {"ColorMap past the end", With(Basic(2, 2, {8}, 3), {Raw(tColorMap, SHORT, 768, 8)}),
         ReadErr, false},
        {"negative array offset",
         With(Basic(2, 2, {8}, 1), {Raw(tStripByteCounts, LONG, 2, 0xFFFFFFF0)}), ReadErr, false},
        {"strip past the end", With(Basic(2, 2, {8}, 1), {Longs(tStripOffsets, {1000})}), ReadErr,
         false},
        {"large picture from a small file",
         With(Basic(2, 2, {8, 8, 8}, 2),
              {Long(tImageWidth, 30000), Long(tImageLength, 20000), Long(tRowsPerStrip, 20000)}),
         ReadErr, false},
        {"large PackBits picture from a small file",
         With(Basic(2, 2, {8}, 1, 32773),
              {Long(tImageWidth, 40000), Long(tImageLength, 40000), Long(tRowsPerStrip, 40000)}),
         ReadErr, false},
        {"no rows, RowsPerStrip absent", Without(Basic(2, 0, {8}, 1), tRowsPerStrip),
         "EPGTIFFileFormatReader: TIFF: RowsPerStrip invalid", false},
        {"strip index outside StripOffsets",
         With(Without(Without(Basic(2, 2, {8}, 1), tRowsPerStrip), tStripOffsets),
              {Long(tRowsPerStrip, 0xFFFFFFFF)}),
         "EPGTIFFileFormatReader: TIFF: Strip index out of range", true},
    };
    for (const TCase& C : Cases) {
        // Read is called directly and not through ReadError, because the picture is examined after
        // the failure.
        TPixelGraphic G;
        std::string Message;
        try {
            Read(BuildTIFF(true, C.entries, P), G);
        } catch (const Exception& E) {
            Message = Failure(E);
        }
        EXPECT_EQ(Message, C.message) << C.what;
        // In the last case RowsPerStrip is -1, so two rows give (2 - 1 - 1) div -1 = 0 strips.
        // That agrees with the absent StripOffsets, and the failure comes when the first strip is
        // looked up, after sizing.
        EXPECT_EQ(G.Empty(), !C.sized) << C.what;
    }
    // A truncated IFD and a first-IFD offset past the end
    auto File = BuildTIFF(true, Basic(2, 2, {8}, 1), P);
    // All values fit into their entries here, so the file ends with the IFD. Ten bytes less remove
    // the next-IFD offset and half of the last entry.
    EXPECT_EQ(ReadError({File.begin(), File.end() - 10}), ReadErr);
    EXPECT_EQ(ReadError({'M', 'M', 0, 42, 0x7F, 0, 0, 0}), ReadErr);
}

// ---- Information ----

TEST(TIFReader, GetInfo) {
    // The file has no pixel data at all, so the information must come from the tags.
    auto RGBA = GetInfo(BuildTIFF(true, Basic(5, 3, {8, 8, 8, 8}, 2), {}));
    EXPECT_EQ(RGBA.bitCount, 32);
    // Four samples make 32 bits per pixel, but the fourth adds nothing to the number of colours.
    EXPECT_EQ(RGBA.colors, "16.7 M");
    EXPECT_EQ(RGBA.width, 5);
    EXPECT_EQ(RGBA.height, 3);
    EXPECT_EQ(RGBA.imageCount, 1);

    auto Pal4 = GetInfo(Fixture("pal4-packbits-MM.tif"));
    EXPECT_EQ(Pal4.bitCount, 4);
    EXPECT_EQ(Pal4.colors, "16");
    EXPECT_EQ(Pal4.variant, "M, PackBits, RGB Palette");
    EXPECT_EQ(Pal4.detail, "");

    auto LZW = GetInfo(Fixture("refused-lzw.tif"));
    EXPECT_EQ(LZW.detail, "(Unsupported compression)");
    // Dropping the first three characters, the byte order mark with its comma and space, keeps the
    // test independent of the fixture's byte order.
    EXPECT_EQ(LZW.variant.substr(3), "LZW, RGB");
    EXPECT_EQ(LZW.colors, "16.7 M");

    auto Seven = GetInfo(BuildTIFF(true, Basic(1, 1, {8, 8, 8}, 2, 7), {}));
    // A compression without a known name leaves its place between the commas empty, and unlike LZW
    // it is not reported in the detail.
    EXPECT_EQ(Seven.variant, "I, , RGB");
    EXPECT_EQ(Seven.detail, "");

    EXPECT_EQ(GetInfo(BuildTIFF(false, Basic(1, 1, {8, 8, 8, 8}, 5), {})).variant,
              "M, Uncompr., CMYK");
    EXPECT_EQ(GetInfo(BuildTIFF(false, Basic(1, 1, {1}, 0), {})).variant,
              "M, Uncompr., WhiteIsZero");
    EXPECT_EQ(GetInfo(BuildTIFF(false, Basic(1, 1, {8}, 1), {})).colors, "256");
    // GetInfo names the photometric value, whereas reading the same kind of image fails with a
    // message about SamplesPerPixel.
    EXPECT_EQ(GetInfoError(BuildTIFF(true, Basic(8, 1, {1}, 4), {})),
              "EPGTIFFileFormatReader: TIFF: Unsupported photometric interpretation 4");
}

// ---- Finding the reader ----

TEST(TIFReader, FoundByContentNotByExtension) {
    auto File = Fixture("rgb24-none-MM.tif");
    TMemoryStream S(File);
    // The misleading extension shows that the content decides.
    TFileFormatReader* R = FindReader(S, "jpg");
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->Description(), "Tagged Image File Format");
    // The search has to put the stream back where it was, or a read that follows would start in
    // the middle of the header.
    EXPECT_EQ(S.Position(), 0);

    std::vector<uint8_t> NotTIFF(100, 'x');
    TMemoryStream N(NotTIFF);
    TFileFormatReader* Other = FindReader(N, ".tif");
    // Another reader may claim the extension or none may be found; either is accepted as long as
    // the extension alone does not lead to the TIFF reader.
    EXPECT_TRUE(Other == nullptr || Other->Description() != "Tagged Image File Format");
}

// ---- Files written by independent tools, pixel for pixel ----

TEST(TIFReader, FilesOfIndependentTools) {
    const std::vector<std::pair<std::string, std::string>> Cases = {
        {"rgb24", "rgb.ppm"},         {"grey8", "grey.pgm"},        {"grey4", "grey4.pgm"},
        {"bw-blackiszero", "bw.pbm"}, {"bw-whiteiszero", "bw.pbm"}, {"pal4", "pal4.ppm"},
        {"pal8", "pal8.ppm"},
    };
    for (const auto& [Name, Source] : Cases) {
        int32_t W = 0, H = 0;
        const std::vector<TColor> Expected = PNMColors(Fixture(Source), W, H);
        // Each source picture is stored in both byte orders and both codings, and the four files
        // must give the same colours.
        for (std::string Variant : {"-none-II", "-none-MM", "-packbits-II", "-packbits-MM"}) {
            TPixelGraphic G;
            Read(Fixture(Name + Variant + ".tif"), G);
            // The size is compared first because Colors returns a flat list, in which a 2 by 3 and
            // a 3 by 2 picture could look alike.
            ASSERT_EQ(G.Width(), W) << Name + Variant;
            ASSERT_EQ(G.Height(), H) << Name + Variant;
            EXPECT_EQ(Colors(G), Expected) << Name + Variant;
        }
    }
    const std::vector<std::pair<std::string, std::string>> Others = {
        {"rgb24-pnmtotiff.tif", "rgb.ppm"},    {"pal8-pnmtotiff-packbits.tif", "pal8.ppm"},
        {"im-rgb24-packbits.tif", "rgb.ppm"},  {"im-rgba32.tif", "rgb.ppm"},
        {"im-grey8-packbits.tif", "grey.pgm"},
    };
    for (const auto& [Name, Source] : Others) {
        int32_t W = 0, H = 0;
        const std::vector<TColor> Expected = PNMColors(Fixture(Source), W, H);
        TPixelGraphic G;
        Read(Fixture(Name), G);
        EXPECT_EQ(Colors(G), Expected) << Name;
    }
}

TEST(TIFReader, CMYKFilesOfAnIndependentTool) {
    const std::vector<uint8_t> Raw = Fixture("cmyk.raw");
    for (std::string Name : {"im-cmyk32.tif", "im-cmyk32-packbits.tif"}) {
        TPixelGraphic G;
        Read(Fixture(Name), G);
        // The raw file has no header, just four bytes per pixel, so its length confirms the
        // picture's size before the pixels are compared.
        ASSERT_EQ(G.Width() * G.Height() * 4, int32_t(Raw.size()));
        std::vector<TColor> Expected;
        for (size_t I = 0; I < Raw.size(); I += 4) {
            // The bytes are promoted to int, so the difference can fall below 0 before max raises
            // it to 0. This is the same arithmetic that the small CMYK cases check by hand.
            auto Channel = [&](int Ink) { return std::max(255 - Raw[I + Ink] - Raw[I + 3], 0); };
            Expected.push_back(RGB(Channel(0), Channel(1), Channel(2)));
        }
        EXPECT_EQ(Colors(G), Expected) << Name;
    }
}

} // namespace
