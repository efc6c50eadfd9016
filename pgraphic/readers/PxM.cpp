// Portable anymaps: P1 and P4 bitmaps, P2 and P5 grey maps, P3 and P6 pixel maps.
// Reads: text forms with any maxval up to 2147483647, raw forms with maxval 1 to 255,
//   comments ("#" to the end of the line) wherever a number is read.
// Refuses: P7 and other magics, width or height 0, raw samples of two bytes (maxval above
//   255), maxval 0, header numbers that do not fit in 32 bits.
// A load that shows the picture smaller brings the rows down to the shown size as they are read.
#include "PxM.h"

#include "../PGByteReader.h"
#include "../PGRowReduction.h"
#include "../PGRows.h"
#include "../PGraphic.h"
#include "ReaderProgress.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

namespace {

const char* const Tag = "PBM, PGM, PPM: ";

[[noreturn]] void Fail(const std::string& Text) {
    throw EPGPxMFileFormatReader(Tag + Text);
}

// Every byte of a load comes through here, header and pixels alike.
class TPxMSource {
public:
    explicit TPxMSource(TStream& Stream)
        : m_reader(Stream, 1024, [] { Fail(PGLangStr(pgtUnexpectedEnd)); }) {}

    uint8_t Byte() { return m_reader.U8(); }
    void Bytes(void* Dest, size_t N) { m_reader.Bytes(Dest, N); }
    size_t ReadSome(void* Dest, size_t N) { return m_reader.ReadSome(Dest, N); }
    size_t ReadPieces(std::span<const std::span<uint8_t>> Pieces) {
        return m_reader.ReadPieces(Pieces);
    }

    // A decimal number: non-digits before it are skipped, the byte after it is consumed.
    // Sample values wrap at 32 bits like the arithmetic they feed.
    uint32_t Number() {
        uint8_t B;
        do B = Filtered();
        while (!IsDigit(B));
        uint32_t V = 0;
        do {
            V = V * 10 + (B - '0');
            B = Filtered();
        } while (IsDigit(B));
        return V;
    }

    // Header numbers must stay below 2^31: a wrapped size would be a small, wrong one.
    int32_t HeaderNumber(const char* Name) {
        uint8_t B;
        do B = Filtered();
        while (!IsDigit(B));
        uint64_t V = 0;
        bool Over = false;
        do {
            V = V * 10 + (B - '0');
            if (V > uint64_t(std::numeric_limits<int32_t>::max())) {
                Over = true;
                V = 0;
            }
            B = Filtered();
        } while (IsDigit(B));
        if (Over) Fail(PGLangStr(pgtOutOfRange, Name));
        return static_cast<int32_t>(V);
    }

private:
    static bool IsDigit(uint8_t B) { return B >= '0' && B <= '9'; }

    // A comment reads as the line feed that ends it.
    uint8_t Filtered() {
        uint8_t B = m_reader.U8();
        if (B == '#') do
                B = m_reader.U8();
            while (B != '\n');
        return B;
    }

    TPGByteReader m_reader;
};

// The samples of a raw pixel map, read from the file a block at a time: the block is larger
// than the file stream's read-ahead, so the samples come straight from the system into it and
// go once from there into the rows. Its size is fixed, whatever the header declares, and a
// multiple of three, so that only the file's end can split a pixel. It reads no further than
// the picture's samples.
class TSampleBlock {
public:
    TSampleBlock(TPxMSource& Source, uint64_t Total)
        : m_source(Source), m_left(Total), m_capacity(size_t(std::min<uint64_t>(Total, Capacity))) {
    }

    // The number of bytes of whole pixels that Data() holds, up to N (a multiple of three);
    // 0 at the end of the file.
    size_t Take(size_t N) {
        if (m_pos == m_end) Fill();
        return std::min(N, m_end - m_pos) / 3 * 3;
    }
    const uint8_t* Data() const { return m_block.get() + m_pos; }
    void Skip(size_t N) { m_pos += N; }

private:
    static constexpr uint64_t Capacity = 3 * 65536;

    void Fill() {
        if (!m_block) m_block = std::make_unique_for_overwrite<uint8_t[]>(m_capacity);
        const size_t Want = size_t(std::min<uint64_t>(m_left, m_capacity));
        size_t Got = 0;
        while (Got < Want) {
            const size_t N = m_source.ReadSome(m_block.get() + Got, Want - Got);
            if (N == 0) break;
            Got += N;
        }
        m_left -= Got;
        m_pos = 0;
        m_end = Got;
    }

    TPxMSource& m_source;
    uint64_t m_left;
    size_t m_capacity;
    std::unique_ptr<uint8_t[]> m_block;
    size_t m_pos = 0, m_end = 0;
};

// v × 255 div maxval in signed 32-bit arithmetic, keeping the low 8 bits: samples above
// maxval wrap instead of being clamped.
uint8_t Scale(uint32_t V, int32_t MaxVal) {
    int32_t Product = static_cast<int32_t>(V * 255u);
    return static_cast<uint8_t>(Product / MaxVal);
}

// The rows of a raw pixel map of samples up to 255, without padding, read straight into their
// places a group at a time, each group with one system call (the file's top row first, into
// the buffer's last row), and given blue before red while they are still in the cache. The
// group is kept well inside the processor's second-level cache. A file cut short keeps its
// whole rows, the rest is zero, and the load fails as it would a row at a time.
void ReadRowsInPlace(TPxMSource& Source, TPixelGraphic& G, TUnwrittenCleared& Clearing) {
    constexpr size_t GroupBytes = 256 * 1024, GroupRows = 256;
    const size_t Width = size_t(G.Width()), RowBytes = Width * 3;
    const int32_t Height = G.Height();
    const auto Group = int32_t(std::clamp<size_t>(GroupBytes / RowBytes, 1, GroupRows));
    std::array<std::span<uint8_t>, GroupRows> Rows;
    for (int32_t Y = 0; Y < Height; Y += Group) {
        const int32_t K = std::min(Group, Height - Y);
        for (int32_t I = 0; I < K; ++I) Rows[size_t(I)] = {G.ScanLine(Y + I), RowBytes};
        const size_t Got = Source.ReadPieces({Rows.data(), size_t(K)});
        const auto Whole = int32_t(Got / RowBytes);
        for (int32_t I = 0; I < Whole; ++I)
            SwapRedBlue(Rows[size_t(I)].data(), Rows[size_t(I)].data(), Width);
        Clearing.Rows(Y + Whole);
        if (Whole < K) {
            std::memset(Rows[size_t(Whole)].data(), 0, Got % RowBytes);
            Fail(PGLangStr(pgtUnexpectedEnd));
        }
    }
}

} // namespace

void TPxMFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) throw EPGPxMFileFormatReader("PxM: " + PGLangStr(pgtInvalid, "Index"));
    Graphic.SetGamma(Context.settings.defaultGamma);

    TPxMSource Source(Context.stream);
    if (Source.Byte() != 'P') Fail(PGLangStr(pgtNotAFile, "PBM, PGM, PPM"));
    const uint8_t Form = Source.Byte();
    if (Form < '1' || Form > '6') Fail(PGLangStr(pgtUnknownSubformat));

    Graphic.SetWidth(0);
    Graphic.SetHeight(0);
    const bool Bitmap = Form == '1' || Form == '4';
    const bool Gray = Form == '2' || Form == '5';
    if (Bitmap) {
        Graphic.SetBitCount(pgbc1);
        Graphic.SetPaletteIdent(pBlackWhite);
    } else if (Gray) {
        Graphic.SetBitCount(pgbc8);
        Graphic.SetPaletteIdent(pGray256);
    } else {
        Graphic.SetBitCount(pgbc24);
    }

    Graphic.SetWidth(Source.HeaderNumber("Width"));
    // Raw pixel maps write every row from the file, or clear it.
    TUnwrittenCleared Clearing(Graphic);
    const int32_t Rows = Source.HeaderNumber("Height");
    // A picture shown smaller has its rows brought down as they are read.
    const int32_t Columns = Graphic.Width();
    TRowReduction Reduction(Context, Graphic, Columns, Rows, Graphic.BitCount(), true);
    const bool Reducing = Reduction.Active();
    if (Reducing) {
        // Sized by the reduction.
    } else if (Form != '6') {
        Graphic.SetHeight(Rows);
    } else if (Rows != Graphic.Height()) {
        Clearing.Start(Graphic.SetSizeForOverwrite(Graphic.Width(), Rows, pgbc24), true,
                       size_t(Graphic.Width()) * 3);
    }
    const int32_t MaxVal = Bitmap ? 1 : Source.HeaderNumber("maxval");
    const bool Raw = Form >= '4';
    const int32_t Width = Reducing ? Columns : Graphic.Width();
    const int32_t Height = Reducing ? Rows : Graphic.Height();
    if (Width <= 0 || Height <= 0 || (Raw && MaxVal > 255))
        Fail(PGLangStr(pgtNotSupportedSubformat));
    if (MaxVal == 0) Fail(PGLangStr(pgtInvalidValueFor, "maxval"));

    // Raw samples are single bytes: one table serves the whole picture.
    uint8_t Table[256];
    for (uint32_t V = 0; V < 256; ++V) Table[V] = Scale(V, MaxVal);
    const size_t BitmapBytes = (size_t(Width) + 7) / 8;

    TSampleBlock Samples(Source, Form == '6' ? uint64_t(Width) * 3 * uint64_t(Height) : 0);
    TReaderProgress Progress(Context);
    // Nobody to hear of each row: the rows can be read in groups.
    if (Form == '6' && MaxVal == 255 && !Context.progress.step && !Reducing &&
        size_t(Graphic.BytesPerRow()) == size_t(Width) * 3)
        return ReadRowsInPlace(Source, Graphic, Clearing);
    for (int32_t Y = 0; Y < Height; ++Y) {
        uint8_t* Row = Reducing ? Reduction.Row() : Graphic.ScanLine(Y);
        switch (Form) {
        case '1':
            // 0 is white (index 1); any other number black (index 0).
            std::memset(Row, 0, BitmapBytes);
            for (int32_t X = 0; X < Width; ++X)
                if (Source.Number() == 0) Row[X >> 3] |= uint8_t(0x80 >> (X & 7));
            break;
        case '2':
            for (int32_t X = 0; X < Width; ++X) Row[X] = Scale(Source.Number(), MaxVal);
            break;
        case '3':
            for (int32_t X = 0; X < Width; ++X) {
                const uint8_t R = Scale(Source.Number(), MaxVal);
                const uint8_t G = Scale(Source.Number(), MaxVal);
                Row[3 * X] = Scale(Source.Number(), MaxVal);
                Row[3 * X + 1] = G;
                Row[3 * X + 2] = R;
            }
            break;
        case '4':
            // A set bit is black, palette index 0.
            Source.Bytes(Row, BitmapBytes);
            for (size_t J = 0; J < BitmapBytes; ++J) Row[J] = uint8_t(~Row[J]);
            break;
        case '5':
            Source.Bytes(Row, size_t(Width));
            if (MaxVal != 255)
                for (int32_t X = 0; X < Width; ++X) Row[X] = Table[Row[X]];
            break;
        case '6': {
            // Rows are put together from the sample block, exchanging red and blue on the way.
            // A row cut short ends the load and leaves nothing behind.
            const size_t RowBytes = size_t(Width) * 3;
            size_t Got = 0;
            while (Got < RowBytes) {
                const size_t N = Samples.Take(RowBytes - Got);
                if (N == 0) {
                    std::memset(Row, 0, Got);
                    Fail(PGLangStr(pgtUnexpectedEnd));
                }
                const uint8_t* S = Samples.Data();
                uint8_t* D = Row + Got;
                if (MaxVal == 255) {
                    SwapRedBlue(S, D, N / 3);
                } else {
                    for (size_t J = 0; J < N; J += 3) {
                        D[J] = Table[S[J + 2]];
                        D[J + 1] = Table[S[J + 1]];
                        D[J + 2] = Table[S[J]];
                    }
                }
                Samples.Skip(N);
                Got += N;
            }
            Clearing.Rows(Y + 1);
            break;
        }
        }
        Reduction.Put(Y);
        if (Progress.Aborted(Y, Height)) return;
    }
}

void TPxMFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) Fail(PGLangStr(pgtInvalidValueFor, "Index"));
    TPxMSource Source(Stream);
    if (Source.Byte() != 'P') Fail(PGLangStr(pgtNotAFile, "PBM, PGM, PPM"));
    switch (Source.Byte()) {
    case '1':
        I.variant = "ASCII";
        I.bitCount = 1;
        break;
    case '2':
        I.variant = "ASCII";
        I.bitCount = 8;
        break;
    case '3':
        I.variant = "ASCII";
        I.bitCount = 24;
        break;
    case '4':
        I.variant = "Binary";
        I.bitCount = 1;
        break;
    case '5':
        I.variant = "Binary";
        I.bitCount = 8;
        break;
    case '6':
        I.variant = "Binary";
        I.bitCount = 24;
        break;
    default:
        Fail(PGLangStr(pgtUnknownSubformat));
    }
    I.width = Source.HeaderNumber("Width");
    I.height = Source.HeaderNumber("Height");
    I.colors = I.bitCount == 24 ? "16.7M" : std::to_string(1u << I.bitCount);
}

static bool HasMagic(const uint8_t (&Header)[17], char A, char B) {
    return Header[0] == 'P' && (Header[1] == A || Header[1] == B);
}

bool TPBMFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return HasMagic(Header, '1', '4');
}

bool TPGMFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return HasMagic(Header, '2', '5');
}

bool TPPMFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return HasMagic(Header, '3', '6');
}
