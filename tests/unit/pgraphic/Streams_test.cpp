#include "PGByteReader.h"
#include "PGExceptions.h"
#include "PGStream.h"
#include "PGWarning.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

TEST(Streams, ExactReadsAndFileErrors) {
    TMemoryStream S(std::vector<uint8_t>{1, 2, 3});
    uint8_t B[4] = {};
    EXPECT_EQ(S.Read(B, 4), 3);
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
    EXPECT_THROW(TFileStream F("/"), EFOpenError);
}

TEST(ByteReader, EveryReadAsksForItsBytes) {
    std::vector<uint8_t> Data(10000);
    std::iota(Data.begin(), Data.end(), 0);
    TMemoryStream S(Data);
    S.SetPosition(1);
    {
        TPGByteReader R(S, 16, [] { throw EPGBMPFileFormatReader("BMP: Unexpected end of file"); });
        EXPECT_EQ(R.U8(), 1);
        EXPECT_EQ(R.U16LE(), 2 | 3 << 8);
        EXPECT_EQ(R.U32BE(), 0x04050607u);
        EXPECT_EQ(R.Position(), 8);
        // A block larger than the buffer comes straight from the stream.
        std::vector<uint8_t> Block(5000);
        EXPECT_EQ(R.ReadSome(Block.data(), Block.size()), 5000u);
        EXPECT_EQ(Block[0], 8);
        EXPECT_EQ(Block[4999], uint8_t(5007));
        R.Skip(4000);
        EXPECT_EQ(R.Position(), 9008);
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
        R.Skip(9997);
        EXPECT_TRUE(R.AtEnd());
        EXPECT_THROW(R.U8(), EReadError);
    }
}

TEST(Warnings, Reactions) {
    std::vector<std::string> Boxes;
    bool Answer = true;
    auto Raised = [](TPGWarningAction A) -> std::string {
        try {
            PGReadWarning<EPGJPGFileFormatReaderWriter>(A, "JPG", "Corrupt data");
        } catch (const EPGJPGFileFormatReaderWriter& E) {
            return E.what();
        }
        return "";
    };
    // Without a hook: an OK box goes on, an OK/Cancel box answers as Cancel.
    SetPGMessageBoxHook(nullptr);
    EXPECT_EQ(Raised(pgwaIgnore), "");
    EXPECT_EQ(Raised(pgwaOKBox), "");
    EXPECT_EQ(Raised(pgwaOKCancelBox), "JPG: Operation aborted on user request");
    EXPECT_EQ(Raised(pgwaRaise), "JPG: Corrupt data");

    SetPGMessageBoxHook(
        [&](const std::string& Text, const std::string& Caption, TPGMessageBoxButtons B) {
            Boxes.push_back(Caption + "|" + Text + "|" + (B == pgmbOK ? "OK" : "OKCancel"));
            return Answer;
        });
    EXPECT_EQ(Raised(pgwaIgnore), "");
    EXPECT_EQ(Raised(pgwaOKBox), "");
    EXPECT_EQ(Raised(pgwaOKCancelBox), "");
    Answer = false;
    EXPECT_EQ(Raised(pgwaOKCancelBox), "JPG: Operation aborted on user request");
    EXPECT_EQ(Raised(pgwaRaise), "JPG: Corrupt data");
    EXPECT_EQ(Boxes, (std::vector<std::string>{"JPG Warning|Corrupt data|OK",
                                               "JPG Warning|Corrupt data|OKCancel",
                                               "JPG Warning|Corrupt data|OKCancel"}));
    SetPGMessageBoxHook(nullptr);
}
