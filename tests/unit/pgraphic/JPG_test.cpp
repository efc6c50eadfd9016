/*
 * Checks the JPEG reader by encoding pictures in memory, loading them through the reader and
 * comparing the pixels with libjpeg's decode of the same bytes. Further tests cover picture
 * descriptions, refused files, the reactions to decoder warnings, progress and abort, stream
 * errors and parallel loads. Broken input is made by changing or cutting an encoded file at its
 * markers, so the damage lies at a known place. The last test uses fixture files of other tools in
 * place of generated ones.
 */
#include "JPEGPNGEncode.h"
#include "ReaderTestSupport.h"

#include "PGReaders.h"
#include "PGraphic.h"
#include "readers/JPG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace readertest;

namespace {

using testpic::EncodeJPEG;
using testpic::TTestJpeg;

// One reader serves the tests that call it directly; the progress test also compares its address
// with the reported sender.
TJPGFileFormatReader Reader;

// Runs a callable and gives the message of the JPEG reader's own exception type.
const auto ErrorOf = &MessageOf<EPGJPGFileFormatReaderWriter>;

// Our picture against libjpeg's own decode of the same file: grey as palette indices, colour
// as blue, green, red.
void ExpectSameAsLibjpeg(const TPixelGraphic& P, const std::vector<uint8_t>& File,
                         J_DCT_METHOD Method) {
    // The method has to be the one the reader used, because the two integer transforms round
    // differently. A failed ASSERT here leaves only this helper; the calling test goes on.
    const testpic::TDecoded D = testpic::DecodeJPEG(File, Method);
    ASSERT_EQ(P.Width(), D.width);
    ASSERT_EQ(P.Height(), D.height);
    ASSERT_EQ(P.BitCount(), D.components == 1 ? pgbc8 : pgbc24);
    for (int Y = 0; Y < D.height; ++Y) {
        const uint8_t* Row = P.ScanLine(Y);
        const uint8_t* Ref = D.pixels.data() + size_t(Y) * D.width * D.components;
        for (int X = 0; X < D.width; ++X) {
            if (D.components == 1) {
                ASSERT_EQ(Row[X], Ref[X]) << X << "," << Y;
            } else {
                ASSERT_EQ(Row[3 * X + 0], Ref[3 * X + 2]) << X << "," << Y;
                ASSERT_EQ(Row[3 * X + 1], Ref[3 * X + 1]) << X << "," << Y;
                ASSERT_EQ(Row[3 * X + 2], Ref[3 * X + 0]) << X << "," << Y;
            }
        }
    }
}

// A picture to encode, the name shown when it fails, and whether the reader is asked for the fast
// transform.
struct TDecodeCase {
    const char* name;
    TTestJpeg picture;
    bool fast;
};

TEST(JPGReader, DecodesLikeLibjpegInEveryColorSpace) {
    // Several sizes are no multiple of the 8-pixel block, such as 19 by 11, so the cropping of the
    // last blocks is compared too.
    const TDecodeCase Cases[] = {
        {"grey", {.width = 19, .height = 11, .input = JCS_GRAYSCALE}, false},
        {"ycbcr 4:2:0", {.width = 21, .height = 13}, false},
        {"rgb in file", {.width = 9, .height = 7, .file = JCS_RGB}, false},
        {"progressive", {.width = 33, .height = 17, .progressive = true}, false},
        {"grey progressive",
         {.width = 8, .height = 8, .input = JCS_GRAYSCALE, .progressive = true},
         false},
        {"fast transform", {.width = 40, .height = 24, .quality = 50}, true},
    };
    for (const TDecodeCase& C : Cases) {
        SCOPED_TRACE(C.name);
        const std::vector<uint8_t> File = EncodeJPEG(C.picture);
        TPixelGraphic P;
        TPGLoadOptions Load;
        Load.decode.fastJPEGDecoding = C.fast;
        ReadWith(Reader, File, P, Load);
        ExpectSameAsLibjpeg(P, File, C.fast ? JDCT_IFAST : JDCT_ISLOW);
        EXPECT_EQ(P.PaletteIdent(), C.picture.input == JCS_GRAYSCALE ? pGray256 : pTrueColor);
        EXPECT_EQ(P.Gamma(), DefaultGamma);
    }
}

// Equality with the fast reference alone would also hold if both transforms happened to agree on
// this picture. The last check, that the two loads differ, shows that the option has an effect.
TEST(JPGReader, FastTransformIsTheIntegerOneAndDiffersFromTheAccurate) {
    const std::vector<uint8_t> File = EncodeJPEG({.width = 64, .height = 64, .quality = 40});
    TPixelGraphic Fast, Accurate;
    TPGLoadOptions Load;
    Load.decode.fastJPEGDecoding = true;
    ReadWith(Reader, File, Fast, Load);
    ReadWith(Reader, File, Accurate);
    ExpectSameAsLibjpeg(Fast, File, JDCT_IFAST);
    EXPECT_NE(0, std::memcmp(Fast.Bits(), Accurate.Bits(), Fast.ImageSize()));
}

TEST(JPGReader, ColorPictureStoresBlueFirst) {
    TTestJpeg S{.width = 16, .height = 16, .quality = 100};
    S.pixels.assign(16 * 16 * 3, 0);
    // The encoder takes red, green, blue, so offset 2 of each triple is blue.
    for (size_t I = 0; I < S.pixels.size(); I += 3) S.pixels[I + 2] = 255; // pure blue
    TPixelGraphic P;
    // The temporary stream lives until the end of the full expression, so it outlasts the read.
    ReadFromStream(P, *std::make_unique<TMemoryStream>(EncodeJPEG(S)));
    ASSERT_EQ(P.BitCount(), pgbc24);
    // JPEG is lossy, so the samples are only required to be near 255 and 0.
    EXPECT_GT(P.ScanLine(0)[0], 240);
    EXPECT_LT(P.ScanLine(0)[2], 15);
    EXPECT_GT(GetBValue(P.GetPixel(0, 0)), 240);
}

TEST(JPGReader, DecodesAtTheStreamsPosition) {
    // Ten bytes that are no JPEG start come first; a reader that went back to the beginning of the
    // stream would fail on them.
    std::vector<uint8_t> Data(10, 0x55);
    const std::vector<uint8_t> File = EncodeJPEG({.width = 5, .height = 3});
    Data.insert(Data.end(), File.begin(), File.end());
    TMemoryStream S(Data);
    S.SetPosition(10);
    TPixelGraphic P;
    ReadPicture(Reader, S, P, 0);
    ExpectSameAsLibjpeg(P, File, JDCT_ISLOW);
}

TEST(JPGReader, FourComponentFilesAreRefusedAfterTheHeaderButDescribed) {
    const struct {
        J_COLOR_SPACE file;
        const char* variant;
    } Cases[] = {{JCS_CMYK, "Adope, CMYK"}, {JCS_YCCK, "Adope, YCbCrK"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.variant);
        const std::vector<uint8_t> File =
            EncodeJPEG({.width = 10, .height = 6, .input = JCS_CMYK, .file = C.file});
        TPixelGraphic P;
        // A value set beforehand, so that finding DefaultGamma after the refusal shows that the
        // reader replaced it.
        P.SetGamma(1.0L);
        EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, File, P); }), "JPG: Not supported subformat");
        EXPECT_EQ(P.Gamma(), DefaultGamma); // the header had been read
        EXPECT_TRUE(P.Empty());

        TMemoryStream S(File);
        TPGPictureInfo I;
        Reader.GetInfo(S, 0, I);
        EXPECT_EQ(I.variant, C.variant);
        // Two to the 32nd is 4294967296, cut rather than rounded to one decimal of a million. In
        // the same way 24 bits give 16.7M.
        EXPECT_EQ(I.colors, "4294.9M");
        EXPECT_EQ(I.bitCount, 32);
        EXPECT_EQ(I.width, 10);
        EXPECT_EQ(I.height, 6);
    }
}

// Unless told otherwise, libjpeg writes a JFIF marker for grey and YCbCr files and an Adobe marker
// for RGB ones. The rows therefore cover one marker, both and none, the last two by overriding the
// default.
TEST(JPGReader, GetInfoNamesMarkersColorSpaceAndScanMode) {
    const struct {
        const char* name;
        TTestJpeg picture;
        const char* variant;
        const char* colors;
        int bits;
    } Cases[] = {
        {"grey", {.width = 7, .height = 5, .input = JCS_GRAYSCALE}, "JFIF, GrayScale", "256", 8},
        {"progressive",
         {.width = 7, .height = 5, .progressive = true},
         "JFIF, YCbCr, Progressive",
         "16.7M",
         24},
        {"both markers",
         {.width = 7, .height = 5, .adobe = true},
         "JFIF, Adope, YCbCr",
         "16.7M",
         24},
        {"adobe rgb", {.width = 7, .height = 5, .file = JCS_RGB}, "Adope, RGB", "16.7M", 24},
        {"no markers", {.width = 7, .height = 5, .jfif = false}, "YCbCr", "16.7M", 24},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.name);
        EXPECT_EQ(InfoWith(Reader, EncodeJPEG(C.picture)),
                  (TInfo{C.variant, "", C.colors, 7, 5, C.bits, 1}));
    }
}

TEST(JPGReader, IndexOtherThanZeroIsRefused) {
    ExpectIndexRefused<EPGJPGFileFormatReaderWriter>(Reader, EncodeJPEG({}), "JPG: Index invalid",
                                                     "JPG: Invalid value for Index");
}

TEST(JPGReader, EmptyStreamAndForeignDataFailWithTheDecodersMessage) {
    TPixelGraphic P;
    EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, {}, P); }), "JPG: Empty input file");
    TMemoryStream Empty;
    TPGPictureInfo I;
    EXPECT_EQ(ErrorOf([&] { Reader.GetInfo(Empty, 0, I); }), "JPG: Empty input file");

    // Begins with the JPEG start marker FF D8, so the signature test accepts it and the failure
    // has to come from the decoder.
    const std::vector<uint8_t> Foreign = {0xFF, 0xD8, 'n', 'o', 't', ' ', 'J', 'P', 'E', 'G'};
    // The signature test gets 17 bytes; the seven after the foreign data stay zero.
    uint8_t Header[17] = {};
    std::copy(Foreign.begin(), Foreign.end(), Header);
    EXPECT_TRUE(Reader.CanRead(Header));
    const std::string Message =
        ErrorOf([&] { ReadWith(Reader, Foreign, P, WarningAction(pgwaIgnore)); });
    // Only the prefix is fixed, as the rest of the text is the decoder's own.
    EXPECT_EQ(Message.rfind("JPG: ", 0), 0u) << Message;
    EXPECT_NE(Message, "");

    const uint8_t PNGHeader[17] = {0x89, 'P', 'N', 'G'};
    EXPECT_FALSE(Reader.CanRead(PNGHeader));
}

// A progressive file cut after its first scan.
std::vector<uint8_t> CutAfterFirstScan() {
    std::vector<uint8_t> File = EncodeJPEG({.width = 48, .height = 32, .progressive = true});
    // The second start-of-scan marker begins the part that is cut off.
    int Seen = 0;
    // Looks for the byte pair FF DA. Inside compressed data an FF is followed by a zero or a
    // restart marker, so the pair cannot turn up there by chance.
    for (size_t I = 0; I + 1 < File.size(); ++I)
        if (File[I] == 0xFF && File[I + 1] == 0xDA && ++Seen == 2) {
            // The marker itself goes too, so the file ends right behind the data of the first
            // scan.
            File.resize(I);
            break;
        }
    EXPECT_EQ(Seen, 2);
    return File;
}

TEST(JPGReader, CutFileGivesWholePictureAndOneWarningPerReaction) {
    const std::vector<uint8_t> File = CutAfterFirstScan();
    const std::string Warning = "Premature end of JPEG file";
    // Each row gives the reaction, the answer to the box, the error expected (empty when the load
    // succeeds) and the boxes shown. Only the cancel box has a row for a refusing answer, and
    // raising shows no box at all.
    const TWarningCase Cases[] = {
        {pgwaIgnore, true, "", {}},
        {pgwaOKBox, true, "", {Warning}},
        {pgwaOKCancelBox, true, "", {Warning}},
        {pgwaOKCancelBox, false, "JPG: Operation aborted on user request", {Warning}},
        {pgwaRaise, true, "JPG: " + Warning, {}},
    };
    const auto Loaded = [](const TPixelGraphic& P) {
        EXPECT_EQ(P.Width(), 48);
        EXPECT_EQ(P.Height(), 32);
        // The first scan carries every block's average: the bottom row is not black.
        EXPECT_NE(P.GetPixel(20, 31), 0u);
    };
    ExpectWarningReactions<EPGJPGFileFormatReaderWriter>(Reader, File, "JPG Warning", Cases,
                                                         Loaded);
    // Twenty bytes hold just the start marker (2) and the JFIF segment (2 + 16). No picture size
    // has been read by then, so the end of data is an error here and not a warning.
    EXPECT_EQ(ErrorOf([&] { InfoWith(Reader, TBytes(File.begin(), File.begin() + 20)); }),
              "JPG: Premature end of JPEG file");
}

// A load that goes on past its warnings reads to the end without a box, noting them; the boxes
// shown later under each reaction, and whether that reaction lets the picture through, are
// those of a load made with it.
TEST(JPGReader, CollectedWarningsMeetEachReactionLater) {
    const std::vector<uint8_t> File = CutAfterFirstScan();
    const std::string Warning = "Premature end of JPEG file";
    TBoxLog Log;
    TPixelGraphic G;
    std::vector<TPGWarning> Collected;
    // The warning is noted in Collected even though the reaction is to ignore it and the log stays
    // empty.
    ReadWith(Reader, File, G, WarningAction(pgwaIgnore, &Log), &Collected);
    EXPECT_TRUE(Log.texts.empty());
    ASSERT_EQ(Collected.size(), 1u);
    EXPECT_EQ(Collected[0].text, Warning);
    EXPECT_EQ(Collected[0].caption, "JPG Warning");
    EXPECT_EQ(G.Height(), 32);

    // The reaction, the user's answer to a box, whether the picture is let through, and the boxes
    // that must appear.
    struct TCase {
        TPGWarningAction action;
        bool answer, accepted;
        std::vector<std::string> boxes;
    };
    // The plain OK box lets the picture through even when the handler answers false; only the
    // cancel box heeds the answer.
    const TCase Cases[] = {
        {pgwaIgnore, true, true, {}},
        {pgwaOKBox, false, true, {Warning}},
        {pgwaOKCancelBox, true, true, {Warning}},
        {pgwaOKCancelBox, false, false, {Warning}},
        {pgwaRaise, true, false, {}},
    };
    for (const TCase& C : Cases) {
        // Packs both values into one number for the failure message: the last digit is the answer,
        // the digits before it the reaction.
        SCOPED_TRACE(int(C.action) * 10 + C.answer);
        Log.texts.clear();
        Log.captions.clear();
        Log.answer = C.answer;
        EXPECT_EQ(PGWarningsAccepted(C.action, Log.Handler(), Collected), C.accepted);
        EXPECT_EQ(Log.texts, C.boxes);
        EXPECT_EQ(Log.captions, std::vector<std::string>(C.boxes.size(), "JPG Warning"));
    }

    // A load that shows the box notes the warning too, and so does one that stops at it.
    for (const TPGWarningAction Action : {pgwaOKCancelBox, pgwaRaise}) {
        SCOPED_TRACE(int(Action));
        Log.texts.clear();
        Log.answer = true;
        std::vector<TPGWarning> Noted;
        // Raising throws out of the load while the cancel box, answered with true, does not.
        // Either way the checks below run on what was noted up to then.
        try {
            ReadWith(Reader, File, G, WarningAction(Action, &Log), &Noted);
        } catch (const EPGJPGFileFormatReaderWriter&) {
        }
        EXPECT_EQ(Log.texts, Action == pgwaRaise ? std::vector<std::string>{}
                                                 : std::vector<std::string>{Warning});
        ASSERT_EQ(Noted.size(), 1u);
        EXPECT_EQ(Noted[0].text, Warning);
    }
}

// Restart markers every row of blocks, all of them broken: the decoder warns at each one.
TEST(JPGReader, ManyCorruptDataWarningsShowOneBox) {
    // With the default colour subsampling a row of blocks is 16 pixels high, so 64 pixels make
    // four rows with three restart markers between them.
    std::vector<uint8_t> File = EncodeJPEG({.width = 64, .height = 64, .restartRows = 1});
    int Broken = 0;
    for (size_t I = 0; I + 1 < File.size(); ++I)
        if (File[I] == 0xFF && File[I + 1] >= 0xD0 && File[I + 1] <= 0xD7) {
            // Moves the marker's number three on within its cycle of eight: D0 becomes D3, and D6
            // becomes D1. It stays a restart marker, but not the one the decoder expects next.
            File[I + 1] = static_cast<uint8_t>(0xD0 + (File[I + 1] - 0xD0 + 3) % 8);
            ++Broken;
        }
    ASSERT_GE(Broken, 3);

    // libjpeg itself counts several warnings for this file.
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    // Silences the printing only; the default handler still counts the warnings in num_warnings.
    Err.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, File.data(), File.size());
    jpeg_read_header(&Info, TRUE);
    jpeg_start_decompress(&Info);
    std::vector<uint8_t> Row(64 * 3);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW R = Row.data();
        jpeg_read_scanlines(&Info, &R, 1);
    }
    jpeg_finish_decompress(&Info);
    // Without at least two warnings from libjpeg, a single box below would prove nothing about
    // repeated ones.
    EXPECT_GE(Err.num_warnings, 2);
    jpeg_destroy_decompress(&Info);

    TBoxLog Boxes;
    TPixelGraphic P;
    ReadWith(Reader, File, P, WarningAction(pgwaOKBox, &Boxes));
    ASSERT_EQ(Boxes.texts.size(), 1u);
    EXPECT_EQ(Boxes.texts[0].rfind("Corrupt JPEG data: ", 0), 0u) << Boxes.texts[0];
}

// One step is reported for each of the 21 rows, counted from 1, with the height as the maximum
// every time.
TEST(JPGReader, ProgressRunsFromOneToHeightWithTheReaderAsSender) {
    TPixelGraphic P;
    TProgressTrace Log;
    ReadWith(Reader, EncodeJPEG({.width = 9, .height = 21}), P, Log.Load());
    ASSERT_EQ(Log.steps.size(), 21u);
    for (int I = 0; I < 21; ++I) EXPECT_EQ(Log.steps[I], I + 1);
    EXPECT_EQ(Log.maxes, std::vector<int>(21, 21));
    EXPECT_EQ(Log.events, TProgressTrace::Bracketed(21));
    for (TNotifier* S : Log.notifiers) EXPECT_EQ(S, &Reader);
}

TEST(JPGReader, AbortEndsInTooFewScanlinesAfterProgressEnd) {
    const std::vector<uint8_t> File = EncodeJPEG({.width = 9, .height = 21});
    TPixelGraphic P;
    TProgressTrace Log;
    Log.abortAt = 3;
    // The reader stops fetching rows at the abort, and this text is libjpeg's own complaint about
    // finishing before all rows were read.
    EXPECT_EQ(ErrorOf([&] { ReadWith(Reader, File, P, Log.Load()); }),
              "JPG: Application transferred too few scanlines");
    // The closing progress event still comes, although the load ends in an exception.
    EXPECT_EQ(Log.events, TProgressTrace::Bracketed(3));

    // The three rows decoded stay; the rest are zero.
    const testpic::TDecoded D = testpic::DecodeJPEG(File);
    // The reference is a full decode of the same file, of which only rows 0 to 2 are compared;
    // rows 3 to 20 must read as 0.
    for (int Y = 0; Y < 21; ++Y)
        for (int X = 0; X < 9; ++X) {
            const uint32_t Expected =
                Y < 3 ? RGB(D.pixels[(Y * 9 + X) * 3], D.pixels[(Y * 9 + X) * 3 + 1],
                            D.pixels[(Y * 9 + X) * 3 + 2])
                      : 0;
            ASSERT_EQ(P.GetPixel(X, Y), Expected) << X << "," << Y;
        }
}

// A failure of the stream must reach the caller as its own exception type, not wrapped in the JPEG
// reader's.
TEST(JPGReader, StreamErrorsComeThroughUnchanged) {
    TFailingStream S(EncodeJPEG({.width = 64, .height = 64}), 100);
    TPixelGraphic P;
    EXPECT_THROW(ReadPicture(Reader, S, P, 0), EReadError);
}

TEST(JPGReader, LoadsOnSeveralThreadsAtOnce) {
    const std::vector<uint8_t> File = EncodeJPEG({.width = 120, .height = 80});
    TPixelGraphic Reference;
    ReadWith(Reader, File, Reference);
    std::vector<std::thread> Threads;
    // Each thread counts its equal loads in an element of its own, so no lock is needed. The
    // counts are read only after all threads have been joined.
    std::vector<int> Same(4, 0);
    // T is captured by value because the loop changes it while the threads run.
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([&, T] {
            for (int I = 0; I < 10; ++I) {
                TPixelGraphic P;
                TMemoryStream S(File);
                ReadFromStream(P, S);
                Same[T] += std::memcmp(P.Bits(), Reference.Bits(), P.ImageSize()) == 0;
            }
        });
    for (auto& T : Threads) T.join();
    for (int N : Same) EXPECT_EQ(N, 10);
}

// Collects the extensions of every registered reader of this type, so a second registration would
// show as duplicates. They are sorted because the order of the table is not at issue.
TEST(JPGReader, RegisteredUnderThreeExtensions) {
    std::vector<std::string> Found;
    for (TFileFormatReader* R : FileFormatReaders())
        if (dynamic_cast<TJPGFileFormatReader*>(R)) {
            for (const TFileFormatExtension& E : R->Format().extensions)
                Found.push_back(E.extension);
            EXPECT_EQ(R->Description(), "JPEG (JFIF compliant)");
            EXPECT_TRUE(R->HasSignature());
            EXPECT_TRUE(R->Enabled());
        }
    std::sort(Found.begin(), Found.end());
    EXPECT_EQ(Found, (std::vector<std::string>{"jif", "jpeg", "jpg"}));
}

// Files written by Debian's cjpeg and ImageMagick, against djpeg's decode of the same file.
// A binary PGM or PPM as written by djpeg: header, then rows.
testpic::TDecoded ReadPNM(const std::string& Path) {
    // Expects the header as four fields parted by white space; the maximum is read only to get
    // past it, and samples are taken as one byte each.
    std::ifstream F(Path, std::ios::binary);
    std::string Magic;
    int Max;
    testpic::TDecoded D;
    F >> Magic >> D.width >> D.height >> Max;
    // Skips the single white space character behind the maximum; without it every sample would be
    // off by one byte.
    F.get();
    D.components = Magic == "P5" ? 1 : 3;
    D.pixels.resize(size_t(D.width) * D.height * D.components);
    F.read(reinterpret_cast<char*>(D.pixels.data()), std::streamsize(D.pixels.size()));
    return D;
}

TEST(JPGReader, FilesFromOtherToolsMatchDjpeg) {
    const std::string Dir = std::string(TUIKELO_FIXTURES_DIR) + "/jpeg/";
    for (const char* Name : {"cjpeg-progressive", "cjpeg-grey", "cjpeg-restarts"}) {
        SCOPED_TRACE(Name);
        TPixelGraphic P;
        // With this reaction a warning on one of these intact files throws and fails the test.
        ReadFromFile(P, Dir + Name + ".jpg", 0, WarningAction(pgwaRaise));
        // The loaded depth picks the reference, a PGM for an 8-bit picture and a PPM otherwise, so
        // a grey file loaded as colour would look for a different file.
        const testpic::TDecoded D = ReadPNM(Dir + Name + (P.BitCount() == pgbc8 ? ".pgm" : ".ppm"));
        ASSERT_EQ(P.Width(), D.width);
        ASSERT_EQ(P.Height(), D.height);
        for (int Y = 0; Y < D.height; ++Y)
            for (int X = 0; X < D.width; ++X) {
                const uint8_t* S = &D.pixels[(size_t(Y) * D.width + X) * D.components];
                // For a palette picture GetPixel gives the index, which is compared with the grey
                // sample directly.
                ASSERT_EQ(P.GetPixel(X, Y), D.components == 1 ? S[0] : RGB(S[0], S[1], S[2]))
                    << X << "," << Y;
            }
    }
    TPixelGraphic P;
    try {
        ReadFromFile(P, Dir + "convert-cmyk.jpg");
        ADD_FAILURE() << "CMYK loaded";
    } catch (const EPGJPGFileFormatReaderWriter& E) {
        EXPECT_STREQ(E.what(), "JPG: Not supported subformat");
    }
    TPGPictureInfo Info;
    // The file whose pixels were refused just above can still be described.
    ASSERT_TRUE(GetFileInfo(Dir + "convert-cmyk.jpg", 0, Info));
    EXPECT_EQ(Info.description, "JPEG (JFIF compliant)");
    EXPECT_EQ(Info.variant, "Adope, YCbCrK"); // ImageMagick stores CMYK as YCCK
    EXPECT_EQ(Info.colors, "4294.9M");
}

} // namespace
