// JPEG and PNG loading against the floor (a bare libjpeg-turbo or libpng row loop over the same
// file into one buffer) and against stb_image, measured in the same run. Prints the ratios of
// thread CPU time and of wall-clock time, taken with the three decoders interleaved; on a busy
// machine the CPU ratio is the steadier one.

#include "PGReaders.h"
#include "PGraphic.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <random>
#include <string>
#include <sys/resource.h>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <stb/stb_image.h> // Debian's libstb

namespace {

// A photograph-like picture: smooth shading with fine noise on top.
std::vector<uint8_t> Photo(int Width, int Height) {
    // The product is taken in size_t from its first factor on, so a large picture can't overflow
    // int. The result is packed RGB, top row first, with no padding between rows.
    std::vector<uint8_t> P(static_cast<size_t>(Width) * Height * 3);
    // The fixed seed gives the same noise on every run, so the encoded files and their decoding
    // cost stay comparable from run to run.
    std::mt19937 Random(12345);
    std::normal_distribution<float> Noise(0.f, 6.f);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X) {
            const float U = float(X) / Width, V = float(Y) / Height;
            // Each channel's base stays between 40 and 220: the top right corner (U near 1, V = 0)
            // gives about 220, 60, 200. That leaves at least 35 levels to either end, nearly six
            // deviations of the noise, so clipping is rare.
            const float Base[3] = {40 + 180 * U, 60 + 150 * V * (1 - U), 200 - 160 * U * V};
            for (int C = 0; C < 3; ++C) {
                // Clamped before the cast, because converting a float outside 0 to 255 to uint8_t
                // is undefined.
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
    // The name is fixed and does not follow Width and Height: a call with another size would
    // overwrite the same file. The file is written again in each process.
    const std::string Path = TempPath("tuikelo_bench_4000x3000_q90.jpg");
    const std::vector<uint8_t> Pixels = Photo(Width, Height);
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error, hence no result checks
    // below.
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
        // The cast only satisfies libjpeg's non-const signature; the rows are read, not changed.
        // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the
        // next row.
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
    // libpng reports errors by jumping back here; aborting means that nothing has to be released
    // after the jump.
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
    // Encoded on the first call only; later calls just return the path, so they add next to
    // nothing to a timed decode.
    static const std::string Path = WriteJPEG(4000, 3000);
    return Path;
}

const std::string& PNGFile() {
    static const std::string Path = WritePNG(2000, 1500);
    return Path;
}

// The picture is created and destroyed inside the call, so its allocation and release are timed,
// as malloc and free are in the bare loops.
void LoadOurs(const std::string& Path) {
    TPixelGraphic P;
    ReadFromFile(P, Path);
    benchmark::DoNotOptimize(P.Bits());
}

void BareLibjpeg(const std::string& Path) {
    FILE* F = std::fopen(Path.c_str(), "rb");
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, F);
    jpeg_read_header(&Info, TRUE);
    jpeg_start_decompress(&Info);
    // The output fields are valid only after jpeg_start_decompress. For the 4000 x 3000 file the
    // stride is 12,000 bytes and the buffer 36,000,000.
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

void BareLibpng(const std::string& Path) {
    FILE* F = std::fopen(Path.c_str(), "rb");
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_init_io(Png, F);
    png_read_info(Png, Info);
    png_read_update_info(Png, Info);
    // One pass over the rows is enough because WritePNG stores the file without interlacing. At
    // 2000 x 1500 in 8-bit RGB the stride is 6,000 bytes and the buffer 9,000,000.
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

void StbImage(const std::string& Path) {
    int W, H, N;
    // The last argument asks for three channels, the same output layout as the bare loops produce
    // for these files.
    stbi_uc* Pixels = stbi_load(Path.c_str(), &W, &H, &N, 3);
    benchmark::DoNotOptimize(Pixels);
    stbi_image_free(Pixels);
}

using TDecode = void (*)(const std::string&);

template <TDecode Decode, const std::string& (*File)()> void BM_One(benchmark::State& State) {
    for (auto _ : State) Decode(File());
}

// Page faults served without disk access, for the calling thread only.
long MinorFaults() {
    rusage U;
    getrusage(RUSAGE_THREAD, &U);
    return U.ru_minflt;
}

// Counts the calling thread alone; work a decoder handed to other threads would show in the wall
// time but not here.
double ThreadCPUSeconds() {
    timespec T;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Ours, the floor and stb_image in turn within every iteration, so that the load of a shared
// machine falls on all three alike; the ratios come out as counters.
template <TDecode Floor, const std::string& (*File)()>
void BM_Interleaved(benchmark::State& State) {
    // The order is relied on below: index 0 is ours, 1 the floor, 2 stb_image.
    const TDecode Decoders[3] = {LoadOurs, Floor, StbImage};
    double CPU[3] = {}, Wall[3] = {}, Faults[3] = {};
    int Round = 0;
    for (auto _ : State) {
        for (int K = 0; K < 3; ++K) {
            // The starting decoder rotates: round 0 runs 0, 1, 2, round 1 runs 1, 2, 0, round 2
            // runs 2, 0, 1. So none of them keeps the first place.
            const int D = (Round + K) % 3;
            // The readings nest, with the fault count innermost and the wall clock outermost.
            const auto W0 = std::chrono::steady_clock::now();
            const double C0 = ThreadCPUSeconds();
            const long F0 = MinorFaults();
            Decoders[D](File());
            Faults[D] += double(MinorFaults() - F0);
            CPU[D] += ThreadCPUSeconds() - C0;
            Wall[D] += std::chrono::duration<double>(std::chrono::steady_clock::now() - W0).count();
        }
        ++Round;
    }
    // Ratios of the summed times, not means of per-round ratios, so a slow round weighs more.
    State.counters["cpu_ours/floor"] = CPU[0] / CPU[1];
    State.counters["cpu_ours/stb"] = CPU[0] / CPU[2];
    State.counters["wall_ours/floor"] = Wall[0] / Wall[1];
    State.counters["wall_ours/stb"] = Wall[0] / Wall[2];
    // Faults are averaged per decode, as each decoder runs once a round.
    State.counters["faults_ours"] = Faults[0] / Round;
    State.counters["faults_floor"] = Faults[1] / Round;
    State.counters["faults_stb"] = Faults[2] / Round;
}

BENCHMARK(BM_One<LoadOurs, JPEGFile>)->Name("JPEG/LoadFromFile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_One<BareLibjpeg, JPEGFile>)->Name("JPEG/bare_libjpeg")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_One<StbImage, JPEGFile>)->Name("JPEG/stb_image")->Unit(benchmark::kMillisecond);
// PrintRatios looks the result up by this name, so the two must change together.
BENCHMARK(BM_Interleaved<BareLibjpeg, JPEGFile>)
    ->Name("JPEG/interleaved")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);
BENCHMARK(BM_One<LoadOurs, PNGFile>)->Name("PNG/LoadFromFile")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_One<BareLibpng, PNGFile>)->Name("PNG/bare_libpng")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_One<StbImage, PNGFile>)->Name("PNG/stb_image")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interleaved<BareLibpng, PNGFile>)
    ->Name("PNG/interleaved")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(4.0);

// Keeps the interleaved runs' ratios to print them together at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        // Aggregates and the counterless BM_One runs are skipped. The counters are copied, and
        // with repetitions the last one wins.
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration && !R.counters.empty())
                ratios[R.run_name.function_name] = R.counters;
        // Still prints the usual console table.
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, benchmark::UserCounters> ratios;
};

void PrintRatios(const TRatioReporter& R, const char* Name, const char* Floor,
                 const char* FloorGoal, const char* StbGoal) {
    const auto It = R.ratios.find(Name);
    // A benchmark filter may have left this run out; then nothing is printed.
    if (It == R.ratios.end()) return;
    const benchmark::UserCounters& C = It->second;
    // The conversions to double are needed because a Counter is a class object and printf expects
    // a plain double.
    std::printf("%-5s ours / %-12s CPU %.3f  wall %.3f  (goal %s)\n", Name, Floor,
                double(C.at("cpu_ours/floor")), double(C.at("wall_ours/floor")), FloorGoal);
    std::printf("%-5s ours / %-12s CPU %.3f  wall %.3f  (goal %s)\n", Name, "stb_image",
                double(C.at("cpu_ours/stb")), double(C.at("wall_ours/stb")), StbGoal);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // A fixed allocator policy for all three decoders: glibc otherwise moves its mmap threshold
    // with every large free, and which decoder then gets fresh pages (each first touch a page
    // fault, dear on a virtual machine) depends on the order of the runs, not on the decoders.
    // Buffers below 32 MiB come from the heap and are reused; larger ones are mapped afresh.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Keeps up to 256 MiB of free memory at the heap's top, so the 9 MB PNG buffer can be reused
    // without new faults. The 36 MB JPEG buffer exceeds 32 MiB and is mapped afresh on each
    // decode.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // Both files are written here, before the timing starts; otherwise the first timed decode
    // would include the encoding.
    JPEGFile();
    PNGFile();
    TRatioReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    std::printf("\n");
    // The goals are only printed beside the ratios; nothing compares them, and the exit code does
    // not depend on them.
    PrintRatios(Reporter, "JPEG/interleaved", "bare libjpeg", "<= 1.05", "< 1");
    PrintRatios(Reporter, "PNG/interleaved", "bare libpng", "<= 1.05", "<= 1");
    benchmark::Shutdown();
    return 0;
}
