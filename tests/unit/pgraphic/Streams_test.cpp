/*
 * Checks the memory and file streams, the buffered byte reader over them, and how a decode context
 * answers warnings. The memory stream is the model: a file stream over the same bytes must match
 * it step by step through a long random mix of reads and seeks. The byte reader works on data
 * whose values follow from their offsets, so each value read shows where it came from. The warning
 * tests raise warnings through a context and compare the outcome, the boxes shown and the list
 * noted.
 */
#include "PGByteReader.h"
#include "PGDecode.h"
#include "PGExceptions.h"
#include "PGStream.h"
#include "PGWarning.h"
#include "readers/BMP.h"
#include "readers/JPG.h"
#include "readers/TGA.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

TEST(Streams, ExactReadsAndFileErrors) {
    TMemoryStream S(std::vector<uint8_t>{1, 2, 3});
    uint8_t B[4] = {};
    EXPECT_EQ(S.Read(B, 4), 3);
    // Read may come up short and says so by its count, but ReadBuffer must fill the request: from
    // position 1 only two bytes are left, so asking for 3 throws.
    S.SetPosition(1);
    try {
        S.ReadBuffer(B, 3);
        FAIL();
    } catch (const EReadError& E) {
        EXPECT_STREQ(E.what(), "Stream read error");
        EXPECT_STREQ(E.ClassName(), "EReadError");
    }
    EXPECT_EQ(S.Size(), 3);
    EXPECT_EQ(S.Seek(-1, soEnd), 2);
    try {
        TFileStream F("/nonexistent/file.bmp");
        FAIL();
    } catch (const EFOpenError& E) {
        EXPECT_EQ(std::string(E.what()),
                  "Cannot open file \"/nonexistent/file.bmp\". No such file or directory");
    }
    // POSIX lets a directory be opened for reading, so a successful open is not enough: the
    // constructor itself has to refuse it.
    EXPECT_THROW(TFileStream F("/"), EFOpenError);
}

// The file stream reads ahead; whatever mix of small and large reads and seeks a decoder
// makes, it must give the bytes and positions a stream over the same bytes in memory gives.
TEST(Streams, FileReadAheadMatchesMemory) {
    std::vector<uint8_t> Data(300 * 1024 + 17);
    // The fixed seed gives the same sequence on each run, so a step number in a failure can be
    // reproduced.
    std::mt19937 Random(7);
    for (auto& B : Data) B = uint8_t(Random());
    const auto Path = std::filesystem::temp_directory_path() /
                      ("tuikelo-readahead-" + std::to_string(::getpid()) + ".bin");
    {
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before F opens it.
        std::ofstream(Path, std::ios::binary)
            .write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
    }
    TFileStream F(Path.string());
    TMemoryStream M(Data);
    std::vector<uint8_t> A(200 * 1024), B(200 * 1024);
    const int64_t Sizes[] = {1, 3, 1024, 4096, 65535, 65536, 70000, 200 * 1024};
    // Scattered reads: pieces of every kind of size, none at all, empty ones among them.
    const auto Pieces = [&](std::vector<uint8_t>& Into) {
        std::vector<std::span<uint8_t>> List;
        size_t At = 0;
        for (size_t N = Random() % 6; N > 0; --N) {
            // The smallest size gives 1 / 3 = 0, so a piece may be empty. Five of the largest,
            // about 68266 bytes each, would overrun the 204800-byte buffer, hence the cut to the
            // room left.
            const size_t Size = std::min<size_t>(
                Sizes[Random() % std::size(Sizes)] / 3 + Random() % 3, Into.size() - At);
            List.emplace_back(Into.data() + At, Size);
            At += Size;
        }
        return List;
    };
    for (int Step = 0; Step < 3000; ++Step) {
        const int Op = int(Random() % 5);
        if (Op == 4) {
            // Pieces draws from Random, so the generator is put back before the second call;
            // otherwise the two streams would be asked for different pieces.
            const std::mt19937 Same = Random;
            const auto Got = F.ReadPieces(Pieces(A));
            Random = Same;
            ASSERT_EQ(Got, M.ReadPieces(Pieces(B))) << Step;
            // The pieces lie end to end in A and B, so the first Got bytes of each buffer are
            // exactly what was read.
            ASSERT_EQ(std::memcmp(A.data(), B.data(), size_t(Got)), 0) << Step;
        } else if (Op < 2) {
            const int64_t N = Sizes[Random() % std::size(Sizes)];
            const int64_t Got = F.Read(A.data(), N);
            ASSERT_EQ(Got, M.Read(B.data(), N)) << Step;
            ASSERT_EQ(std::memcmp(A.data(), B.data(), size_t(Got)), 0) << Step;
        } else if (Op == 2) {
            // Targets run up to 99 bytes past the end, where both streams must still agree on the
            // position and on later reads.
            const int64_t To = int64_t(Random() % (Data.size() + 100));
            ASSERT_EQ(F.Seek(To, soBeginning), M.Seek(To, soBeginning));
        } else {
            const int64_t By = int64_t(Random() % 140000) - 70000;
            // A move to before the start is skipped here; the refusal of a negative position is
            // checked after the loop.
            if (M.Position() + By < 0) continue;
            ASSERT_EQ(F.Seek(By, soCurrent), M.Seek(By, soCurrent)) << Step;
        }
        ASSERT_EQ(F.Position(), M.Position()) << Step;
    }
    EXPECT_EQ(F.Seek(-5, soEnd), int64_t(Data.size()) - 5);
    EXPECT_EQ(F.Read(A.data(), 100), 5);
    EXPECT_THROW(F.Seek(-1, soBeginning), EStreamError);
    std::filesystem::remove(Path);
}

TEST(ByteReader, EveryReadAsksForItsBytes) {
    std::vector<uint8_t> Data(10000);
    // The count wraps in a byte, so the byte at offset N is N modulo 256.
    std::iota(Data.begin(), Data.end(), 0);
    TMemoryStream S(Data);
    S.SetPosition(1);
    {
        TPGByteReader R(S, 16, [] { throw EPGBMPFileFormatReader("BMP: Unexpected end of file"); });
        EXPECT_EQ(R.U8(), 1);
        EXPECT_EQ(R.U16LE(), 2 | 3 << 8);
        EXPECT_EQ(R.U32BE(), 0x04050607u);
        // Position is the offset in the stream, not the count read: start 1 plus 1 + 2 + 4 bytes
        // gives 8.
        EXPECT_EQ(R.Position(), 8);
        // A block larger than the buffer comes straight from the stream.
        std::vector<uint8_t> Block(5000);
        EXPECT_EQ(R.ReadSome(Block.data(), Block.size()), 5000u);
        EXPECT_EQ(Block[0], 8);
        EXPECT_EQ(Block[4999], uint8_t(5007));
        // Pieces take what the buffer holds first, then come straight from the stream.
        EXPECT_EQ(R.U8(), uint8_t(5008));
        uint8_t Small[3], Large[2000], Tail[996];
        const std::span<uint8_t> Pieces[] = {Small, Large, Tail};
        // From offset 5009 the pieces cover 5009 to 5011, 5012 to 7011 and 7012 to 8007, 2999
        // bytes in all.
        EXPECT_EQ(R.ReadPieces(Pieces), 2999u);
        EXPECT_EQ(Small[0], uint8_t(5009));
        EXPECT_EQ(Large[0], uint8_t(5012));
        EXPECT_EQ(Large[1999], uint8_t(7011));
        EXPECT_EQ(Tail[995], uint8_t(8007));
        R.Skip(1000);
        EXPECT_EQ(R.Position(), 9008);
        // 10000 - 9008 leaves 992 bytes, so one more is already too many.
        EXPECT_TRUE(R.Has(992));
        EXPECT_FALSE(R.Has(993));
        EXPECT_EQ(R.Available(), 992u);
        try {
            R.Skip(1000);
            FAIL();
        } catch (const EPGBMPFileFormatReader& E) {
            EXPECT_STREQ(E.what(), "BMP: Unexpected end of file");
        }
    }
    S.SetPosition(9990);
    {
        TPGByteReader R(S, 4096,
                        [] { throw EPGTGAFileFormatReader("TGA: Unexpected end of file"); });
        uint8_t B[20];
        EXPECT_THROW(R.Bytes(B, 20), EPGTGAFileFormatReader);
    }
    S.SetPosition(2);
    {
        TPGByteReader R(S, 4096); // without a handler: the stream read error
        R.U8();
        R.Sync(); // the stream is put back at the first unread byte
        EXPECT_EQ(S.Position(), 3);
        // 3 + 9997 is exactly the end: skipping there is allowed, and only the next read fails.
        R.Skip(9997);
        EXPECT_TRUE(R.AtEnd());
        EXPECT_THROW(R.U8(), EReadError);
    }
}

TEST(Warnings, Reactions) {
    std::vector<std::string> Boxes;
    bool Answer = true;
    TPGWarningBoxHandler Box;
    TMemoryStream Stream;
    // Whatever the reaction, the warning is noted in the load's context.
    auto Raised = [&](TPGWarningAction A) -> std::string {
        TPGDecodeContext Context(Stream);
        Context.options.warningAction = A;
        // Box is copied in at each call, so the handler assigned further down takes effect for the
        // later calls.
        Context.options.warningBox = Box;
        std::string Error;
        try {
            PGReadWarning<EPGJPGFileFormatReaderWriter>(Context, "JPG", "Corrupt data");
        } catch (const EPGJPGFileFormatReaderWriter& E) {
            Error = E.what();
        }
        EXPECT_EQ(Context.warnings.size(), 1u);
        for (const TPGWarning& W : Context.warnings)
            EXPECT_EQ(W.caption + "|" + W.text, "JPG Warning|Corrupt data");
        return Error;
    };
    // Without a box handler: an OK box goes on, an OK/Cancel box answers as Cancel.
    EXPECT_EQ(Raised(pgwaIgnore), "");
    EXPECT_EQ(Raised(pgwaOKBox), "");
    EXPECT_EQ(Raised(pgwaOKCancelBox), "JPG: Operation aborted on user request");
    EXPECT_EQ(Raised(pgwaRaise), "JPG: Corrupt data");

    Box = [&](const TPGWarning& W, TPGMessageBoxButtons B) {
        Boxes.push_back(W.caption + "|" + W.text + "|" + (B == pgmbOK ? "OK" : "OKCancel"));
        return Answer;
    };
    EXPECT_EQ(Raised(pgwaIgnore), "");
    EXPECT_EQ(Raised(pgwaOKBox), "");
    EXPECT_EQ(Raised(pgwaOKCancelBox), "");
    Answer = false;
    EXPECT_EQ(Raised(pgwaOKCancelBox), "JPG: Operation aborted on user request");
    EXPECT_EQ(Raised(pgwaRaise), "JPG: Corrupt data");
    // Three boxes for six calls: ignoring and raising never ask.
    EXPECT_EQ(Boxes, (std::vector<std::string>{"JPG Warning|Corrupt data|OK",
                                               "JPG Warning|Corrupt data|OKCancel",
                                               "JPG Warning|Corrupt data|OKCancel"}));
}

// A load notes a bounded number of warnings; the action meets every one.
TEST(Warnings, NotedUpToTheLimit) {
    TMemoryStream Stream;
    TPGDecodeContext Context(Stream);
    // With three warnings against a limit of two, the third is still shown and answered but not
    // stored, and the first two stay.
    Context.limits.warningsNoted = 2;
    Context.options.warningAction = pgwaOKBox;
    std::vector<std::string> Boxes;
    Context.options.warningBox = [&](const TPGWarning& W, TPGMessageBoxButtons) {
        Boxes.push_back(W.text);
        return true;
    };
    for (const char* Text : {"a", "b", "c"}) EXPECT_EQ(Context.Warn("PNG Warning", Text), pgwoGoOn);
    EXPECT_EQ(Boxes, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(Context.warnings.size(), 2u);
    EXPECT_EQ(Context.warnings[1].text, "b");
}
