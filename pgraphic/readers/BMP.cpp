// Windows and OS/2 device-independent bitmaps.
//
// Reads: the 14-byte file header ("BM") followed by a 12-byte OS/2 core header (1, 4, 8, 24
// bits, 3-byte colour entries) or a 40-byte Windows information header (1, 4, 8, 16, 24, 32
// bits; uncompressed, RLE8 at 8 bits, RLE4 at 4 bits, channel masks at 16 and 32 bits;
// bottom-up or top-down rows; biClrUsed below or above the capacity).
// Refuses: other header sizes (64, 108, 124 ...), planes other than 1, other bit counts,
// compressions that do not fit the bit count, run-length data stored top-down.
// Ignored: bfSize, bfOffBits (the pixels follow the colour table or masks), resolutions,
// biClrImportant, a fourth mask. Cut files: header bytes past the end read as zero, pixels
// never read stay zero.
#include "BMP.h"

#include "../PGByteReader.h"
#include "ReaderProgress.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <vector>

namespace {

const char* const Tag = "BMP: ";

[[noreturn]] void Fail(const std::string& Text) {
    throw EPGBMPFileFormatReader(Tag + Text);
}
[[noreturn]] void Invalid(const char* Field) {
    Fail(PGLangStr(7, Field));
}

// A structure read from the file; bytes past the end of the data read as zero.
template <size_t N> struct TRecord {
    std::array<uint8_t, N> B{};
    size_t Got = 0;
    void Read(TPGByteReader& R) { Got = R.ReadSome(B.data(), N); }
    uint16_t U16(size_t O) const { return static_cast<uint16_t>(B.at(O) | B.at(O + 1) << 8); }
    uint32_t U32(size_t O) const {
        return uint32_t(B.at(O)) | uint32_t(B.at(O + 1)) << 8 | uint32_t(B.at(O + 2)) << 16 |
               uint32_t(B.at(O + 3)) << 24;
    }
    int32_t I32(size_t O) const { return static_cast<int32_t>(U32(O)); }
};

struct TInfoHeader {
    int32_t Width, Height;
    uint16_t Planes, BitCount;
    uint32_t Compression, SizeImage, ClrUsed;
};

TInfoHeader ParseInfoHeader(const TRecord<40>& H) {
    return {H.I32(4), H.I32(8), H.U16(12), H.U16(14), H.U32(16), H.U32(20), H.U32(32)};
}

// The checks of the information header, in the order the messages are given.
void CheckInfoHeader(const TInfoHeader& H) {
    if (H.Planes != 1) Invalid("BitmapInfoHeader.biPlanes");
    const uint16_t B = H.BitCount;
    if (B != 1 && B != 4 && B != 8 && B != 16 && B != 24 && B != 32)
        Invalid("BitmapInfoHeader.biBitCount");
    const bool Ok = H.Compression == 0 || (H.Compression == 3 && (B == 16 || B == 32)) ||
                    (H.Compression == 1 && B == 8 && H.Height >= 0) ||
                    (H.Compression == 2 && B == 4 && H.Height >= 0);
    if (!Ok) Invalid("BitmapInfoHeader.biCompression");
}

void CheckCoreHeader(uint16_t Planes, uint16_t BitCount) {
    if (Planes != 1) Invalid("BitmapCoreHeader.bcPlanes");
    if (BitCount != 1 && BitCount != 4 && BitCount != 8 && BitCount != 24)
        Invalid("BitmapCoreHeader.bcBitCount");
}

// Reads the file header and peeks at the size of the header behind it; the stream is left
// at that header.
uint32_t ReadFileHeader(TStream& Stream) {
    const int64_t Start = Stream.Position();
    TRecord<18> F;
    {
        TPGByteReader R(Stream, 18);
        F.Read(R);
    }
    Stream.SetPosition(Start + 14);
    return F.U32(14);
}

// One channel of a 16- or 32-bit pixel: the mask, how far to shift its bits, and the step
// that spreads a few bits over 0..255.
struct TChannel {
    uint32_t Mask = 0;
    int Shift = 0;
    uint32_t Step = 0;

    TChannel(uint32_t M, bool Expand) : Mask(M) {
        if (!M) return;
        uint32_t S = M;
        while (!(S & 1)) S >>= 1, --Shift;
        while (!(S & 0x80)) S <<= 1, ++Shift;
        if (Expand) Step = S & (~S + 1);
    }
    uint8_t Of(uint32_t V) const {
        const uint32_t Bits = V & Mask;
        if (!Bits && Step) return 0;
        uint64_t C = Shift >= 0 ? uint64_t(Bits) << Shift : uint64_t(Bits) >> -Shift;
        C += Step;
        return C > 255 ? 255 : static_cast<uint8_t>(C);
    }
};

// Run-length data of 8 or 4 bits per pixel, bottom row first. Never writes outside the picture
// and never reads past the bytes that were read.
void DecodeRLE(TPixelGraphic& G, const std::vector<uint8_t>& D, bool Four) {
    const int64_t S = static_cast<int64_t>(D.size());
    const int64_t W = G.Width(), H = G.Height();
    const int64_t L = S / 10;
    int64_t p = 0, x = 0, y = H - 1;
    auto Put = [&](int64_t X, uint32_t V) {
        if (X >= 0 && X < W && y >= 0 && y < H) G.SetPixel(int32_t(X), int32_t(y), V);
    };
    bool Abort = false;
    while (p < S - 1 && !Abort) {
        const uint8_t n = D[size_t(p)], c = D[size_t(p + 1)];
        if (n > 0) {
            for (int k = 1; k <= n; ++k) Put(x + k - 1, Four ? (k & 1 ? c >> 4 : c & 15) : c);
            x += n;
            p += 2;
        } else if (c == 0) {
            x = 0, --y, p += 2;
        } else if (c == 1) {
            break;
        } else if (c == 2) {
            if (p >= S - 3) break;
            x += D[size_t(p + 2)];
            y -= D[size_t(p + 3)];
            p += 4;
        } else {
            for (int k = 1; k <= c; ++k) {
                const int64_t At = Four ? p + 1 + (k + 1) / 2 : p + 1 + k;
                if (At >= S) break;
                const uint8_t B = D[size_t(At)];
                Put(x + k - 1, Four ? (k & 1 ? B >> 4 : B & 15) : B);
            }
            x += c;
            p += (Four ? (c + 1) / 2 : c) + 2;
            if (p & 1) ++p;
        }
        if (L > 0 && p % L == 0 && G.OnProgress)
            G.OnProgress(&G, static_cast<int32_t>(p / L), 10, Abort);
    }
}

} // namespace

void TPixelGraphic::ReadDIB(TStream& Stream, bool CoreHeader) {
    TReaderProgress Progress(*this, this);
    TPGByteReader R(Stream, 1024);
    if (CoreHeader) {
        TRecord<12> H;
        H.Read(R);
        CheckCoreHeader(H.U16(8), H.U16(10));
        SetSize(H.U16(4), H.U16(6), BitCountFromNum(H.U16(10)));
        SetPaletteCount(PaletteCapacity());
        if (FBitCount == pgbc24) {
            SetPaletteIdent(pTrueColor);
        } else {
            TRecord<768> P;
            P.Got = R.ReadSome(P.B.data(), 3 * static_cast<size_t>(PaletteCount()));
            if (PaletteCount() > 0) FPaletteIdent = pUnknown;
            for (int32_t i = 0; i < PaletteCount(); ++i)
                SetPaletteEntry(i, RGB(P.B[3 * i + 2], P.B[3 * i + 1], P.B[3 * i]));
        }
        R.Sync();
        if (FBits) ReadWithProgress(Stream, FBits.get(), FImageSize);
        return;
    }

    TRecord<40> Rec;
    Rec.Read(R);
    const TInfoHeader H = ParseInfoHeader(Rec);
    CheckInfoHeader(H);
    const bool TopDown = H.Height < 0;
    const int64_t Height = TopDown ? -int64_t(H.Height) : H.Height;
    if (Height > INT32_MAX) throw EPixelGraphic(PGLangStr(31, "CreateDIBSection"));
    std::array<TChannel, 3> Ch{TChannel(0, false), TChannel(0, false), TChannel(0, false)};
    // Skips are positioning only: a cut file reads no further bytes afterwards.
    auto SkipTo = [&](uint64_t N) {
        const int64_t To =
            R.Position() + static_cast<int64_t>(std::min<uint64_t>(N, INT64_MAX / 2));
        R.Sync();
        Stream.SetPosition(To);
    };

    if (H.BitCount > 8) {
        SetSize(H.Width, static_cast<int32_t>(Height), pgbc24);
        SetPaletteIdent(pTrueColor);
        if (H.BitCount == 16 || H.BitCount == 32) {
            std::array<uint32_t, 3> M = H.BitCount == 16
                                            ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                            : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
            if (H.Compression == 3) {
                TRecord<12> MR;
                MR.Read(R);
                M = {MR.U32(0), MR.U32(4), MR.U32(8)};
            }
            const bool Expand = BMP16BitExpand && H.BitCount == 16;
            for (int i = 0; i < 3; ++i) Ch[i] = TChannel(M[i], Expand);
        }
        if (H.ClrUsed > 0) SkipTo(uint64_t(H.ClrUsed) * 4);
    } else {
        SetSize(H.Width, static_cast<int32_t>(Height), BitCountFromNum(H.BitCount));
        const uint32_t Cap = static_cast<uint32_t>(PaletteCapacity());
        const uint32_t N = H.ClrUsed ? H.ClrUsed : Cap;
        const uint32_t K = std::min(N, Cap);
        SetPaletteCount(static_cast<int32_t>(K));
        if (K > 0) FPaletteIdent = pUnknown;
        TRecord<1024> P;
        P.Got = R.ReadSome(P.B.data(), 4 * size_t(K));
        for (uint32_t i = 0; i < K; ++i)
            SetPaletteEntry(static_cast<int32_t>(i),
                            RGB(P.B[4 * i + 2], P.B[4 * i + 1], P.B[4 * i]));
        if (N > K) SkipTo(uint64_t(N - K) * 4);
    }
    R.Sync();

    const int32_t W = FWidth, Ht = FHeight;
    int64_t Filled = 0; // buffer rows, from the first, that may hold data; the rest are zero
    if (H.BitCount == 16 || H.BitCount == 32) {
        // Rows are converted a piece at a time through a buffer of fixed size: a row buffer
        // would take its size from the header, also for a picture without rows.
        const size_t PixelBytes = H.BitCount / 8;
        const size_t FileRow = (size_t(H.BitCount) * size_t(std::max(W, 0)) + 31) / 32 * 4;
        const size_t Padding = FileRow - PixelBytes * size_t(std::max(W, 0));
        constexpr int32_t Piece = 16384; // pixels
        std::vector<uint8_t> Buffer(FBits ? size_t(std::min(W, Piece)) * PixelBytes : 0);
        TPGByteReader Rows(Stream, 65536);
        bool Abort = false, Ended = false;
        for (int32_t i = 0; i < Ht && !Abort && !Ended && FBits; ++i, Filled = i) {
            uint8_t* Out = FBits.get() + size_t(FBytesPerRow) * size_t(i); // picture row Ht-1-i
            // Where the data ends, the rest stays zero.
            if (!Rows.Has(1)) break;
            for (int32_t x0 = 0; x0 < W; x0 += Piece) {
                const int32_t N = std::min(Piece, W - x0);
                const size_t Want = size_t(N) * PixelBytes;
                const size_t Got = Ended ? 0 : Rows.ReadSome(Buffer.data(), Want);
                // A row cut short is converted as if its missing bytes were zero.
                if (Got < Want) Ended = true;
                std::fill(Buffer.begin() + static_cast<ptrdiff_t>(Got),
                          Buffer.begin() + static_cast<ptrdiff_t>(Want), 0);
                const uint8_t* Row = Buffer.data();
                uint8_t* O = Out + 3 * size_t(x0);
                for (int32_t x = 0; x < N; ++x) {
                    const uint32_t v =
                        H.BitCount == 16
                            ? uint32_t(Row[2 * size_t(x)]) | uint32_t(Row[2 * size_t(x) + 1]) << 8
                            : uint32_t(Row[4 * size_t(x)]) | uint32_t(Row[4 * size_t(x) + 1]) << 8 |
                                  uint32_t(Row[4 * size_t(x) + 2]) << 16 |
                                  uint32_t(Row[4 * size_t(x) + 3]) << 24;
                    O[3 * size_t(x)] = Ch[2].Of(v);
                    O[3 * size_t(x) + 1] = Ch[1].Of(v);
                    O[3 * size_t(x) + 2] = Ch[0].Of(v);
                }
            }
            uint8_t Pad[4];
            if (!Ended && Rows.ReadSome(Pad, Padding) < Padding) Ended = true;
            Abort = Progress.Aborted(i, Ht);
        }
    } else if (H.Compression == 0) {
        if (FBits)
            Filled = (int64_t(std::max(ReadWithProgress(Stream, FBits.get(), FImageSize), 0)) +
                      FBytesPerRow - 1) /
                     FBytesPerRow;
    } else {
        // The encoded data, as far as the stream really holds it.
        const int64_t Left = std::max<int64_t>(0, Stream.Size() - Stream.Position());
        const int64_t S = std::min<int64_t>({int64_t(H.SizeImage), Left, int64_t(INT32_MAX)});
        std::vector<uint8_t> D(static_cast<size_t>(S));
        const int32_t Got = ReadWithProgress(Stream, D.data(), static_cast<int32_t>(S));
        D.resize(static_cast<size_t>(std::max(Got, 0)));
        if (FBits) DecodeRLE(*this, D, H.Compression == 2);
        Filled = Ht;
    }

    if (TopDown && FBits) {
        // Rows stored top-down were read into the buffer bottom-up: reverse them, in place (a
        // spare row could be as large as the picture's memory). Pairs of two rows that were
        // never written are zero either way, and are left alone.
        auto Swap = [&](int32_t y) {
            uint8_t* A = ScanLine(y);
            std::swap_ranges(A, A + FBytesPerRow, ScanLine(Ht - 1 - y));
        };
        const int32_t Half = Ht / 2;
        const auto Low = static_cast<int32_t>(std::min<int64_t>(Filled, Half));
        for (int32_t y = 0; y < Low; ++y) Swap(y);
        for (auto y = static_cast<int32_t>(std::max<int64_t>(Low, Ht - Filled)); y < Half; ++y)
            Swap(y);
    }
}

TBMPFileFormatReader::TBMPFileFormatReader() {
    Extension = "bmp";
    Description = "Bitmap";
    HasSignature = true;
}

bool TBMPFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return Header[0] == 'B' && Header[1] == 'M';
}

void TBMPFileFormatReader::Read(TStream& Stream, TPixelGraphic& Graphic, int32_t Index) {
    if (Index != 0) Fail(PGLangStr(7, "Index"));
    const uint32_t Size = ReadFileHeader(Stream);
    if (Size == 12)
        Graphic.ReadDIB(Stream, true);
    else if (Size == 40)
        Graphic.ReadDIB(Stream, false);
    else
        Fail(PGLangStr(27, "BitmapInfoHeader/BitmapCoreHeader"));
}

void TBMPFileFormatReader::GetInfo(TStream& Stream, int32_t Index, std::string& Info2,
                                   std::string& Info3, int32_t& Width, int32_t& Height,
                                   std::string& Colors, int32_t& BitCount, int32_t& ImageCount) {
    TFileFormatReader::GetInfo(Stream, Index, Info2, Info3, Width, Height, Colors, BitCount,
                               ImageCount);
    if (Index != 0) Fail(PGLangStr(20, "Index"));
    const uint32_t Size = ReadFileHeader(Stream);
    TPGByteReader R(Stream, 64);
    if (Size == 12) {
        Info2 = "OS/2";
        TRecord<12> H;
        H.Read(R);
        CheckCoreHeader(H.U16(8), H.U16(10));
        Width = H.U16(4);
        Height = H.U16(6);
        BitCount = H.U16(10);
    } else if (Size == 40) {
        Info2 = "Windows";
        TRecord<40> Rec;
        Rec.Read(R);
        const TInfoHeader H = ParseInfoHeader(Rec);
        CheckInfoHeader(H);
        Width = H.Width;
        Height = H.Height;
        BitCount = H.BitCount;
        static const char* const Kind[] = {", RGB", ", RLE8", ", RLE4", ""};
        Info2 += Kind[H.Compression];
        if (H.Height < 0) Info2 += ", Top-Down";
    } else {
        Fail(PGLangStr(27, "BitmapInfoHeader/BitmapCoreHeader"));
    }
    switch (BitCount) {
    case 1:
        Colors = "2";
        break;
    case 4:
        Colors = "16";
        break;
    case 8:
        Colors = "256";
        break;
    case 16:
        Colors = "64K";
        break;
    default:
        Colors = "16.7M";
        break;
    }
}
