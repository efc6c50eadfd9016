// JPEG and PNG loading against the floor (a bare libjpeg-turbo or libpng row loop over the same
// file into one buffer) and against stb_image, measured in the same run. Prints the ratios of
// wall-clock and of CPU time; on a busy machine the CPU ratio is the steadier one.

#include "PGraphic.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <stb/stb_image.h> // Debian's libstb

namespace {

// A photograph-like picture: smooth shading with fine noise on top.
std::vector<uint8_t> Photo(int Width, int Height) {
    std::vector<uint8_t> P(static_cast<size_t>(Width) * Height * 3);
    std::mt19937 Random(12345);
    std::normal_distribution<float> Noise(0.f, 6.f);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const float U = float(X) / Width, V = float(Y) / Height;
            const float Base[3] = {40 + 180 * U, 60 + 150 * V * (1 - U), 200 - 160 * U * V};
            for (int C = 0; C < 3; ++C) {
                const float S = Base[C] + Noise(Random);
                P[(static_cast<size_t>(Y) * Width + X) * 3 + C] =
                    static_cast<uint8_t>(S < 0     ? 0
                                         : S > 255 ? 255
                                                   : S);
            }
        }
    return P;
}

std::string TempPath(const char* Name) {
    return (std::filesystem::temp_directory_path() / Name).string();
}

std::string WriteJPEG(int Width, int Height) {
    const std::string Path = TempPath("tuikelo_bench_4000x3000_q90.jpg");
    const std::vector<uint8_t> Pixels = Photo(Width, Height);
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, F);
    Info.image_width = Width;
    Info.image_height = Height;
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info); // YCbCr with 2x2 luminance sampling: 4:2:0
    jpeg_set_quality(&Info, 90, TRUE);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Row = const_cast<JSAMPROW>(Pixels.data()) + size_t(Info.next_scanline) * Width * 3;
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(F);
    return Path;
}

std::string WritePNG(int Width, int Height) {
    const std::string Path = TempPath("tuikelo_bench_2000x1500_rgb.png");
    const std::vector<uint8_t> Pixels = Photo(Width, Height);
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_init_io(Png, F);
    png_set_IHDR(Png, Info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    for (int Y = 0; Y < Height; ++Y) png_write_row(Png, Pixels.data() + size_t(Y) * Width * 3);
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    std::fclose(F);
    return Path;
}

const std::string& JPEGFile() {
    static const std::string Path = WriteJPEG(4000, 3000);
    return Path;
}

const std::string& PNGFile() {
    static const std::string Path = WritePNG(2000, 1500);
    return Path;
}

void BM_JPEG_LoadFromFile(benchmark::State& State) {
    for (auto _ : State) {
        TPixelGraphic P;
        P.LoadFromFile(JPEGFile());
        benchmark::DoNotOptimize(P.Bits());
    }
}

void BM_JPEG_BareLibjpeg(benchmark::State& State) {
    for (auto _ : State) {
        FILE* F = std::fopen(JPEGFile().c_str(), "rb");
        jpeg_decompress_struct Info{};
        jpeg_error_mgr Err{};
        Info.err = jpeg_std_error(&Err);
        jpeg_create_decompress(&Info);
        jpeg_stdio_src(&Info, F);
        jpeg_read_header(&Info, TRUE);
        jpeg_start_decompress(&Info);
        const size_t Stride = size_t(Info.output_width) * Info.output_components;
        auto* Buffer = static_cast<uint8_t*>(std::malloc(Stride * Info.output_height));
        while (Info.output_scanline < Info.output_height) {
            JSAMPROW Row = Buffer + Stride * Info.output_scanline;
            jpeg_read_scanlines(&Info, &Row, 1);
        }
        jpeg_finish_decompress(&Info);
        jpeg_destroy_decompress(&Info);
        std::fclose(F);
        benchmark::DoNotOptimize(Buffer);
        std::free(Buffer);
    }
}

void BM_JPEG_stb_image(benchmark::State& State) {
    for (auto _ : State) {
        int W, H, N;
        stbi_uc* Pixels = stbi_load(JPEGFile().c_str(), &W, &H, &N, 3);
        benchmark::DoNotOptimize(Pixels);
        stbi_image_free(Pixels);
    }
}

void BM_PNG_LoadFromFile(benchmark::State& State) {
    for (auto _ : State) {
        TPixelGraphic P;
        P.LoadFromFile(PNGFile());
        benchmark::DoNotOptimize(P.Bits());
    }
}

void BM_PNG_BareLibpng(benchmark::State& State) {
    for (auto _ : State) {
        FILE* F = std::fopen(PNGFile().c_str(), "rb");
        png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop Info = png_create_info_struct(Png);
        if (setjmp(png_jmpbuf(Png))) std::abort();
        png_init_io(Png, F);
        png_read_info(Png, Info);
        png_read_update_info(Png, Info);
        const png_uint_32 Height = png_get_image_height(Png, Info);
        const size_t Stride = png_get_rowbytes(Png, Info);
        auto* Buffer = static_cast<uint8_t*>(std::malloc(Stride * Height));
        for (png_uint_32 Y = 0; Y < Height; ++Y) {
            png_bytep Row = Buffer + Stride * Y;
            png_read_rows(Png, &Row, nullptr, 1);
        }
        png_read_end(Png, nullptr);
        png_destroy_read_struct(&Png, &Info, nullptr);
        std::fclose(F);
        benchmark::DoNotOptimize(Buffer);
        std::free(Buffer);
    }
}

void BM_PNG_stb_image(benchmark::State& State) {
    for (auto _ : State) {
        int W, H, N;
        stbi_uc* Pixels = stbi_load(PNGFile().c_str(), &W, &H, &N, 3);
        benchmark::DoNotOptimize(Pixels);
        stbi_image_free(Pixels);
    }
}

BENCHMARK(BM_JPEG_LoadFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JPEG_BareLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JPEG_stb_image)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PNG_LoadFromFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PNG_BareLibpng)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PNG_stb_image)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per iteration so the ratios can be printed after the run.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration && R.iterations > 0)
                Times[R.run_name.function_name] = {R.GetAdjustedRealTime(), R.GetAdjustedCPUTime()};
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, std::pair<double, double>> Times; // real, CPU
};

void PrintRatio(const TRatioReporter& R, const char* Ours, const char* Peer, const char* Goal) {
    const auto A = R.Times.find(Ours), B = R.Times.find(Peer);
    if (A == R.Times.end() || B == R.Times.end()) return;
    std::printf("%-20s / %-20s  real %.3f  CPU %.3f  (goal %s)\n", Ours, Peer,
                A->second.first / B->second.first, A->second.second / B->second.second, Goal);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    JPEGFile();
    PNGFile();
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\n");
    PrintRatio(Reporter, "BM_JPEG_LoadFromFile", "BM_JPEG_BareLibjpeg", "<= 1.05");
    PrintRatio(Reporter, "BM_JPEG_LoadFromFile", "BM_JPEG_stb_image", "< 1");
    PrintRatio(Reporter, "BM_PNG_LoadFromFile", "BM_PNG_BareLibpng", "<= 1.05");
    PrintRatio(Reporter, "BM_PNG_LoadFromFile", "BM_PNG_stb_image", "<= 1");
    benchmark::Shutdown();
    return 0;
}
