// Paintbrush pictures, always taken as run-length encoded.
// Reads: 1 bit in 1 plane (black and white), 1 bit in 4 planes (16 colours: the system
//   palette for version 3, else the header's), 8 bits in 1 plane (256 colours from the
//   palette at the end of the file), 8 bits in 3 planes (true colour).
// Refuses: any other bits-and-planes layout, palette information other than 1, a non-zero
//   reserved byte, an 8-bit file without the end-palette marker.
// Pixels beyond what a line holds (width above 8 x bytes-per-line for the bit layouts,
// above bytes-per-line for the byte layouts) are 0. A load that shows the picture smaller
// brings the rows down to the shown size as they are read.
#include "PCX.h"

#include "../PGByteReader.h"
#include "../PGRowReduction.h"
#include "ReaderProgress.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char* const Tag = "PCX: ";

[[noreturn]] void Fail(const std::string& Text) {
    throw EPGPCXFileFormatReader(Tag + Text);
}

struct TPCXHeader {
    uint8_t version, bitsPerPixel, reserved, planes;
    int16_t xMin, yMin, xMax, yMax;
    uint16_t bytesPerLine, paletteInfo;
    uint8_t palette16[48];
};

// The 128 header bytes; the stream is left just behind them.
TPCXHeader ReadHeader(TStream& Stream) {
    uint8_t B[128];
    TPGByteReader(Stream, sizeof B, [] { Fail(PGLangStr(pgtUnexpectedEnd)); }).Bytes(B, sizeof B);
    auto Word = [&](int At) { return LoadU16LE(B + At); };
    TPCXHeader H;
    H.version = B[1];
    H.bitsPerPixel = B[3];
    H.xMin = int16_t(Word(4));
    H.yMin = int16_t(Word(6));
    H.xMax = int16_t(Word(8));
    H.yMax = int16_t(Word(10));
    std::memcpy(H.palette16, B + 16, 48);
    H.reserved = B[64];
    H.planes = B[65];
    H.bytesPerLine = Word(66);
    H.paletteInfo = Word(68);
    return H;
}

// Decodes one line of Line.size() bytes. A run never reaches into the next line: its
// surplus is dropped and the next line starts with a fresh byte.
void DecodeLine(TPGByteReader& Source, std::vector<uint8_t>& Line) {
    const size_t Len = Line.size();
    uint8_t* Out = Line.data();
    size_t I = 0;
    while (I < Len) {
        // Codes wholly inside the bytes already read are taken from there; a code that
        // straddles a refill, or the end of the data, goes byte by byte.
        Source.Has(2);
        const uint8_t* In = Source.Peek();
        const size_t Have = Source.Available();
        size_t K = 0;
        if (Have < 2) {
            uint8_t B = Source.U8();
            size_t Count = 1;
            if (B >= 0xC0) {
                Count = B & 0x3F;
                B = Source.U8();
            }
            std::memset(Out + I, B, std::min(Count, Len - I));
            I += Count;
            continue;
        }
        while (I < Len && K + 1 < Have) {
            const uint8_t B = In[K++];
            if (B < 0xC0) {
                Out[I++] = B;
                continue;
            }
            const size_t Count = B & 0x3F;
            std::memset(Out + I, In[K++], std::min(Count, Len - I));
            I += Count;
        }
        Source.Skip(K);
    }
}

// Turns a decoded line into one picture row of RowBytes bytes.
void PutLine(TPGBitCount Format, const std::vector<uint8_t>& Line, size_t PerPlane, size_t Covered,
             int32_t Width, uint8_t* Row, size_t RowBytes) {
    switch (Format) {
    case pgbc1: {
        const size_t N = std::min(Line.size(), RowBytes);
        if (N) std::memcpy(Row, Line.data(), N); // an empty line has no data pointer
        std::memset(Row + N, 0, RowBytes - N);
        // Bits beyond the width in the last pixel byte are cleared.
        const size_t Tail = size_t(Width) / 8;
        if (Tail < RowBytes) Row[Tail] &= uint8_t(0xFF00 >> (Width % 8));
        break;
    }
    case pgbc4: {
        std::memset(Row, 0, RowBytes);
        const uint8_t* P0 = Line.data();
        for (size_t X = 0; X < Covered; ++X) {
            const size_t J = X / 8;
            const int Bit = 7 - int(X % 8);
            const uint8_t V = uint8_t(((P0[J] >> Bit) & 1) | ((P0[PerPlane + J] >> Bit) & 1) << 1 |
                                      ((P0[2 * PerPlane + J] >> Bit) & 1) << 2 |
                                      ((P0[3 * PerPlane + J] >> Bit) & 1) << 3);
            Row[X / 2] |= X % 2 ? V : uint8_t(V << 4);
        }
        break;
    }
    case pgbc8:
        if (Covered) std::memcpy(Row, Line.data(), Covered);
        std::memset(Row + Covered, 0, size_t(Width) - Covered);
        break;
    case pgbc24: {
        const uint8_t* R = Line.data();
        const uint8_t* G = R + PerPlane;
        const uint8_t* B = G + PerPlane;
        uint8_t* D = Row;
        for (size_t X = 0; X < Covered; ++X, D += 3) {
            D[0] = B[X];
            D[1] = G[X];
            D[2] = R[X];
        }
        std::memset(D, 0, 3 * (size_t(Width) - Covered));
        break;
    }
    }
}

} // namespace

bool TPCXFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return Header[0] == 0x0A;
}

void TPCXFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) Fail(PGLangStr(pgtInvalid, "Index"));
    TStream& Stream = Context.stream;
    Graphic.SetGamma(Context.settings.defaultGamma);
    const TPCXHeader H = ReadHeader(Stream);
    Graphic.SetHeight(0);
    if (H.paletteInfo != 1 || H.reserved != 0) Fail(PGLangStr(pgtUnknownSubformat));

    TPGBitCount Format;
    if (H.bitsPerPixel == 1 && H.planes == 1)
        Format = pgbc1;
    else if (H.bitsPerPixel == 1 && H.planes == 4)
        Format = pgbc4;
    else if (H.bitsPerPixel == 8 && H.planes == 1)
        Format = pgbc8;
    else if (H.bitsPerPixel == 8 && H.planes == 3)
        Format = pgbc24;
    else
        Fail(PGLangStr(pgtUnknownSubformat));
    Graphic.SetBitCount(Format);

    switch (Format) {
    case pgbc1:
        Graphic.SetPaletteCount(2);
        Graphic.SetPaletteEntry(0, RGB(0, 0, 0));
        Graphic.SetPaletteEntry(1, RGB(255, 255, 255));
        break;
    case pgbc4:
        if (H.version == 3) {
            Graphic.SetPaletteIdent(pSys16);
        } else {
            Graphic.SetPaletteCount(16);
            for (int I = 0; I < 16; ++I)
                Graphic.SetPaletteEntry(
                    I, RGB(H.palette16[3 * I], H.palette16[3 * I + 1], H.palette16[3 * I + 2]));
        }
        break;
    case pgbc8: {
        Graphic.SetPaletteCount(256);
        // The palette is the file's last 769 bytes: marker 12, then 256 x (red, green, blue).
        const int64_t Back = Stream.Position();
        uint8_t Marker = 0;
        if (Stream.Size() >= 769) {
            Stream.Seek(-769, soEnd);
            if (Stream.Read(&Marker, 1) != 1) Marker = 0;
        }
        if (Marker != 12) {
            Stream.SetPosition(Back);
            Fail(PGLangStr(pgtUnknownSubformat));
        }
        uint8_t Pal[768];
        Stream.ReadBuffer(Pal, sizeof Pal);
        for (int I = 0; I < 256; ++I)
            Graphic.SetPaletteEntry(I, RGB(Pal[3 * I], Pal[3 * I + 1], Pal[3 * I + 2]));
        Stream.SetPosition(Back);
        break;
    }
    case pgbc24:
        break;
    }

    const int32_t Width = int32_t(H.xMax) - H.xMin + 1, Height = int32_t(H.yMax) - H.yMin + 1;
    // A picture shown smaller has its rows brought down as they are read.
    TRowReduction Reduction(Context, Graphic, Width, Height, Format, true);
    const bool Reducing = Reduction.Active();
    if (!Reducing) {
        Graphic.SetWidth(Width);
        Graphic.SetHeight(Height);
    }
    const size_t PerPlane = H.bytesPerLine;
    std::vector<uint8_t> Line(size_t(H.planes) * PerPlane);
    // Pixels the line holds data for; the rest of the row stays 0.
    const size_t Covered =
        std::min<size_t>(size_t(Width), Format == pgbc4 ? 8 * PerPlane : PerPlane);
    const size_t RowBytes = Reducing ? Reduction.RowBytes() : size_t(Graphic.BytesPerRow());

    TPGByteReader Source(Stream, 1024, [] { Fail(PGLangStr(pgtUnexpectedEnd)); });
    TReaderProgress Progress(Context);
    for (int32_t Y = 0; Y < Height; ++Y) {
        DecodeLine(Source, Line);
        // A width of 0 leaves no row to write, but the lines are still read.
        if (Reducing || !Graphic.Empty())
            PutLine(Format, Line, PerPlane, Covered, Width,
                    Reducing ? Reduction.Row() : Graphic.ScanLine(Y), RowBytes);
        Reduction.Put(Y);
        if (Progress.Aborted(Y, Height)) return;
    }
}

void TPCXFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) Fail(PGLangStr(pgtInvalidValueFor, "Index"));
    const TPCXHeader H = ReadHeader(Stream);
    if (H.paletteInfo != 1 || H.reserved != 0) Fail(PGLangStr(pgtUnknownSubformat));
    I.bitCount = int32_t(H.bitsPerPixel) * H.planes;
    I.width = int32_t(H.xMax) - H.xMin + 1;
    I.height = int32_t(H.yMax) - H.yMin + 1;
    switch (H.version) {
    case 0:
        I.variant = "Version 2.5 (0)";
        break;
    case 2:
        I.variant = "Version 2.8 (2) with Palette";
        break;
    case 3:
        I.variant = "Version 2.8 (3) without Palette";
        break;
    case 5:
        I.variant = "Version 3.0 (5)";
        break;
    }
    // Only refused layouts reach 64 bits; they get no count.
    if (I.bitCount == 24)
        I.colors = "16.7M";
    else if (I.bitCount < 64)
        I.colors = std::to_string(uint64_t(1) << I.bitCount);
}
