/*
 * Checks how a picture gets from bytes to pixels: a reader is looked up, the data is decoded, and
 * gamma is corrected or file details are reported. The bitmap tests share a one-pixel red bitmap
 * built in memory, read from a stream or written to a temporary file. The lookup tests pin down
 * that content outweighs the extension and that the stream position survives. The registry of
 * readers is the state shared between tests, and it must withstand lookups from several threads.
 */
#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

std::vector<uint8_t> TinyBitmap() {
    // 1 x 1, 24 bits, red.
    std::vector<uint8_t> B = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                              0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
    // The pixel offset stored in the header is 54, so zeros fill the rest of the header up to
    // there.
    B.resize(54, 0);
    // Blue, green, red, then one padding byte, as bitmap rows are multiples of four bytes. 54 + 4
    // gives the 58 stored as the file size.
    B.insert(B.end(), {0, 0, 255, 0});
    return B;
}

// The process id keeps test runs going on at the same time from overwriting each other's files.
// The caller removes the file.
std::string TempFile(const std::string& Name, const std::vector<uint8_t>& Data) {
    const std::string Path =
        ::testing::TempDir() + "/pipeline-" + std::to_string(::getpid()) + "-" + Name;
    // The unnamed stream is destroyed at the end of this statement, so the data is flushed and the
    // file closed before the path is returned.
    std::ofstream(Path, std::ios::binary)
        .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    return Path;
}

} // namespace

TEST(Registry, SortedByExtensionOnFirstLookup) {
    // Many threads make the first lookup at once; the list is sorted exactly once.
    std::vector<std::thread> Threads;
    for (int i = 0; i < 8; ++i)
        Threads.emplace_back([] {
            // Each thread has a stream of its own, which leaves the registry as the only thing
            // they contend for.
            TMemoryStream S(TinyBitmap());
            EXPECT_NE(FindReader(S, ""), nullptr);
        });
    for (auto& T : Threads) T.join();
    const auto& R = FileFormatReaders();
    // Strictly less, so two readers with the same extension would fail here too.
    for (size_t i = 1; i < R.size(); ++i) EXPECT_LT(R[i - 1]->Extension(), R[i]->Extension());
    for (const TFileFormatReader* Reader : R) {
        EXPECT_TRUE(Reader->Enabled());
        EXPECT_FALSE(Reader->Description().empty());
    }
}

TEST(Registry, DefaultFilter) {
    const std::string F = DefaultFilter();
    EXPECT_EQ(F.rfind("Image files|*.avif; *.bmp; *.dib; ", 0), 0u) << F;
    EXPECT_NE(F.find("BMP - Bitmap|*.bmp|DIB - Bitmap|*.dib|"), std::string::npos) << F;
    EXPECT_EQ(F.substr(F.size() - 14), "|All files|*.*") << F;
}

// The extension passed in is deliberately wrong: the signature decides, and looking at it must not
// move the stream.
TEST(FindReader, ContentFirst) {
    TMemoryStream S(TinyBitmap());
    S.SetPosition(0);
    TFileFormatReader* R = FindReader(S, ".PNG");
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->Description(), "Bitmap");
    EXPECT_EQ(S.Position(), 0);

    // Readers with a signature are never chosen by extension.
    TMemoryStream Other(std::vector<uint8_t>(10, 'x'));
    EXPECT_EQ(FindReader(Other, "bmp"), nullptr);
    TMemoryStream Empty;
    EXPECT_EQ(FindReader(Empty, ""), nullptr);
    // A short stream: the header is filled with zeros past the data.
    TMemoryStream Short(std::vector<uint8_t>{'B', 'M'});
    EXPECT_NE(FindReader(Short, ""), nullptr);
}

TEST(FindReader, FromTheMiddleOfAStream) {
    std::vector<uint8_t> Data = {1, 2, 3};
    auto B = TinyBitmap();
    Data.insert(Data.end(), B.begin(), B.end());
    TMemoryStream S(Data);
    // The bitmap's own offsets count from its first byte, here 3, so the pixels are found only if
    // reading is relative to the position at the call.
    S.SetPosition(3);
    TPixelGraphic G;
    ReadFromStream(G, S);
    EXPECT_EQ(G.GetPixel(0, 0), RGB(255, 0, 0));
}

// A stream that cannot be read fails the lookup with its own error, not as data of an unknown
// format, and is left where it was.
TEST(FindReader, ReadFailureIsRaised) {
    struct TUnreadable : TMemoryStream {
        using TMemoryStream::TMemoryStream;
        int64_t Read(void*, int64_t) override { throw EReadError("Stream read error"); }
    };
    TUnreadable S(TinyBitmap());
    // A position other than 0 tells a restored position from a plain rewind.
    S.SetPosition(2);
    EXPECT_THROW(FindReader(S, "bmp"), EReadError);
    EXPECT_EQ(S.Position(), 2);
    TPixelGraphic G;
    EXPECT_THROW(ReadFromStream(G, S, "bmp"), EReadError);
}

TEST(Pipeline, UnknownDataAndMissingFiles) {
    TPixelGraphic G;
    TMemoryStream S(std::vector<uint8_t>(10, 0));
    try {
        ReadFromStream(G, S);
        // Reached only when nothing was thrown; an exception of another type passes the handler
        // and fails the test as well.
        FAIL();
    } catch (const EPGUnknownFileFormat& E) {
        EXPECT_STREQ(E.what(), "Unknown file format");
    }
    try {
        ReadFromFile(G, "/nonexistent/dir/x.bmp");
        FAIL();
    } catch (const EFOpenError& E) {
        EXPECT_NE(std::string(E.what()).find("/nonexistent/dir/x.bmp"), std::string::npos);
        EXPECT_NE(std::string(E.what()).find("No such file or directory"), std::string::npos);
    }
}

TEST(Pipeline, GammaCorrection) {
    struct TCase {
        long double gamma;
        long double after;
        uint8_t mid;
    };
    const TCase Cases[] = {
        {1.8L, 1.8L, 128},   // nothing to do
        {2.2L, 1.8L, 110},   // Q = 1.2222: 255 * (128 / 255)^Q
        {1.85L, 1.85L, 128}, // within 5 %: kept as it is
    };
    for (const TCase& C : Cases) {
        TPixelGraphic T;
        T.SetSize(2, 1, pgbc24);
        T.SetPixel(0, 0, RGB(128, 0, 255));
        T.SetPixel(1, 0, RGB(7, 7, 7));
        // Two pixels take 6 bytes and the row is padded to 8, so byte 7 belongs to no pixel.
        T.ScanLine(0)[7] = 99; // row padding is left alone
        T.SetGamma(C.gamma);
        CorrectGamma(T, DefaultGamma);
        EXPECT_EQ(T.Gamma(), C.after);
        // For 2.2 to 1.8, 128 / 255 = 0.502 raised to 1.2222 is about 0.431, times 255 gives 110.
        // The ends, 0 and 255, map to themselves under any exponent.
        EXPECT_EQ(GetRValue(T.GetPixel(0, 0)), C.mid);
        EXPECT_EQ(GetGValue(T.GetPixel(0, 0)), 0);
        EXPECT_EQ(GetBValue(T.GetPixel(0, 0)), 255);
        EXPECT_EQ(T.ScanLine(0)[7], 99);

        // With a palette the correction has to change the colour entries; entry 128 of the grey
        // palette starts as grey 128 and so ends at the same value.
        TPixelGraphic P;
        P.SetSize(1, 1, pgbc8);
        P.SetPaletteIdent(pGray256);
        P.SetGamma(C.gamma);
        CorrectGamma(P, DefaultGamma);
        EXPECT_EQ(GetRValue(P.GetPaletteEntry(128)), C.mid);
    }
}

TEST(Pipeline, FileInfo) {
    // The extension dat names no picture format, so the bitmap must be recognised by its content.
    const std::string Path = TempFile("info.dat", TinyBitmap());
    TPGPictureInfo I;
    EXPECT_TRUE(GetFileInfo(Path, 0, I));
    EXPECT_EQ(I.description, "Bitmap");
    EXPECT_EQ(I.variant, "Windows, RGB");
    EXPECT_EQ(I.width, 1);
    EXPECT_EQ(I.colors, "16.7M");
    // The record still holds the bitmap's details here, so the empty description below shows that
    // a failed call clears it.
    EXPECT_FALSE(GetFileInfo(Path + ".missing", 0, I));
    EXPECT_EQ(I.description, "");
    EXPECT_FALSE(GetFileInfo("", 0, I));
    EXPECT_FALSE(GetFileInfo(::testing::TempDir() + "/", 0, I));
    // The result is in lower case without the dot, and a dot in a directory name does not count.
    EXPECT_EQ(ReaderExtension("/a.b/c.TGA"), "tga");
    EXPECT_EQ(ReaderExtension("/a.b/c"), "");
    std::remove(Path.c_str());
}
