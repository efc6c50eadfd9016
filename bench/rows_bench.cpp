// The readers that write rows, loaded for showing in a 640 x 1080 centre frame against loading
// the same 48-MP file whole, measured in one run: processor time and peak memory of the fitted
// load (rows brought down as they arrive) against the full load and against the full load
// followed by the area reduction (the fitted load of before), for PNG, bottom-up BMP, TIFF
// strips and raw P6. Each load runs in a child process of its own, so that its peak
// resident size is its own.
// Goal: fitted/full peak memory at most 0.5 (PNG; Qt's scaled reader reaches 0.13).

#include "ChildCost.h"
#include "PGReaders.h"
#include "PGShow.h"
#include "PGraphic.h"
#include "PhotoRows.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <png.h>

namespace {

constexpr int Width = 8000, Height = 6000;
constexpr int FrameWidth = 640, FrameHeight = 1080;

// The picture of the given extension, kept in the temporary folder between runs.
std::string PicturePath(const std::string& Extension) {
    return bench::TempPath("tuikelo_rows_" + std::to_string(Width) + "x" + std::to_string(Height) +
                           "." + Extension);
}

void Put(std::FILE* F, std::initializer_list<uint32_t> Values, int Bytes, bool BigEndian = false) {
    for (uint32_t V : Values)
        for (int I = 0; I < Bytes; ++I) {
            const int Shift = 8 * (BigEndian ? Bytes - 1 - I : I);
            std::fputc(int((V >> Shift) & 0xFF), F);
        }
}

// The file of one format, written once and kept in the temporary folder for later runs.
std::string Write(const std::string& Extension) {
    const std::string Path = PicturePath(Extension);
    if (std::filesystem::exists(Path)) return Path;
    const std::string Part = Path + ".part";
    std::FILE* F = std::fopen(Part.c_str(), "wb");
    if (!F) std::abort();
    std::mt19937 Random(12345);
    std::vector<uint8_t> Row;
    const uint32_t RowBytes = uint32_t(Width) * 3;
    if (Extension == "png") {
        png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop Info = png_create_info_struct(Png);
        if (setjmp(png_jmpbuf(Png))) std::abort();
        png_init_io(Png, F);
        png_set_compression_level(Png, 1);
        png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(Png, Info);
        for (int Y = 0; Y < Height; ++Y) {
            bench::PhotoRow(Width, Height, Y, Random, Row);
            png_write_row(Png, Row.data());
        }
        png_write_end(Png, nullptr);
        png_destroy_write_struct(&Png, &Info);
    } else if (Extension == "bmp") {
        // Bottom row first, blue, green, red; 8000 x 3 bytes need no padding.
        std::fputs("BM", F);
        Put(F, {54 + RowBytes * Height, 0, 54, 40, Width, Height}, 4);
        Put(F, {1, 24}, 2);
        Put(F, {0, RowBytes * Height, 0, 0, 0, 0}, 4);
        std::vector<std::vector<uint8_t>> Rows(Height);
        for (int Y = 0; Y < Height; ++Y) {
            bench::PhotoRow(Width, Height, Y, Random, Rows[size_t(Y)]);
            for (size_t X = 0; X < RowBytes; X += 3)
                std::swap(Rows[size_t(Y)][X], Rows[size_t(Y)][X + 2]);
        }
        for (int Y = Height - 1; Y >= 0; --Y) std::fwrite(Rows[size_t(Y)].data(), 1, RowBytes, F);
    } else if (Extension == "tif") {
        // Little-endian, uncompressed RGB, 16 rows a strip; the IFD and its arrays after the
        // pixels.
        const uint32_t Strips = (Height + 15) / 16;
        const uint32_t Pixels = RowBytes * Height;
        std::fputs("II", F);
        Put(F, {42}, 2);
        Put(F, {8 + Pixels}, 4);
        for (int Y = 0; Y < Height; ++Y) {
            bench::PhotoRow(Width, Height, Y, Random, Row);
            std::fwrite(Row.data(), 1, RowBytes, F);
        }
        const uint32_t IFD = 8 + Pixels, Entries = 9;
        const uint32_t Arrays = IFD + 2 + 12 * Entries + 4;
        const uint32_t Bits = Arrays, Offsets = Bits + 6, Counts = Offsets + 4 * Strips;
        Put(F, {Entries}, 2);
        auto Entry = [&](uint32_t Tag, uint32_t Type, uint32_t Count, uint32_t Value) {
            Put(F, {Tag, Type}, 2);
            Put(F, {Count, Value}, 4);
        };
        Entry(256, 4, 1, Width);
        Entry(257, 4, 1, Height);
        Entry(258, 3, 3, Bits);
        Entry(259, 3, 1, 1);
        Entry(262, 3, 1, 2);
        Entry(273, 4, Strips, Offsets);
        Entry(277, 3, 1, 3);
        Entry(278, 4, 1, 16);
        Entry(279, 4, Strips, Counts);
        Put(F, {0}, 4);
        Put(F, {8, 8, 8}, 2);
        for (uint32_t S = 0; S < Strips; ++S) Put(F, {8 + S * 16 * RowBytes}, 4);
        for (uint32_t S = 0; S < Strips; ++S)
            Put(F, {std::min<uint32_t>(16, Height - S * 16) * RowBytes}, 4);
    } else {
        std::fprintf(F, "P6\n%d %d\n255\n", Width, Height);
        for (int Y = 0; Y < Height; ++Y) {
            bench::PhotoRow(Width, Height, Y, Random, Row);
            std::fwrite(Row.data(), 1, RowBytes, F);
        }
    }
    std::fclose(F);
    std::filesystem::rename(Part, Path);
    return Path;
}


// Reduced: the whole picture is loaded and then reduced to the shown size, as fitted loads of
// these readers went before.
void Load(const std::string& Path, int FrameW, int FrameH, bool Reduced = false) {
    TPixelGraphic G;
    TPGLoadOptions Options;
    Options.decode.warningAction = pgwaIgnore;
    if (FrameW > 0 && !Reduced) Options.show = {true, FrameW, FrameH};
    ReadFromFile(G, Path, 0, Options);
    if (Reduced) {
        const TPGSize Shown = ShownStoredSize(G.Width(), G.Height(), 1, FrameW, FrameH);
        ReducePicture(G, Shown.width, Shown.height);
    }
    if (G.Empty()) std::abort();
}

} // namespace

int main() {
    for (const char* Extension : {"png", "bmp", "tif", "ppm"}) {
        const std::string Path = Write(Extension);
        const TCost Full = Best(3, [&] { Load(Path, 0, 0); });
        const TCost Fitted = Best(3, [&] { Load(Path, FrameWidth, FrameHeight); });
        const TCost Reduced = Best(3, [&] { Load(Path, FrameWidth, FrameHeight, true); });
        std::printf("%s 48 MP in %dx%d: full %.3f s %.0f MB   full then reduced %.3f s %.0f MB   "
                    "fitted %.3f s %.0f MB\n",
                    Extension, FrameWidth, FrameHeight, Full.seconds, Full.peakMegabytes,
                    Reduced.seconds, Reduced.peakMegabytes, Fitted.seconds, Fitted.peakMegabytes);
        std::printf("%s   memory fitted/full %.2f%s   cpu fitted/full %.2f   cpu fitted/(full "
                    "then reduced) %.2f\n",
                    Extension, Fitted.peakMegabytes / Full.peakMegabytes,
                    std::string(Extension) == "png" ? " (goal <= 0.5)" : "",
                    Fitted.seconds / Full.seconds, Fitted.seconds / Reduced.seconds);
    }
    return 0;
}
