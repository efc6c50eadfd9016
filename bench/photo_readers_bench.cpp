// The photo readers against their bare libraries at 4000 x 3000, measured in one run: each
// file is loaded through the library's pipeline and decoded by its library alone into a buffer
// reused from run to run (libwebp into BGR rows, libjxl into RGB rows, libheif into its own
// image, as it offers no other). The files are written here by the formats' own tools (cwebp,
// heif-enc, avifenc, cjxl, from the --dev packages). Prints the ratios of processor time,
// best of five interleaved runs. Goal: each at most 1.05.

#include "PGReaders.h"
#include "PGraphic.h"
#include "PhotoRows.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <jxl/decode.h>
#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>

namespace {

constexpr int Width = 4000, Height = 3000;

// A photograph-like picture as a PNG: smooth shading with fine noise on top.
std::string WriteSource() {
    const std::string Path = bench::TempPath("tuikelo_photo_readers_source.png");
    if (std::filesystem::exists(Path)) return Path;
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_init_io(Png, F);
    png_set_compression_level(Png, 1);
    png_set_IHDR(Png, Info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    std::mt19937 Random(12345);
    std::vector<uint8_t> Row;
    for (int Y = 0; Y < Height; ++Y) {
        bench::PhotoRow(Width, Height, Y, Random, Row);
        png_write_row(Png, Row.data());
    }
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    std::fclose(F);
    return Path;
}

std::string Encode(const std::string& Source, const std::string& Name, const std::string& Command) {
    const std::string Path = bench::TempPath("tuikelo_photo_readers_" + Name);
    if (!std::filesystem::exists(Path)) {
        // Command names its input IN and its output OUT.
        std::string Line = Command + " >/dev/null 2>&1";
        Line.replace(Line.find("IN"), 2, Source);
        Line.replace(Line.find("OUT"), 3, Path);
        if (std::system(Line.c_str()) != 0) {
            std::fprintf(stderr, "could not run: %s\n", Line.c_str());
            std::exit(1);
        }
    }
    return Path;
}

std::vector<uint8_t> Bytes(const std::string& Path) {
    std::ifstream F(Path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(F), {});
}

double Seconds() {
    timespec T{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + 1e-9 * double(T.tv_nsec);
}

void Ours(const std::string& Path) {
    TPixelGraphic G;
    TPGLoadOptions Options;
    Options.decode.warningAction = pgwaIgnore;
    ReadFromFile(G, Path, 0, Options);
    if (G.Width() != Width) std::abort();
}

std::vector<uint8_t> Reused(size_t(Width) * Height * 3);

void BareWebP(const std::string& Path) {
    const std::vector<uint8_t> Data = Bytes(Path);
    if (!WebPDecodeBGRInto(Data.data(), Data.size(), Reused.data(), Reused.size(), Width * 3))
        std::abort();
}

void BareHeif(const std::string& Path) {
    const std::vector<uint8_t> Data = Bytes(Path);
    heif_context* C = heif_context_alloc();
    heif_image_handle* H = nullptr;
    heif_image* I = nullptr;
    if (heif_context_read_from_memory_without_copy(C, Data.data(), Data.size(), nullptr).code ||
        heif_context_get_primary_image_handle(C, &H).code ||
        heif_decode_image(H, &I, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code)
        std::abort();
    heif_image_release(I);
    heif_image_handle_release(H);
    heif_context_free(C);
}

void BareJxl(const std::string& Path) {
    const std::vector<uint8_t> Data = Bytes(Path);
    JxlDecoder* D = JxlDecoderCreate(nullptr);
    JxlDecoderSubscribeEvents(D, JXL_DEC_FULL_IMAGE);
    JxlDecoderSetInput(D, Data.data(), Data.size());
    JxlDecoderCloseInput(D);
    const JxlPixelFormat Format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    for (;;) {
        const JxlDecoderStatus S = JxlDecoderProcessInput(D);
        if (S == JXL_DEC_NEED_IMAGE_OUT_BUFFER)
            JxlDecoderSetImageOutBuffer(D, &Format, Reused.data(), Reused.size());
        else if (S == JXL_DEC_FULL_IMAGE || S == JXL_DEC_SUCCESS)
            break;
        else if (S == JXL_DEC_ERROR || S == JXL_DEC_NEED_MORE_INPUT)
            std::abort();
    }
    JxlDecoderDestroy(D);
}

void Compare(const char* Name, const std::string& Path,
             const std::function<void(const std::string&)>& Bare) {
    double BestOurs = 1e30, BestBare = 1e30;
    for (int I = 0; I < 5; ++I) {
        double T = Seconds();
        Ours(Path);
        BestOurs = std::min(BestOurs, Seconds() - T);
        T = Seconds();
        Bare(Path);
        BestBare = std::min(BestBare, Seconds() - T);
    }
    std::printf("%-6s 4000x3000: reader %.3f s, bare library %.3f s, ratio %.2f (goal <= 1.05)\n",
                Name, BestOurs, BestBare, BestOurs / BestBare);
}

} // namespace

int main() {
    const std::string Source = WriteSource();
    Compare("WebP", Encode(Source, "q80.webp", "cwebp -quiet -q 80 IN -o OUT"), BareWebP);
    Compare("HEIC", Encode(Source, "q80.heic", "heif-enc -q 80 IN -o OUT"), BareHeif);
    Compare("AVIF", Encode(Source, "s10.avif", "avifenc -s 10 -j 2 IN OUT"), BareHeif);
    Compare("JXL", Encode(Source, "d1.jxl", "cjxl -d 1 IN OUT"), BareJxl);
    return 0;
}
