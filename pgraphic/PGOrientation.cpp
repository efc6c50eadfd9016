// The EXIF Orientation tag, read from IFD0 alone (the thumbnail's IFD1 carries its own and does
// not count), and the turning of a picture by it.
// Reads: "II" and "MM" blocks with the magic number 42, IFD0 at any offset inside the block,
// the tag as a SHORT of count 1 in the block's byte order.
// Refuses (answers 0, no error): any other type or count, values other than 1-8, a block cut
// before the tag, offsets outside the block, an IFD declaring more entries than the block
// holds. Only IFD0 is read, so no chain of IFDs is followed and none can loop.

#include "PGOrientation.h"

#include "PGByteReader.h"
#include "PGStream.h"

#include <algorithm>
#include <cstring>

int32_t ExifOrientation(const std::vector<uint8_t>& Exif) {
    TMemoryStream Stream(Exif.data(), Exif.size());
    return ExifOrientation(Stream, 0, static_cast<int64_t>(Exif.size()));
}

int32_t ExifOrientation(TStream& Stream, int64_t Base, int64_t Size) {
    constexpr uint16_t OrientationTag = 274, TypeShort = 3;
    constexpr int64_t EntrySize = 12;
    try {
        if (Base < 0 || Size < 8) return 0;
        Stream.SetPosition(Base);
        bool Little = false;
        int64_t IfdOffset = 0;
        {
            TPGByteReader Header(Stream, 8);
            if (!Header.Has(8)) return 0;
            const uint8_t* P = Header.Peek();
            if (P[0] == 'I' && P[1] == 'I')
                Little = true;
            else if (!(P[0] == 'M' && P[1] == 'M'))
                return 0;
            if (LoadU16(P + 2, Little) != 42) return 0;
            IfdOffset = LoadU32(P + 4, Little);
        }
        if (IfdOffset < 8 || IfdOffset > Size - 2) return 0;
        Stream.SetPosition(Base + IfdOffset);
        TPGByteReader Ifd(Stream, 4096);
        if (!Ifd.Has(2)) return 0;
        const int64_t Count = LoadU16(Ifd.Peek(), Little);
        Ifd.Skip(2);
        if (Count * EntrySize > Size - IfdOffset - 2) return 0;
        for (int64_t I = 0; I < Count; ++I) {
            if (!Ifd.Has(EntrySize)) return 0;
            uint8_t Entry[EntrySize];
            Ifd.Bytes(Entry, EntrySize);
            if (LoadU16(Entry, Little) != OrientationTag) continue;
            if (LoadU16(Entry + 2, Little) != TypeShort || LoadU32(Entry + 4, Little) != 1)
                return 0;
            // A SHORT of count 1 sits in the first two bytes of the value field.
            const uint16_t Value = LoadU16(Entry + 8, Little);
            return Value >= 1 && Value <= 8 ? Value : 0;
        }
    } catch (...) {
        // What cannot be read is not turned.
    }
    return 0;
}

namespace {

// Pixel (X, Y) of the turned picture comes from which pixel of the source (W x H)?
void SourceOf(int32_t Orientation, int32_t X, int32_t Y, int32_t W, int32_t H, int32_t& SX,
              int32_t& SY) {
    switch (Orientation) {
    case 2:
        SX = W - 1 - X, SY = Y;
        break;
    case 3:
        SX = W - 1 - X, SY = H - 1 - Y;
        break;
    case 4:
        SX = X, SY = H - 1 - Y;
        break;
    case 5:
        SX = Y, SY = X;
        break;
    case 6:
        SX = Y, SY = H - 1 - X;
        break;
    case 7:
        SX = W - 1 - Y, SY = H - 1 - X;
        break;
    case 8:
        SX = W - 1 - Y, SY = X;
        break;
    default:
        SX = X, SY = Y;
        break;
    }
}

} // namespace

void TurnPicture(TPixelGraphic& Picture, int32_t Orientation) {
    if (Orientation < 2 || Orientation > 8 || Picture.Empty()) return;
    const int32_t W = Picture.Width(), H = Picture.Height();
    const bool Swap = OrientationSwapsSides(Orientation);
    TPixelGraphic Turned;
    Turned.SetSize(Swap ? H : W, Swap ? W : H, Picture.BitCount());
    const TPGBitCount Bits = Picture.BitCount();
    for (int32_t Y = 0; Y < Turned.Height(); ++Y) {
        uint8_t* To = Turned.ScanLine(Y);
        for (int32_t X = 0; X < Turned.Width(); ++X) {
            int32_t SX = 0, SY = 0;
            SourceOf(Orientation, X, Y, W, H, SX, SY);
            const uint8_t* From = Picture.ScanLine(SY);
            if (Bits == pgbc24) {
                std::memcpy(To + 3 * X, From + 3 * SX, 3);
            } else if (Bits == pgbc8) {
                To[X] = From[SX];
            } else {
                Turned.SetPixel(X, Y, Picture.GetPixel(SX, SY));
            }
        }
    }
    // The turned rows replace the picture's; palette, gamma and background stay.
    Turned.CopyPalette(Picture);
    Turned.SetGamma(Picture.Gamma());
    Turned.SetBackGroundColor(Picture.BackGroundColorAsColor());
    Picture.Assign(&Turned);
}
