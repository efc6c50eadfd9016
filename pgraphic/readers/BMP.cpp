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
// never read stay zero. A load that shows the picture smaller brings the rows down to the shown
// size as they are read (run-length rows as the runs leave them).
//
// The same decoder serves the clipboard's device-independent bitmaps and the picture's own
// stream form (ReadPictureData/WritePictureData below).
#include "BMP.h"

#include "../PGByteReader.h"
#include "../PGRowReduction.h"
#include "../PGRows.h"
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
    Fail(PGLangStr(pgtInvalid, Field));
}

// N header bytes at the reader's position; bytes past the end of the data read as zero.
template <size_t N> std::array<uint8_t, N> ReadZeroFilled(TPGByteReader& R) {
    std::array<uint8_t, N> B{};
    R.ReadSome(B.data(), N);
    return B;
}

struct TInfoHeader {
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage, clrUsed;
};

TInfoHeader ParseInfoHeader(const std::array<uint8_t, 40>& H) {
    return {static_cast<int32_t>(LoadU32LE(&H[4])),
            static_cast<int32_t>(LoadU32LE(&H[8])),
            LoadU16LE(&H[12]),
            LoadU16LE(&H[14]),
            LoadU32LE(&H[16]),
            LoadU32LE(&H[20]),
            LoadU32LE(&H[32])};
}

// The checks of the information header, in the order the messages are given.
void CheckInfoHeader(const TInfoHeader& H) {
    if (H.planes != 1) Invalid("BitmapInfoHeader.biPlanes");
    const uint16_t B = H.bitCount;
    if (B != 1 && B != 4 && B != 8 && B != 16 && B != 24 && B != 32)
        Invalid("BitmapInfoHeader.biBitCount");
    const bool Ok = H.compression == 0 || (H.compression == 3 && (B == 16 || B == 32)) ||
                    (H.compression == 1 && B == 8 && H.height >= 0) ||
                    (H.compression == 2 && B == 4 && H.height >= 0);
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
    std::array<uint8_t, 18> F;
    {
        TPGByteReader R(Stream, 18);
        F = ReadZeroFilled<18>(R);
    }
    Stream.SetPosition(Start + 14);
    return LoadU32LE(&F[14]);
}

// One channel of a 16- or 32-bit pixel: the mask, how far to shift its bits, and the step
// that spreads a few bits over 0..255.
struct TChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t step = 0;

    TChannel(uint32_t M, bool Expand) : mask(M) {
        if (!M) return;
        uint32_t S = M;
        while (!(S & 1)) S >>= 1, --shift;
        while (!(S & 0x80)) S <<= 1, ++shift;
        if (Expand) step = S & (~S + 1);
    }
    uint8_t Of(uint32_t V) const {
        const uint32_t Bits = V & mask;
        if (!Bits && step) return 0;
        uint64_t C = shift >= 0 ? uint64_t(Bits) << shift : uint64_t(Bits) >> -shift;
        C += step;
        return C > 255 ? 255 : static_cast<uint8_t>(C);
    }
};

// Run-length data of 8 or 4 bits per pixel of a W x H picture, bottom row first, each pixel
// given to SetPixel(X, Y, Index); rows only ever go up. Never gives a pixel outside the picture
// and never reads past the bytes that were read.
template <class TSetPixel>
void DecodeRLE(const TPGDecodeContext& Context, int64_t W, int64_t H, const std::vector<uint8_t>& D,
               bool Four, TSetPixel&& SetPixel) {
    const int64_t S = static_cast<int64_t>(D.size());
    const int64_t L = S / 10;
    int64_t p = 0, x = 0, y = H - 1;
    auto Put = [&](int64_t X, uint32_t V) {
        if (X >= 0 && X < W && y >= 0 && y < H) SetPixel(int32_t(X), int32_t(y), V);
    };
    bool Abort = false;
    while (p < S - 1 && !Abort) {
        const uint8_t N = D[size_t(p)], C = D[size_t(p + 1)];
        if (N > 0) {
            for (int k = 1; k <= N; ++k) Put(x + k - 1, Four ? (k & 1 ? C >> 4 : C & 15) : C);
            x += N;
            p += 2;
        } else if (C == 0) {
            x = 0, --y, p += 2;
        } else if (C == 1) {
            break;
        } else if (C == 2) {
            if (p >= S - 3) break;
            x += D[size_t(p + 2)];
            y -= D[size_t(p + 3)];
            p += 4;
        } else {
            for (int k = 1; k <= C; ++k) {
                const int64_t At = Four ? p + 1 + (k + 1) / 2 : p + 1 + k;
                if (At >= S) break;
                const uint8_t B = D[size_t(At)];
                Put(x + k - 1, Four ? (k & 1 ? B >> 4 : B & 15) : B);
            }
            x += C;
            p += (Four ? (C + 1) / 2 : C) + 2;
            if (p & 1) ++p;
        }
        if (L > 0 && p % L == 0)
            Abort = TReaderProgress::StepAborted(Context.progress, Context.notifier,
                                                 static_cast<int32_t>(p / L), 10);
    }
}

// Rows stored as the picture holds them, padding too, bottom row first unless TopDown, brought
// down one at a time; where the data ends, the rest counts as zero.
void ReadPlainRowsReduced(const TReaderProgress& Progress, TStream& Stream,
                          TRowReduction& Reduction, int32_t Height, bool TopDown) {
    TPGByteReader Rows(Stream, 65536);
    for (int32_t i = 0; i < Height; ++i) {
        const size_t Got = Rows.ReadSome(Reduction.Row(), Reduction.RowBytes());
        if (Got == 0) break;
        Reduction.Put(TopDown ? i : Height - 1 - i);
        if (Got < Reduction.RowBytes() || Progress.Aborted(i, Height)) break;
    }
}

} // namespace

int32_t ReadWithProgress(const TPGDecodeContext& Context, void* Buffer, int32_t Count) {
    TStream& Stream = Context.stream;
    auto* P = static_cast<uint8_t*>(Buffer);
    if (Count < 101) return static_cast<int32_t>(Stream.Read(P, Count));
    const int32_t Part = Count / 10;
    int64_t Done = 0;
    for (int n = 1; n <= 9; ++n) {
        Done += Stream.Read(P + Done, Part);
        if (TReaderProgress::StepAborted(Context.progress, Context.notifier, n, 10))
            return static_cast<int32_t>(Done);
    }
    Done += Stream.Read(P + Done, Count - 9 * Part);
    TReaderProgress::StepAborted(Context.progress, Context.notifier, 10, 10);
    return static_cast<int32_t>(Done);
}

void ReadDIB(const TPGDecodeContext& Context, TPixelGraphic& Picture, bool CoreHeader) {
    TStream& Stream = Context.stream;
    TReaderProgress Progress(Context);
    TPGByteReader R(Stream, 1024);
    if (CoreHeader) {
        const auto H = ReadZeroFilled<12>(R);
        const uint16_t BitCount = LoadU16LE(&H[10]);
        CheckCoreHeader(LoadU16LE(&H[8]), BitCount);
        const TPGBitCount Format = BitCountFromNum(BitCount);
        TRowReduction Reduction(Context, Picture, LoadU16LE(&H[4]), LoadU16LE(&H[6]), Format,
                                false);
        // Every byte of the pixels is read from the file; what the file lacks is cleared.
        TUnwrittenCleared Clearing(Picture);
        if (!Reduction.Active())
            Clearing.Start(Picture.SetSizeForOverwrite(LoadU16LE(&H[4]), LoadU16LE(&H[6]), Format),
                           false, size_t(Picture.BytesPerRow()));
        Picture.SetPaletteCount(PaletteCapacityOf(Format));
        if (Picture.BitCount() == pgbc24) {
            Picture.SetPaletteIdent(pTrueColor);
        } else {
            std::array<uint8_t, 768> P{};
            R.ReadSome(P.data(), 3 * static_cast<size_t>(Picture.PaletteCount()));
            if (Picture.PaletteCount() > 0) Picture.SetPaletteIdent(pUnknown);
            for (int32_t i = 0; i < Picture.PaletteCount(); ++i)
                Picture.SetPaletteEntry(i, RGB(P[3 * i + 2], P[3 * i + 1], P[3 * i]));
        }
        R.Sync();
        if (Reduction.Active()) {
            ReadPlainRowsReduced(Progress, Stream, Reduction, LoadU16LE(&H[6]), false);
            return Reduction.Finish();
        }
        if (Picture.Bits())
            Clearing.Bytes(uint64_t(
                std::max(ReadWithProgress(Context, Picture.Bits(), Picture.ImageSize()), 0)));
        return;
    }

    const TInfoHeader H = ParseInfoHeader(ReadZeroFilled<40>(R));
    CheckInfoHeader(H);
    const bool TopDown = H.height < 0;
    const int64_t Height = TopDown ? -int64_t(H.height) : H.height;
    if (Height > INT32_MAX) throw EPixelGraphic(PGLangStr(pgtFailed, "CreateDIBSection"));
    std::array<TChannel, 3> Ch{TChannel(0, false), TChannel(0, false), TChannel(0, false)};
    // Skips are positioning only: a cut file reads no further bytes afterwards.
    auto SkipTo = [&](uint64_t N) {
        const int64_t To =
            R.Position() + static_cast<int64_t>(std::min<uint64_t>(N, INT64_MAX / 2));
        R.Sync();
        Stream.SetPosition(To);
    };

    // A picture shown smaller has its rows brought down as they are read, bottom row first
    // unless they are stored top-down.
    const TPGBitCount Format = H.bitCount > 8 ? pgbc24 : BitCountFromNum(H.bitCount);
    TRowReduction Reduction(Context, Picture, H.width, static_cast<int32_t>(Height), Format,
                            TopDown);
    // Plain rows are read whole from the file, padding too; what the file lacks is cleared.
    TUnwrittenCleared Clearing(Picture);
    if (H.bitCount > 8) {
        if (Reduction.Active()) {
            // Sized by the reduction.
        } else if (H.bitCount == 24) {
            Clearing.Start(
                Picture.SetSizeForOverwrite(H.width, static_cast<int32_t>(Height), pgbc24), false,
                0);
        } else {
            Picture.SetSize(H.width, static_cast<int32_t>(Height), pgbc24);
        }
        Picture.SetPaletteIdent(pTrueColor);
        if (H.bitCount == 16 || H.bitCount == 32) {
            std::array<uint32_t, 3> M = H.bitCount == 16
                                            ? std::array<uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                                            : std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
            if (H.compression == 3) {
                const auto MR = ReadZeroFilled<12>(R);
                M = {LoadU32LE(&MR[0]), LoadU32LE(&MR[4]), LoadU32LE(&MR[8])};
            }
            const bool Expand = Context.settings.bmp16BitExpand && H.bitCount == 16;
            for (int i = 0; i < 3; ++i) Ch[i] = TChannel(M[i], Expand);
        }
        if (H.clrUsed > 0) SkipTo(uint64_t(H.clrUsed) * 4);
    } else if (Reduction.Active()) {
        // Sized by the reduction.
    } else if (H.compression == 0) {
        Clearing.Start(Picture.SetSizeForOverwrite(H.width, static_cast<int32_t>(Height), Format),
                       false, 0);
    } else {
        Picture.SetSize(H.width, static_cast<int32_t>(Height), Format);
    }
    if (H.bitCount <= 8) {
        const uint32_t Cap = static_cast<uint32_t>(PaletteCapacityOf(Format));
        const uint32_t N = H.clrUsed ? H.clrUsed : Cap;
        const uint32_t K = std::min(N, Cap);
        Picture.SetPaletteCount(static_cast<int32_t>(K));
        if (K > 0) Picture.SetPaletteIdent(pUnknown);
        std::array<uint8_t, 1024> P{};
        R.ReadSome(P.data(), 4 * size_t(K));
        for (uint32_t i = 0; i < K; ++i)
            Picture.SetPaletteEntry(static_cast<int32_t>(i),
                                    RGB(P[4 * i + 2], P[4 * i + 1], P[4 * i]));
        if (N > K) SkipTo(uint64_t(N - K) * 4);
    }
    R.Sync();

    // Rows shown smaller go to the reduction one at a time; the picture then has no pixels.
    const bool Reducing = Reduction.Active();
    const int32_t W = H.width, Ht = static_cast<int32_t>(Height);
    uint8_t* const Bits = Picture.Bits();
    const int32_t BytesPerRow =
        Reducing ? static_cast<int32_t>(Reduction.RowBytes()) : Picture.BytesPerRow();
    // File row i: the buffer's row i, or the reduction's row, picture row Ht-1-i (i when the
    // rows are stored top-down).
    auto RowOut = [&](int32_t I) {
        return Reducing ? Reduction.Row() : Bits + size_t(BytesPerRow) * size_t(I);
    };
    auto RowDone = [&](int32_t I) {
        if (Reducing) Reduction.Put(TopDown ? I : Ht - 1 - I);
    };
    int64_t Filled = 0; // buffer rows, from the first, that may hold data; the rest are zero
    if (H.bitCount == 16 || H.bitCount == 32) {
        // Rows are converted a piece at a time through a buffer of fixed size: a row buffer
        // would take its size from the header, also for a picture without rows.
        const size_t PixelBytes = H.bitCount / 8;
        const size_t FileRow = (size_t(H.bitCount) * size_t(std::max(W, 0)) + 31) / 32 * 4;
        const size_t Padding = FileRow - PixelBytes * size_t(std::max(W, 0));
        constexpr int32_t Piece = 16384; // pixels
        const bool HasRows = Bits || Reducing;
        std::vector<uint8_t> Buffer(HasRows ? size_t(std::min(W, Piece)) * PixelBytes : 0);
        TPGByteReader Rows(Stream, 65536);
        bool Abort = false, Ended = false;
        for (int32_t i = 0; i < Ht && !Abort && !Ended && HasRows; ++i, Filled = i) {
            uint8_t* Out = RowOut(i);
            // Where the data ends, the rest stays zero.
            if (!Rows.Has(1)) break;
            for (int32_t X0 = 0; X0 < W; X0 += Piece) {
                const int32_t N = std::min(Piece, W - X0);
                const size_t Want = size_t(N) * PixelBytes;
                const size_t Got = Ended ? 0 : Rows.ReadSome(Buffer.data(), Want);
                // A row cut short is converted as if its missing bytes were zero.
                if (Got < Want) Ended = true;
                std::fill(Buffer.begin() + static_cast<ptrdiff_t>(Got),
                          Buffer.begin() + static_cast<ptrdiff_t>(Want), 0);
                const uint8_t* Row = Buffer.data();
                uint8_t* O = Out + 3 * size_t(X0);
                for (int32_t x = 0; x < N; ++x) {
                    const uint32_t V =
                        H.bitCount == 16
                            ? uint32_t(Row[2 * size_t(x)]) | uint32_t(Row[2 * size_t(x) + 1]) << 8
                            : uint32_t(Row[4 * size_t(x)]) | uint32_t(Row[4 * size_t(x) + 1]) << 8 |
                                  uint32_t(Row[4 * size_t(x) + 2]) << 16 |
                                  uint32_t(Row[4 * size_t(x) + 3]) << 24;
                    O[3 * size_t(x)] = Ch[2].Of(V);
                    O[3 * size_t(x) + 1] = Ch[1].Of(V);
                    O[3 * size_t(x) + 2] = Ch[0].Of(V);
                }
            }
            RowDone(i);
            uint8_t Pad[4];
            if (!Ended && Rows.ReadSome(Pad, Padding) < Padding) Ended = true;
            Abort = Progress.Aborted(i, Ht);
        }
    } else if (H.compression == 0) {
        if (Reducing) {
            ReadPlainRowsReduced(Progress, Stream, Reduction, Ht, TopDown);
        } else if (Bits) {
            const int64_t Got = std::max(ReadWithProgress(Context, Bits, Picture.ImageSize()), 0);
            Clearing.Bytes(uint64_t(Got));
            Filled = (Got + BytesPerRow - 1) / BytesPerRow;
        }
    } else {
        // The encoded data, as far as the stream really holds it.
        const int64_t Left = std::max<int64_t>(0, Stream.Size() - Stream.Position());
        const int64_t S = std::min<int64_t>({int64_t(H.sizeImage), Left, int64_t(INT32_MAX)});
        std::vector<uint8_t> D(static_cast<size_t>(S));
        const int32_t Got = ReadWithProgress(Context, D.data(), static_cast<int32_t>(S));
        D.resize(static_cast<size_t>(std::max(Got, 0)));
        const bool Four = H.compression == 2;
        if (Reducing) {
            // Runs go up the picture: a row is handed over when the first pixel above it comes.
            int32_t Open = -1;
            DecodeRLE(Context, W, Ht, D, Four, [&](int32_t X, int32_t Y, uint32_t V) {
                if (Y != Open) {
                    if (Open >= 0) Reduction.Put(Open);
                    Open = Y;
                }
                uint8_t* Row = Reduction.Row();
                if (Four)
                    Row[X >> 1] = X & 1 ? uint8_t((Row[X >> 1] & 0xF0) | (V & 15))
                                        : uint8_t((Row[X >> 1] & 0x0F) | (V & 15) << 4);
                else
                    Row[X] = uint8_t(V);
            });
            if (Open >= 0) Reduction.Put(Open);
        } else if (Bits) {
            DecodeRLE(Context, W, Ht, D, Four,
                      [&](int32_t X, int32_t Y, uint32_t V) { Picture.SetPixel(X, Y, V); });
        }
        Filled = Ht;
    }
    if (Reducing) return Reduction.Finish();

    Clearing.Finish();
    if (TopDown && Bits) {
        // Rows stored top-down were read into the buffer bottom-up: reverse them, in place (a
        // spare row could be as large as the picture's memory). Pairs of two rows that were
        // never written are zero either way, and are left alone.
        auto Swap = [&](int32_t Y) {
            uint8_t* A = Picture.ScanLine(Y);
            std::swap_ranges(A, A + BytesPerRow, Picture.ScanLine(Ht - 1 - Y));
        };
        const int32_t Half = Ht / 2;
        const auto Low = static_cast<int32_t>(std::min<int64_t>(Filled, Half));
        for (int32_t y = 0; y < Low; ++y) Swap(y);
        for (auto y = static_cast<int32_t>(std::max<int64_t>(Low, Ht - Filled)); y < Half; ++y)
            Swap(y);
    }
}

bool TBMPFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return Header[0] == 'B' && Header[1] == 'M';
}

void TBMPFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Picture) {
    if (Context.index != 0) Fail(PGLangStr(pgtInvalid, "Index"));
    const uint32_t Size = ReadFileHeader(Context.stream);
    if (Size != 12 && Size != 40)
        Fail(PGLangStr(pgtInvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
    // The decoder reports progress with the picture as notifier.
    Context.notifier = &Picture;
    ReadDIB(Context, Picture, Size == 12);
}

void TBMPFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) Fail(PGLangStr(pgtInvalidValueFor, "Index"));
    const uint32_t Size = ReadFileHeader(Stream);
    TPGByteReader R(Stream, 64);
    if (Size == 12) {
        I.variant = "OS/2";
        const auto H = ReadZeroFilled<12>(R);
        CheckCoreHeader(LoadU16LE(&H[8]), LoadU16LE(&H[10]));
        I.width = LoadU16LE(&H[4]);
        I.height = LoadU16LE(&H[6]);
        I.bitCount = LoadU16LE(&H[10]);
    } else if (Size == 40) {
        I.variant = "Windows";
        const TInfoHeader H = ParseInfoHeader(ReadZeroFilled<40>(R));
        CheckInfoHeader(H);
        I.width = H.width;
        I.height = H.height;
        I.bitCount = H.bitCount;
        static const char* const Kind[] = {", RGB", ", RLE8", ", RLE4", ""};
        I.variant += Kind[H.compression];
        if (H.height < 0) I.variant += ", Top-Down";
    } else {
        Fail(PGLangStr(pgtInvalidSizeOf, "BitmapInfoHeader/BitmapCoreHeader"));
    }
    switch (I.bitCount) {
    case 1:
        I.colors = "2";
        break;
    case 4:
        I.colors = "16";
        break;
    case 8:
        I.colors = "256";
        break;
    case 16:
        I.colors = "64K";
        break;
    default:
        I.colors = "16.7M";
        break;
    }
}

namespace {
void Put16(TStream& S, uint16_t V) {
    uint8_t B[2] = {uint8_t(V), uint8_t(V >> 8)};
    S.WriteBuffer(B, 2);
}
void Put32(TStream& S, uint32_t V) {
    uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    S.WriteBuffer(B, 4);
}
} // namespace

void WritePictureData(const TPixelGraphic& Picture, TStream& Stream) {
    const int64_t Start = Stream.Position();
    Put32(Stream, 0);
    const uint32_t Offset = 54 + 4 * static_cast<uint32_t>(Picture.PaletteCount());
    const uint32_t Length = Offset + static_cast<uint32_t>(Picture.ImageSize());
    Stream.WriteBuffer("BM", 2);
    Put32(Stream, Length);
    Put16(Stream, 0);
    Put16(Stream, 0);
    Put32(Stream, Offset);
    Put32(Stream, 40);
    Put32(Stream, static_cast<uint32_t>(Picture.Width()));
    Put32(Stream, static_cast<uint32_t>(Picture.Height()));
    Put16(Stream, 1);
    Put16(Stream, static_cast<uint16_t>(Picture.BitsPerPixel()));
    Put32(Stream, 0);
    Put32(Stream, static_cast<uint32_t>(Picture.ImageSize()));
    Put32(Stream, 0);
    Put32(Stream, 0);
    Put32(Stream, static_cast<uint32_t>(Picture.PaletteCount()));
    Put32(Stream, 0);
    for (TColor C : Picture.PaletteEntries()) {
        uint8_t E[4] = {GetBValue(C), GetGValue(C), GetRValue(C), 0};
        Stream.WriteBuffer(E, 4);
    }
    if (Picture.ImageSize()) Stream.WriteBuffer(Picture.Bits(), Picture.ImageSize());
    const int64_t End = Stream.Position();
    Stream.SetPosition(Start);
    Put32(Stream, Length);
    Stream.SetPosition(End);
}

void ReadPictureData(TPixelGraphic& Picture, TStream& Stream) {
    uint8_t L[4];
    Stream.ReadBuffer(L, 4);
    const uint32_t N = LoadU32LE(L);
    const int64_t Pos = Stream.Position();
    ReadFromStream(Picture, Stream, "bmp", 0);
    Stream.SetPosition(Pos + N);
}

void LoadFromClipboardFormat(TPixelGraphic& Picture, uint32_t Format, const uint8_t* Data,
                             size_t Size) {
    if ((Format != CfBitmap && Format != CfDib) || !Data || !Size)
        throw EPGUnknownClipboardFormat(PGLangStr(pgtUnknownClipboardFormat));
    TMemoryStream Stream(Data, Size);
    {
        TUpdateBracket Bracket(Picture);
        ReadDIB(DecodeContextFor(Stream, 0, {}, &Picture), Picture, false);
        Picture.IdentifyPalette();
    }
    Picture.SetGamma(DefaultGamma);
}

void SaveToClipboardFormat(const TPixelGraphic& Picture, uint32_t& Format,
                           std::vector<uint8_t>& Data) {
    Format = CfDib;
    Data = Picture.BitmapInfo();
    if (Picture.ImageSize())
        Data.insert(Data.end(), Picture.Bits(), Picture.Bits() + Picture.ImageSize());
}
