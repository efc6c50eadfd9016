// TIFF reader.
//
// Reads the first image of "II" (little-endian) and "MM" (big-endian) files: strips of chunky
// (interleaved) samples, uncompressed (1) or PackBits (32773), as
//   - 1 bit: WhiteIsZero, BlackIsZero, and palette images (shown black and white);
//   - 4 and 8 bits: WhiteIsZero and BlackIsZero grey, palette from the ColorMap;
//   - 8,8,8 RGB; 8,8,8,8 RGB (the fourth sample is dropped); 8,8,8,8 CMYK (turned into RGB).
// Refuses: every other compression (CCITT 1D, Group 3 and 4 fax, LZW, JPEG, ... each with a
// message of its own); PlanarConfiguration 2; tiled images (they have no strips); other sample
// counts and depths (2-bit, 16-bit, 1-bit RGB, ...); photometric interpretations other than
// 0, 1, 2, 3 and 5 (masks, YCbCr, CIELab, ...); field types other than BYTE, SHORT and LONG in
// the tags it reads. Orientation, FillOrder, Predictor, ExtraSamples, SampleFormat and the
// resolution tags are not read: rows run top down, bits most significant first. A load that
// shows the picture also notes the Orientation (274) of IFD0, read as an EXIF block's, and the
// ICC profile (34675, UNDEFINED or BYTE, inside the file), without failing on either, and
// brings the rows down to the shown size as they are read.
//
// The numbers of the IFD are kept as signed 32-bit values (a LONG of 2^31 or more reads
// negative) and summed and divided in 32-bit arithmetic. Offsets, counts and sizes from the file
// are checked against the file's length before anything is read or allocated with them.

#include "TIF.h"

#include "../PGByteReader.h"
#include "../PGExceptions.h"
#include "../PGLang.h"
#include "../PGOrientation.h"
#include "../PGRowReduction.h"
#include "../PGRows.h"
#include "../PGWarning.h"
#include "../PGraphic.h"
#include "ReaderProgress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::string Tag = "TIFF";
constexpr size_t PackBitsWindowSize = 4096;

[[noreturn]] void Fail(const std::string& Text) {
    throw EPGTIFFileFormatReader(Tag + ": " + Text);
}

// What the stream says when a file ends before the bytes needed.
[[noreturn]] void ReadError() {
    throw EReadError("Stream read error");
}

// Sums and divisions of file numbers wrap and truncate as 32-bit signed arithmetic does.
int32_t Add32(int32_t A, int32_t B) {
    return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B));
}
int32_t Div32(int32_t A, int32_t B) {
    if (B == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(A));
    return A / B;
}

enum : uint16_t {
    tagNewSubfileType = 254,
    tagImageWidth = 256,
    tagImageLength = 257,
    tagBitsPerSample = 258,
    tagCompression = 259,
    tagPhotometricInterpretation = 262,
    tagStripOffsets = 273,
    tagSamplesPerPixel = 277,
    tagRowsPerStrip = 278,
    tagStripByteCounts = 279,
    tagPlanarConfiguration = 284,
    tagColorMap = 320,
    tagICCProfile = 34675,
};

enum : int32_t { compNone = 1, compPackBits = 32773 };
enum : int32_t { phWhiteIsZero = 0, phBlackIsZero = 1, phRGB = 2, phPalette = 3, phCMYK = 5 };

struct TTIFFDescription {
    bool littleEndian = false;
    int64_t base = 0;
    int imageCount = 0;
    int32_t newSubfileType = 0;
    int32_t imageWidth = 0;
    int32_t imageLength = 0;
    int32_t compression = 0;
    int32_t photometricInterpretation = 0;
    int32_t samplesPerPixel = 0;
    int32_t rowsPerStrip = 0;
    int32_t planarConfiguration = 0;
    std::vector<int32_t> bitsPerSample;
    std::vector<int32_t> stripOffsets;
    std::vector<int32_t> stripByteCounts;
    std::vector<int32_t> colorMap;
    std::vector<uint8_t> iccProfile; // read only for a load that shows the picture
};

const char* CompressionWord(int32_t Compression) {
    switch (Compression) {
    case 1:
        return "Uncompr.";
    case 2:
        return "CCITT 1D";
    case 3:
        return "Group 3 F.";
    case 4:
        return "Group 4 F.";
    case 5:
        return "LZW";
    case 6:
        return "JPEG";
    case 32773:
        return "PackBits";
    default:
        return "";
    }
}

const char* PhotometricWord(int32_t Photometric) {
    switch (Photometric) {
    case 0:
        return ", WhiteIsZero";
    case 1:
        return ", BlackIsZero";
    case 2:
        return ", RGB";
    case 3:
        return ", RGB Palette";
    case 5:
        return ", CMYK";
    default:
        return nullptr;
    }
}

// The entries of one IFD, looked up by tag in file order; the last entry of a tag wins.
class TIFDEntries {
public:
    TIFDEntries(TStream& Stream, const TTIFFDescription& D, int64_t IFDPosition)
        : m_stream(Stream), m_littleEndian(D.littleEndian), m_base(D.base) {
        const int64_t Size = Stream.Size();
        if (IFDPosition < 0 || IFDPosition > Size - 2) ReadError();
        Stream.Seek(IFDPosition, soBeginning);
        uint8_t Count[2];
        Stream.ReadBuffer(Count, 2);
        const int64_t Bytes = int64_t(LoadU16(Count, m_littleEndian)) * 12;
        if (Bytes > Size - IFDPosition - 2) ReadError();
        m_entries.resize(static_cast<size_t>(Bytes));
        Stream.ReadBuffer(m_entries.data(), Bytes);
    }

    int32_t Single(uint16_t Wanted) const {
        int32_t Value = 0;
        for (size_t E = 0; E < m_entries.size(); E += 12) {
            const uint8_t* Entry = &m_entries[E];
            if (U16(Entry) != Wanted) continue;
            switch (U16(Entry + 2)) {
            case 1:
                Value = Entry[8];
                break;
            case 3:
                Value = U16(Entry + 8);
                break;
            case 4:
                Value = static_cast<int32_t>(U32(Entry + 8));
                break;
            default:
                UnsupportedType(U16(Entry + 2));
            }
        }
        return Value;
    }

    std::vector<int32_t> Array(uint16_t Wanted) const {
        std::vector<int32_t> Values;
        for (size_t E = 0; E < m_entries.size(); E += 12) {
            const uint8_t* Entry = &m_entries[E];
            if (U16(Entry) != Wanted) continue;
            const auto Count = static_cast<int32_t>(U32(Entry + 4));
            if (Count <= 0) {
                Values.clear();
                continue;
            }
            const uint16_t Type = U16(Entry + 2);
            int Width = 0;
            switch (Type) {
            case 1:
                Width = 1;
                break;
            case 3:
                Width = 2;
                break;
            case 4:
                Width = 4;
                break;
            default:
                UnsupportedType(Type);
            }
            const int64_t Bytes = int64_t(Count) * Width;
            std::vector<uint8_t> Raw;
            const uint8_t* Data = Entry + 8;
            if (Bytes > 4) {
                // Values at an offset: the file must hold every one of them before any is kept.
                const int64_t Position = m_base + static_cast<int32_t>(U32(Entry + 8));
                if (Position < 0 || Bytes > m_stream.Size() - Position) ReadError();
                Raw.resize(static_cast<size_t>(Bytes));
                m_stream.Seek(Position, soBeginning);
                m_stream.ReadBuffer(Raw.data(), Bytes);
                Data = Raw.data();
            }
            Values.resize(static_cast<size_t>(Count));
            for (size_t I = 0; I < Values.size(); ++I) {
                switch (Width) {
                case 1:
                    Values[I] = Data[I];
                    break;
                case 2:
                    Values[I] = U16(Data + 2 * I);
                    break;
                default:
                    Values[I] = static_cast<int32_t>(U32(Data + 4 * I));
                    break;
                }
            }
        }
        return Values;
    }

    // The bytes of an UNDEFINED or BYTE tag, at most Limit of them; empty when the tag is
    // missing, of another type or outside the file. Never fails.
    std::vector<uint8_t> Bytes(uint16_t Wanted, int64_t Limit) const {
        std::vector<uint8_t> Raw;
        try {
            for (size_t E = 0; E < m_entries.size(); E += 12) {
                const uint8_t* Entry = &m_entries[E];
                if (U16(Entry) != Wanted) continue;
                const uint16_t Type = U16(Entry + 2);
                const int64_t Count = U32(Entry + 4);
                if ((Type != 1 && Type != 7) || Count > Limit) return {};
                if (Count <= 4) return {Entry + 8, Entry + 8 + Count};
                const int64_t Position = m_base + U32(Entry + 8);
                if (Count > m_stream.Size() - Position) return {};
                Raw.resize(static_cast<size_t>(Count));
                m_stream.Seek(Position, soBeginning);
                m_stream.ReadBuffer(Raw.data(), Count);
                return Raw;
            }
        } catch (...) {
        }
        return {};
    }

private:
    [[noreturn]] static void UnsupportedType(uint16_t Type) {
        Fail("Unsupported field Type: " + std::to_string(Type));
    }
    uint16_t U16(const uint8_t* P) const { return LoadU16(P, m_littleEndian); }
    uint32_t U32(const uint8_t* P) const { return LoadU32(P, m_littleEndian); }

    TStream& m_stream;
    bool m_littleEndian;
    int64_t m_base;
    std::vector<uint8_t> m_entries;
};

// ForInfo: the file is only being described, so an unknown photometric interpretation is
// reported as such rather than as an unreadable sample layout.
// ForShow: the ICC profile is kept too.
TTIFFDescription ReadTIFFDescription(TStream& Stream, int Index, bool ForInfo, bool ForShow = false,
                                     int64_t ProfileLimit = 0) {
    TTIFFDescription D;
    D.base = Stream.Position();
    uint32_t IFDOffset = 0;
    {
        // Byte order, magic number, first IFD; a file too short for either ends as a read error.
        TPGByteReader Header(Stream, 8);
        uint8_t Order[2];
        Header.Bytes(Order, 2);
        if (!((Order[0] == 'I' && Order[1] == 'I') || (Order[0] == 'M' && Order[1] == 'M')))
            Fail("Not a TIF file");
        D.littleEndian = Order[0] == 'I';
        const uint16_t Magic = D.littleEndian ? Header.U16LE() : Header.U16BE();
        if (Magic != 42) Fail("Not a TIF file");
        IFDOffset = D.littleEndian ? Header.U32LE() : Header.U32BE();
    }
    D.imageCount = 1;
    if (Index > D.imageCount - 1) Fail(PGLangStr(pgtInvalid, "Index"));

    const TIFDEntries IFD(Stream, D, D.base + static_cast<int32_t>(IFDOffset));

    if (ForShow) D.iccProfile = IFD.Bytes(tagICCProfile, ProfileLimit);
    D.planarConfiguration = IFD.Single(tagPlanarConfiguration);
    if (D.planarConfiguration > 1) Fail(PGLangStr(pgtInvalid, "PlanarConfiguration"));

    D.newSubfileType = IFD.Single(tagNewSubfileType);
    D.imageWidth = IFD.Single(tagImageWidth);
    D.imageLength = IFD.Single(tagImageLength);
    D.compression = IFD.Single(tagCompression);
    D.photometricInterpretation = IFD.Single(tagPhotometricInterpretation);
    D.samplesPerPixel = IFD.Single(tagSamplesPerPixel);
    if (D.samplesPerPixel != 1 && D.samplesPerPixel != 3 && D.samplesPerPixel != 4)
        Fail("Invalid SamplesPerPixel");

    D.bitsPerSample = IFD.Array(tagBitsPerSample);
    if (static_cast<int64_t>(D.bitsPerSample.size()) != D.samplesPerPixel)
        Fail("Invalid count of SamplesPerPixel");

    const int32_t P = D.photometricInterpretation;
    if (ForInfo && !PhotometricWord(P))
        Fail("Unsupported photometric interpretation " + std::to_string(P));
    const auto& B = D.bitsPerSample;
    const bool AllEight = std::all_of(B.begin(), B.end(), [](int32_t Bits) { return Bits == 8; });
    bool Accepted = false;
    switch (D.samplesPerPixel) {
    case 1:
        Accepted = (P == phWhiteIsZero || P == phBlackIsZero || P == phPalette) &&
                   (B[0] == 1 || B[0] == 4 || B[0] == 8);
        break;
    case 3:
        Accepted = P == phRGB && AllEight;
        break;
    case 4:
        Accepted = (P == phRGB || P == phCMYK) && AllEight;
        break;
    }
    if (!Accepted) Fail("Invalid SamplesPerPixel");

    D.stripOffsets = IFD.Array(tagStripOffsets);
    D.rowsPerStrip = IFD.Single(tagRowsPerStrip);
    if (D.rowsPerStrip == 0) {
        if (D.stripOffsets.size() != 1) Fail("Invalid RowsPerStrip");
        D.rowsPerStrip = D.imageLength;
    }
    D.stripByteCounts = IFD.Array(tagStripByteCounts);
    D.colorMap = IFD.Array(tagColorMap);
    return D;
}

// Before the picture is sized: every strip must lie inside the file and hold at least the
// bytes its rows need (uncompressed rows exactly; a PackBits row needs one control byte and
// one data byte for every 128 bytes it yields, and at least one byte).
void CheckStripsInFile(TStream& Stream, const TTIFFDescription& D, int64_t RowBytes) {
    const int64_t FileBytes = Stream.Size() - D.base;
    const int64_t MinRowBytes =
        D.compression == compNone ? RowBytes : std::max<int64_t>(1, 2 * ((RowBytes + 127) / 128));
    const int64_t Rows = D.imageLength;
    const int64_t PerStrip = D.rowsPerStrip < 0 ? -int64_t(D.rowsPerStrip) : D.rowsPerStrip;
    const auto Strips = static_cast<int64_t>(D.stripOffsets.size());
    for (int64_t Y = 0; Y < Rows;) {
        const int64_t Strip = Y / D.rowsPerStrip;
        if (Strip < 0 || Strip >= Strips) return; // the row loop reports the missing strip
        const int64_t InStrip = std::min(PerStrip, Rows - Y);
        const int64_t Start = D.stripOffsets[static_cast<size_t>(Strip)];
        if (Start < 0 || Start > FileBytes) ReadError();
        if (MinRowBytes > 0 && InStrip > (FileBytes - Start) / MinRowBytes) ReadError();
        Y += InStrip;
    }
}

// One row of PackBits data; runs never cross into the next row.
void UnpackBitsRow(TPGByteReader& In, uint8_t* Row, size_t RowBytes, int32_t Y) {
    auto OverRun = [Y] {
        throw EPGTIFFileFormatReader("TIFF (PackBits): Invalid count of bytes in row " +
                                     std::to_string(Y));
    };
    size_t I = 0;
    // While the window holds a whole run (at most 129 bytes), decode straight from it.
    while (I < RowBytes && In.Has(129)) {
        const uint8_t* const Start = In.Peek();
        const uint8_t* P = Start;
        const uint8_t* const Safe = Start + In.Available() - 129;
        while (I < RowBytes && P <= Safe) {
            const auto N = static_cast<int8_t>(*P++);
            if (N >= 0) {
                const size_t Count = size_t(N) + 1;
                if (I + Count > RowBytes) OverRun();
                std::memcpy(Row + I, P, Count);
                P += Count;
                I += Count;
            } else if (N != -128) {
                const size_t Count = 1 - ptrdiff_t(N);
                if (I + Count > RowBytes) OverRun();
                std::memset(Row + I, *P++, Count);
                I += Count;
            }
        }
        In.Skip(static_cast<uint64_t>(P - Start));
        if (I >= RowBytes) return;
    }
    do {
        const auto N = static_cast<int8_t>(In.U8());
        if (N >= 0) {
            const size_t Count = size_t(N) + 1;
            if (I + Count > RowBytes) OverRun();
            In.Bytes(Row + I, Count);
            I += Count;
        } else if (N != -128) {
            const size_t Count = 1 - ptrdiff_t(N);
            if (I + Count > RowBytes) OverRun();
            std::memset(Row + I, In.U8(), Count);
            I += Count;
        }
    } while (I < RowBytes);
}

// Fetches the rows of one image in order; keeps the current strip position between rows.
class TTIFFRows {
public:
    TTIFFRows(TStream& Stream, const TTIFFDescription& D, int64_t RowBytes)
        : m_stream(Stream), m_description(D),
          m_row(D.imageLength > 0 ? static_cast<size_t>(RowBytes) : 0) {}

    const uint8_t* Read(int32_t Y) {
        if (Y % m_description.rowsPerStrip == 0) {
            const int32_t Strip = Y / m_description.rowsPerStrip;
            if (Strip < 0 || Strip >= static_cast<int64_t>(m_description.stripOffsets.size()))
                Fail(PGLangStr(pgtOutOfRange, "Strip index"));
            m_packed.reset();
            m_stream.Seek(m_description.base +
                              m_description.stripOffsets[static_cast<size_t>(Strip)],
                          soBeginning);
            if (m_description.compression == compPackBits)
                m_packed.emplace(m_stream, PackBitsWindowSize);
        }
        if (m_description.compression == compNone)
            m_stream.ReadBuffer(m_row.data(), static_cast<int64_t>(m_row.size()));
        else
            UnpackBitsRow(*m_packed, m_row.data(), m_row.size(), Y);
        return m_row.data();
    }

private:
    TStream& m_stream;
    const TTIFFDescription& m_description;
    std::vector<uint8_t> m_row;
    std::optional<TPGByteReader> m_packed;
};

// A row of the file into a picture row: whole bytes where the layouts agree, pixel by pixel
// where samples are rearranged.
void ConvertRow(const TTIFFDescription& D, const uint8_t* Src, uint8_t* Dest) {
    const int64_t Width = D.imageWidth;
    if (Width <= 0) return;
    const int Bits = D.bitsPerSample[0] * D.samplesPerPixel;
    switch (Bits) {
    case 1:
    case 4:
    case 8: {
        const int64_t Bytes = (Bits * Width + 7) / 8;
        if (D.photometricInterpretation == phWhiteIsZero)
            for (int64_t I = 0; I < Bytes; ++I) Dest[I] = static_cast<uint8_t>(~Src[I]);
        else
            std::memcpy(Dest, Src, static_cast<size_t>(Bytes));
        // Bits past the last pixel stay 0, as pixel-wise writes would leave them.
        if (const int64_t Used = Bits * Width % 8)
            Dest[Bytes - 1] &= static_cast<uint8_t>(0xFF00 >> Used);
        break;
    }
    case 24:
        SwapRedBlue(Src, Dest, static_cast<size_t>(Width));
        break;
    case 32:
        if (D.photometricInterpretation == phCMYK) {
            for (int64_t X = 0; X < Width; ++X, Src += 4, Dest += 3) {
                const int K = Src[3];
                Dest[0] = static_cast<uint8_t>(std::max(255 - Src[2] - K, 0));
                Dest[1] = static_cast<uint8_t>(std::max(255 - Src[1] - K, 0));
                Dest[2] = static_cast<uint8_t>(std::max(255 - Src[0] - K, 0));
            }
        } else {
            for (int64_t X = 0; X < Width; ++X, Src += 4, Dest += 3) {
                Dest[0] = Src[2];
                Dest[1] = Src[1];
                Dest[2] = Src[0];
            }
        }
        break;
    }
}

} // namespace

bool TTIFFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return (Header[0] == 0x49 && Header[1] == 0x49 && Header[2] == 0x2A && Header[3] == 0x00) ||
           (Header[0] == 0x4D && Header[1] == 0x4D && Header[2] == 0x00 && Header[3] == 0x2A);
}

void TTIFFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    const TTIFFDescription D = ReadTIFFDescription(Stream, Index, true);
    I.imageCount = D.imageCount;
    I.width = D.imageWidth;
    I.height = D.imageLength;
    I.bitCount = 0;
    for (int32_t Bits : D.bitsPerSample) I.bitCount = Add32(I.bitCount, Bits);
    I.colors = I.bitCount >= 24 ? "16.7 M" : std::to_string(1 << I.bitCount);
    if (D.compression >= 2 && D.compression <= 6) I.detail = "(Unsupported compression)";
    I.variant = std::string(D.littleEndian ? "I, " : "M, ") + CompressionWord(D.compression) +
                PhotometricWord(D.photometricInterpretation);
}

void TTIFFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    TStream& Stream = Context.stream;
    TTIFFDescription D = ReadTIFFDescription(Stream, Context.index, false,
                                             Context.metadata != nullptr, Context.limits.ownMemory);
    if (TPGPictureMetadata* Metadata = Context.metadata) {
        Metadata->iccProfile = std::move(D.iccProfile);
        Metadata->orientation = ExifOrientation(Stream, D.base, Stream.Size() - D.base);
        Metadata->fullWidth = D.imageWidth;
        Metadata->fullHeight = D.imageLength;
    }

    switch (D.compression) {
    case compNone:
    case compPackBits:
        break;
    case 2:
        Fail("Unsupported compression CCITT 1D");
    case 3:
        Fail("Unsupported compression Group 3 Fax");
    case 4:
        Fail("Unsupported compression Group 4 Fax");
    case 5:
        Fail("Unsupported compression LZW");
    case 6:
        Fail("Unsupported compression JPEG");
    default:
        Fail("Unsupported compression " + std::to_string(D.compression));
    }

    // RowsPerStrip is 0 only when the tag is absent and the image has no rows.
    if (D.rowsPerStrip == 0) Fail(PGLangStr(pgtInvalid, "RowsPerStrip"));
    const int32_t Strips = Div32(Add32(Add32(D.imageLength, D.rowsPerStrip), -1), D.rowsPerStrip);
    if (Strips != static_cast<int64_t>(D.stripOffsets.size())) {
        const std::string Warning =
            "NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
        if (D.stripOffsets.size() != 1) Fail(Warning);
        // Cancelled or raised, the load fails with the warning's own text.
        if (Context.Warn("TIFF-Warning", Warning) != pgwoGoOn) Fail(Warning);
        D.rowsPerStrip = D.imageLength;
    }

    TPGBitCount Format = pgbc24;
    if (D.samplesPerPixel == 1)
        Format = D.bitsPerSample[0] == 1 ? pgbc1 : D.bitsPerSample[0] == 4 ? pgbc4 : pgbc8;
    const int64_t Width = D.imageWidth;
    const int64_t RowBytes = (int64_t(D.bitsPerSample[0]) * D.samplesPerPixel * Width + 7) / 8;
    if (D.imageWidth >= 0 && D.imageLength > 0) CheckStripsInFile(Stream, D, RowBytes);
    // A picture shown smaller has its rows brought down as they are read.
    TRowReduction Reduction(Context, Graphic, D.imageWidth, D.imageLength, Format, true);
    if (!Reduction.Active()) Graphic.SetSize(D.imageWidth, D.imageLength, Format);

    const int32_t P = D.photometricInterpretation;
    if (Format == pgbc1) {
        Graphic.SetPaletteIdent(pBlackWhite);
    } else if (Format != pgbc24) {
        if (P == phPalette) {
            const int N = static_cast<int>(D.colorMap.size() / 3);
            Graphic.SetPaletteCount(N);
            for (int I = 0; I < N; ++I) {
                const uint32_t R = (D.colorMap[I] / 256) & 0xFF;
                const uint32_t G = (D.colorMap[N + I] / 256) & 0xFF;
                const uint32_t B = (D.colorMap[2 * N + I] / 256) & 0xFF;
                Graphic.SetPaletteEntry(I, RGB(R, G, B));
            }
        } else {
            Graphic.SetPaletteIdent(Format == pgbc4 ? pGray16 : pGray256);
        }
    }

    TTIFFRows Rows(Stream, D, RowBytes);
    TReaderProgress Progress(Context);
    // A picture without columns has nothing to read, however many rows it claims.
    const bool Reducing = Reduction.Active();
    const int32_t Height = Graphic.Empty() && !Reducing ? 0 : D.imageLength;
    for (int32_t Y = 0; Y < Height; ++Y) {
        ConvertRow(D, Rows.Read(Y), Reducing ? Reduction.Row() : Graphic.ScanLine(Y));
        Reduction.Put(Y);
        if (Progress.Aborted(Y, D.imageLength)) break;
    }
    Reduction.Finish();
}
