#include "PGDraw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

std::shared_ptr<const std::vector<TColor>> TPlatformPalette::Of(const TPixelGraphic& Picture) {
    if (Picture.PaletteIdent() == pTrueColor || Picture.PaletteCount() == 0)
        m_palette.reset();
    else if (!m_palette || *m_palette != Picture.PaletteEntries())
        m_palette = std::make_shared<const std::vector<TColor>>(Picture.PaletteEntries());
    return m_palette;
}

// Nearest pixel with centre sampling: target column x of a target W wide takes source column
// ((2x + 1) * source width) div (2W), rows alike, so every target pixel shows the source pixel
// under its centre. Columns and rows are looked up in tables made once per draw.
void DrawPicture(const TPixelGraphic& Picture, TPGSurface& Surface, const TPGRect& Rect) {
    const int32_t SW = Picture.Width(), SH = Picture.Height();
    if (SW <= 0 || SH <= 0 || Picture.Empty() || !Surface.pixels) return;
    const int64_t TW = int64_t(Rect.right) - Rect.left, TH = int64_t(Rect.bottom) - Rect.top;
    if (TW <= 0 || TH <= 0) return;
    const int64_t X0 = std::max<int64_t>(Rect.left, 0),
                  X1 = std::min<int64_t>(Rect.right, Surface.width);
    const int64_t Y0 = std::max<int64_t>(Rect.top, 0),
                  Y1 = std::min<int64_t>(Rect.bottom, Surface.height);
    if (X0 >= X1 || Y0 >= Y1) return;

    std::vector<int32_t> Col(static_cast<size_t>(X1 - X0));
    for (int64_t x = X0; x < X1; ++x)
        Col[size_t(x - X0)] = static_cast<int32_t>((2 * (x - Rect.left) + 1) * SW / (2 * TW));

    // The colour table that goes with the buffer (entries past the palette repeat entry 0).
    uint32_t Table[256] = {};
    const int C = Picture.PaletteCapacity();
    for (int i = 0; i < C; ++i) {
        const uint8_t* E = Picture.BitmapInfo().data() + 40 + 4 * i;
        Table[i] = SurfaceColor(RGB(E[2], E[1], E[0]));
    }

    const int32_t* Cols = Col.data();
    const size_t N = Col.size();
    auto DrawRows = [&](int64_t From, int64_t To) {
        int64_t LastSy = -1;
        uint32_t* LastOut = nullptr;
        for (int64_t y = From; y < To; ++y) {
            const int64_t Sy = (2 * (y - Rect.top) + 1) * SH / (2 * TH);
            auto* Out =
                reinterpret_cast<uint32_t*>(Surface.pixels + y * int64_t(Surface.stride)) + X0;
            if (Sy == LastSy) { // enlarging: the same source row again
                std::copy(LastOut, LastOut + N, Out);
                continue;
            }
            const uint8_t* Src = Picture.ScanLine(static_cast<int32_t>(Sy));
            // Ask for the next source row early: the rows lie far apart in a large picture.
            if (y + 1 < To) {
                const int64_t Next = (2 * (y + 1 - Rect.top) + 1) * SH / (2 * TH);
                if (Next != Sy) {
                    const uint8_t* NextRow = Picture.ScanLine(static_cast<int32_t>(Next));
                    const size_t From = size_t(Cols[0]) * size_t(Picture.BitsPerPixel()) / 8;
                    const size_t To = size_t(Cols[N - 1]) * size_t(Picture.BitsPerPixel()) / 8;
                    for (size_t b = From & ~size_t(63); b <= To; b += 64)
                        __builtin_prefetch(NextRow + b);
                }
            }
            switch (Picture.BitCount()) {
            case pgbc24: {
                // Blue, green, red and the byte after them read as one little-endian word: that
                // is the surface's 0x..RRGGBB. The last columns of a row without padding are read
                // byte by byte, so no read passes the row's end.
                size_t Fast = std::endian::native == std::endian::little ? N : 0;
                while (Fast > 0 && 3 * size_t(Cols[Fast - 1]) + 4 > size_t(Picture.BytesPerRow()))
                    --Fast;
                for (size_t i = 0; i < Fast; ++i) {
                    uint32_t V;
                    std::memcpy(&V, Src + 3 * size_t(Cols[i]), 4);
                    Out[i] = 0xFF000000u | (V & 0xFFFFFFu);
                }
                for (size_t i = Fast; i < N; ++i) {
                    const uint8_t* P = Src + 3 * size_t(Cols[i]);
                    Out[i] = 0xFF000000u | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
                }
                break;
            }
            case pgbc8:
                for (size_t i = 0; i < N; ++i) Out[i] = Table[Src[Cols[i]]];
                break;
            case pgbc4:
                for (size_t i = 0; i < N; ++i) {
                    const int32_t Sx = Cols[i];
                    Out[i] = Table[Sx & 1 ? Src[Sx >> 1] & 15 : Src[Sx >> 1] >> 4];
                }
                break;
            case pgbc1:
                for (size_t i = 0; i < N; ++i) {
                    const int32_t Sx = Cols[i];
                    Out[i] = Table[Src[Sx >> 3] >> (7 - (Sx & 7)) & 1];
                }
                break;
            }
            LastSy = Sy;
            LastOut = Out;
        }
    };

    // A large target is shared out between the processors by bands of rows: the work is
    // bound by memory (each target row reads a whole source row), and one core cannot keep
    // the memory busy alone.
    const int64_t Pixels = (X1 - X0) * (Y1 - Y0);
    const int64_t Bands = Pixels < (int64_t(1) << 18)
                              ? 1
                              : std::clamp<int64_t>(std::thread::hardware_concurrency(), 1,
                                                    std::min<int64_t>(4, Y1 - Y0));
    std::vector<std::jthread> Helpers;
    for (int64_t B = 1; B < Bands; ++B) {
        const int64_t From = Y0 + (Y1 - Y0) * B / Bands, To = Y0 + (Y1 - Y0) * (B + 1) / Bands;
        try {
            Helpers.emplace_back(DrawRows, From, To);
        } catch (const std::system_error&) {
            DrawRows(From, To); // no thread to be had: this one draws the band
        }
    }
    DrawRows(Y0, Y0 + (Y1 - Y0) / Bands);
}
