// Truevision Targa pictures; found by the extension only, as the format has no signature.
// Reads: 8 bits with a colour map (16-, 24- or 32-bit entries) or grey levels, 16-, 24- and
//   32-bit true colour (alpha ignored); uncompressed or run-length encoded (bit 3 of the image
//   type); all four pixel orders of the image descriptor.
// Refuses: pixel depths other than 8, 16, 24 and 32; colour-map entries of other sizes when
//   the map is used.
// A run-length packet reaching past the end of a row loses its surplus pixels; the next row
// starts with a new packet. A load that shows the picture smaller brings the rows down to the
// shown size as they are read.
#include "TGA.h"

#include "../PGByteReader.h"
#include "../PGRowReduction.h"
#include "../PGRows.h"
#include "ReaderProgress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

const char* const Tag = "TGA: ";

[[noreturn]] void Fail(const std::string& Text) {
    throw EPGTGAFileFormatReader(Tag + Text);
}

struct TTGAHeader {
    uint8_t idLength, colorMapType, imageType;
    uint16_t firstEntry, colorMapLength;
    uint8_t entrySize;
    uint16_t width, height;
    uint8_t depth, descriptor;
};

// The 18 header bytes; the stream is left just behind them.
TTGAHeader ReadHeader(TStream& Stream) {
    uint8_t B[18];
    TPGByteReader(Stream, sizeof B).Bytes(B, sizeof B);
    return TTGAHeader{B[0],
                      B[1],
                      B[2],
                      LoadU16LE(B + 3),
                      LoadU16LE(B + 5),
                      B[7],
                      LoadU16LE(B + 12),
                      LoadU16LE(B + 14),
                      B[16],
                      B[17]};
}

TColor MapEntry(const uint8_t* P, int EntrySize) {
    switch (EntrySize) {
    case 16: {
        const unsigned V = LoadU16LE(P);
        return RGB(((V >> 10) & 31) * 8, ((V >> 5) & 31) * 8, (V & 31) * 8);
    }
    default:
        return RGB(P[2], P[1], P[0]); // 24 and 32: blue, green, red (, ignored)
    }
}

// Fills Row with Count pixels of Size bytes from run-length packets. Pixels of the last
// packet that do not fit are read and dropped.
void DecodeRow(TPGByteReader& Source, uint8_t* Row, size_t Count, size_t Size) {
    size_t Done = 0;
    uint8_t Pixel[4];
    while (Done < Count) {
        const uint8_t H = Source.U8();
        const size_t N = size_t(H & 0x7F) + 1;
        const size_t Fit = std::min(N, Count - Done);
        uint8_t* D = Row + Done * Size;
        if (H & 0x80) {
            Source.Bytes(Pixel, Size);
            if (Size == 1) {
                std::memset(D, Pixel[0], Fit);
            } else {
                for (size_t I = 0; I < Fit; ++I, D += Size) std::memcpy(D, Pixel, Size);
            }
        } else {
            Source.Bytes(D, Fit * Size);
            Source.Skip((N - Fit) * Size);
        }
        Done += Fit;
    }
}

// Writes one row of file pixels to a picture row, mirrored when the file runs right to left.
void PutRow(const uint8_t* Src, uint8_t* Row, size_t Width, int Depth, bool RightToLeft) {
    const size_t Out = Depth == 8 ? 1 : 3;
    uint8_t* D = RightToLeft ? Row + (Width - 1) * Out : Row;
    const ptrdiff_t Step = RightToLeft ? -ptrdiff_t(Out) : ptrdiff_t(Out);
    switch (Depth) {
    case 8:
        for (size_t X = 0; X < Width; ++X, D += Step) *D = Src[X];
        break;
    case 16:
        for (size_t X = 0; X < Width; ++X, D += Step, Src += 2) {
            const uint8_t Lo = Src[0], Hi = Src[1];
            D[0] = uint8_t((Lo & 0x1F) * 8);
            D[1] = uint8_t((Hi & 3) * 64 + (Lo & 0xE0) / 4);
            D[2] = uint8_t((Hi & 0x7C) * 2);
        }
        break;
    case 24:
        if (!RightToLeft) {
            std::memcpy(Row, Src, Width * 3);
            break;
        }
        for (size_t X = 0; X < Width; ++X, D += Step, Src += 3) std::memcpy(D, Src, 3);
        break;
    case 32:
        for (size_t X = 0; X < Width; ++X, D += Step, Src += 4) std::memcpy(D, Src, 3);
        break;
    }
}

} // namespace

TTGAFileFormatReader::TTGAFileFormatReader() : TFileFormatReader(false) {}

void TTGAFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) Fail(PGLangStr(pgtInvalid, "Index"));
    TStream& Stream = Context.stream;
    const TTGAHeader H = ReadHeader(Stream);
    if (H.depth != 8 && H.depth != 16 && H.depth != 24 && H.depth != 32)
        Fail(PGLangStr(pgtNotSupportedSubformat));

    // The map is used only by 8-bit pictures; entries before the first entry index are
    // passed over.
    const int Taken =
        H.depth == 8 && H.colorMapType == 1 ? int(H.colorMapLength) - H.firstEntry : 0;
    const int64_t EntryBytes = (H.entrySize + 7) / 8;
    Stream.Seek(H.idLength, soCurrent);
    const int64_t MapStart = Stream.Position();
    std::vector<TColor> Map;
    if (Taken > 0) {
        if (H.entrySize != 16 && H.entrySize != 24 && H.entrySize != 32)
            Fail(PGLangStr(pgtNotSupportedSubformat));
        Stream.SetPosition(MapStart + H.firstEntry * EntryBytes);
        std::vector<uint8_t> Raw(size_t(Taken) * EntryBytes);
        Stream.ReadBuffer(Raw.data(), int64_t(Raw.size()));
        Map.resize(size_t(Taken));
        for (int I = 0; I < Taken; ++I) Map[I] = MapEntry(Raw.data() + I * EntryBytes, H.entrySize);
    }
    Stream.SetPosition(MapStart + H.colorMapLength * EntryBytes);

    // A picture shown smaller has its rows brought down as they are read, in the file's order.
    const bool TopDown = H.descriptor & 0x20;
    const TPGBitCount Format = H.depth == 8 ? pgbc8 : pgbc24;
    TRowReduction Reduction(Context, Graphic, H.width, H.height, Format, TopDown);
    const bool Reducing = Reduction.Active();
    // Every row is written from the file's pixels; what a cut file lacks is cleared.
    TUnwrittenCleared Clearing(Graphic);
    const bool Uncleared = !Reducing && Graphic.SetSizeForOverwrite(H.width, H.height, Format);
    if (H.depth == 8) {
        if (Map.empty()) {
            Graphic.SetPaletteIdent(pGray256);
        } else {
            const int N = std::min(256, Taken);
            Graphic.SetPaletteCount(N);
            for (int I = 0; I < N; ++I) Graphic.SetPaletteEntry(I, Map[I]);
        }
    }
    if (H.height == 0) return;

    const bool Packed = H.imageType & 8;
    const bool RightToLeft = H.descriptor & 0x10;
    const size_t PixelBytes = H.depth / 8;
    const size_t Width = H.width;
    Clearing.Start(Uncleared, TopDown, Width * (H.depth == 8 ? 1 : 3));
    std::vector<uint8_t> Buffer(Width * PixelBytes);
    // Packets are read only through the byte source; plain rows straight from the stream.
    std::optional<TPGByteReader> Source;
    if (Packed) Source.emplace(Stream, 1024, [] { Fail(PGLangStr(pgtUnexpectedEnd)); });

    TReaderProgress Progress(Context);
    const bool Plain = !Packed && (H.depth == 8 || H.depth == 24) && !RightToLeft;
    if (Plain && !TopDown && !Context.progress.step && !Reducing &&
        Buffer.size() == size_t(Graphic.BytesPerRow())) {
        // Bottom row first, without padding, and nobody to hear of each row: the rows are the
        // buffer as it lies, read at once.
        const int64_t Got = Stream.Read(Graphic.Bits(), Graphic.ImageSize());
        Clearing.Bytes(uint64_t(std::max<int64_t>(Got, 0)));
        if (Got != Graphic.ImageSize()) throw EReadError("Stream read error");
        return;
    }
    for (int32_t R = 0; R < H.height; ++R) {
        const int32_t Y = TopDown ? R : H.height - 1 - R;
        uint8_t* Row = Reducing ? Reduction.Row() : Graphic.ScanLine(Y);
        if (Width == 0) {
            // Nothing to read or write.
        } else if (Plain) {
            const int64_t Got = Stream.Read(Row, int64_t(Buffer.size()));
            Clearing.Bytes(uint64_t(R) * Buffer.size() + uint64_t(std::max<int64_t>(Got, 0)));
            if (Got != int64_t(Buffer.size())) throw EReadError("Stream read error");
        } else {
            if (Packed)
                DecodeRow(*Source, Buffer.data(), Width, PixelBytes);
            else
                Stream.ReadBuffer(Buffer.data(), int64_t(Buffer.size()));
            PutRow(Buffer.data(), Row, Width, H.depth, RightToLeft);
        }
        Reduction.Put(Y);
        Clearing.Rows(R + 1);
        if (Progress.Aborted(R, H.height)) return;
    }
}

void TTGAFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) Fail(PGLangStr(pgtInvalidValueFor, "Index"));
    const TTGAHeader H = ReadHeader(Stream);
    switch (H.imageType) {
    case 1:
        I.variant = "Uncompressed";
        I.detail = "Color-mapped";
        break;
    case 2:
        I.variant = "Uncompressed";
        I.detail = "True-color";
        break;
    case 3:
        I.variant = "Uncompressed";
        I.detail = "\"Black-and-white\"";
        break;
    case 9:
        I.variant = "Run-length encoded";
        I.detail = "Color-mapped";
        break;
    case 10:
        I.variant = "Run-length encoded";
        I.detail = "True-color";
        break;
    case 11:
        I.variant = "Run-length encoded";
        I.detail = "\"Black-and-white\"";
        break;
    default:
        Fail(PGLangStr(pgtInvalidValueFor, "ImageType"));
    }
    I.width = H.width;
    I.height = H.height;
    I.bitCount = H.depth;
    if (H.depth < 24)
        I.colors = std::to_string(1u << H.depth);
    else
        I.colors = H.depth == 24 ? "16.7M" : "16.7M ?";
    I.imageCount = 1;
}
