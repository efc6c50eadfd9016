#include "PGDraw.h"

#include <algorithm>
#include <vector>

std::shared_ptr<const std::vector<TColor>> TPixelGraphic::GetPalette() {
    if (FPlatformPaletteValid) return FPlatformPalette;
    FPlatformPalette.reset();
    if (FPaletteIdent != pTrueColor && !FPalette.empty())
        FPlatformPalette = std::make_shared<const std::vector<TColor>>(FPalette);
    FPlatformPaletteValid = true;
    return FPlatformPalette;
}

// Nearest pixel with centre sampling: target column x of a target W wide takes source column
// ((2x + 1) * source width) div (2W), rows alike, so every target pixel shows the source pixel
// under its centre. Columns and rows are looked up in tables made once per draw.
void TPixelGraphic::Draw(TPGSurface& Surface, const TPGRect& Rect) {
    if (FWidth <= 0 || FHeight <= 0 || !FBits || !Surface.Pixels) return;
    const int64_t TW = int64_t(Rect.Right) - Rect.Left, TH = int64_t(Rect.Bottom) - Rect.Top;
    if (TW <= 0 || TH <= 0) return;
    const int64_t X0 = std::max<int64_t>(Rect.Left, 0),
                  X1 = std::min<int64_t>(Rect.Right, Surface.Width);
    const int64_t Y0 = std::max<int64_t>(Rect.Top, 0),
                  Y1 = std::min<int64_t>(Rect.Bottom, Surface.Height);
    if (X0 >= X1 || Y0 >= Y1) return;

    std::vector<int32_t> Col(static_cast<size_t>(X1 - X0));
    for (int64_t x = X0; x < X1; ++x)
        Col[size_t(x - X0)] = static_cast<int32_t>((2 * (x - Rect.Left) + 1) * FWidth / (2 * TW));

    // The colour table that goes with the buffer (entries past the palette repeat entry 0).
    uint32_t Table[256] = {};
    const int C = PaletteCapacity();
    for (int i = 0; i < C; ++i) {
        const uint8_t* E = FBitmapInfo.data() + 40 + 4 * i;
        Table[i] = SurfaceColor(RGB(E[2], E[1], E[0]));
    }

    const int32_t* Cols = Col.data();
    const size_t N = Col.size();
    int64_t LastSy = -1;
    uint32_t* LastOut = nullptr;
    for (int64_t y = Y0; y < Y1; ++y) {
        const int64_t Sy = (2 * (y - Rect.Top) + 1) * FHeight / (2 * TH);
        auto* Out = reinterpret_cast<uint32_t*>(Surface.Pixels + y * int64_t(Surface.Stride)) + X0;
        if (Sy == LastSy) { // enlarging: the same source row again
            std::copy(LastOut, LastOut + N, Out);
            continue;
        }
        const uint8_t* Src = ScanLine(static_cast<int32_t>(Sy));
        switch (FBitCount) {
        case pgbc24:
            for (size_t i = 0; i < N; ++i) {
                const uint8_t* P = Src + 3 * size_t(Cols[i]);
                Out[i] = 0xFF000000u | uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
            }
            break;
        case pgbc8:
            for (size_t i = 0; i < N; ++i) Out[i] = Table[Src[Cols[i]]];
            break;
        case pgbc4:
            for (size_t i = 0; i < N; ++i) {
                const int32_t sx = Cols[i];
                Out[i] = Table[sx & 1 ? Src[sx >> 1] & 15 : Src[sx >> 1] >> 4];
            }
            break;
        case pgbc1:
            for (size_t i = 0; i < N; ++i) {
                const int32_t sx = Cols[i];
                Out[i] = Table[Src[sx >> 3] >> (7 - (sx & 7)) & 1];
            }
            break;
        }
        LastSy = Sy;
        LastOut = Out;
    }
}
