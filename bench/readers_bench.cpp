// Decoding 4000 x 3000 24-bit pictures written by Pillow: Targa plain and run-length encoded
// and binary PPM against stb_image, PCX (8 bits in 3 planes) against Pillow, all in the same
// run. Before timing, every decoded picture is compared with stb_image's decoding of the PPM.
#include "BenchSupport.h"
#include "PGStream.h"
#include "PGraphic.h"
#include "readers/PCX.h"
#include "readers/PxM.h"
#include "readers/TGA.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

using namespace bench;

namespace {

// Set once in main before the first PathOf call; the checks and the benchmarks all find their
// files through it.
std::filesystem::path Dir;

std::string PathOf(const char* Name) {
    return (Dir / Name).string();
}

// Registered with the benchmarks by address, so they have to live until the last run. The check
// before timing uses the same objects.
TTGAFileFormatReader TGAReader;
TPPMFileFormatReader PPMReader;
TPCXFileFormatReader PCXReader;

// The file is opened anew in each iteration, inside the timed loop, because stbi_load in Stb also
// opens its file by path each time. DoNotOptimize keeps the compiler from dropping a result nobody
// reads.
void Ours(benchmark::State& State, TFileFormatReader* Reader, const char* File) {
    const std::string Path = PathOf(File);
    for (auto _ : State) {
        TFileStream Stream(Path);
        TPixelGraphic Graphic;
        ReadPicture(*Reader, Stream, Graphic, 0);
        benchmark::DoNotOptimize(Graphic.Bits());
    }
}

void Stb(benchmark::State& State, const char* File) {
    const std::string Path = PathOf(File);
    for (auto _ : State) {
        int W, H, N;
        // The final 0 keeps the file's own channel count, so no conversion is timed. The pixels
        // are freed within the iteration, which puts the release into the measured time, as with
        // the graphic in Ours.
        std::unique_ptr<uint8_t, void (*)(void*)> Pixels(stbi_load(Path.c_str(), &W, &H, &N, 0),
                                                         stbi_image_free);
        benchmark::DoNotOptimize(Pixels.get());
    }
}

// Our decoding of File equals stb_image's decoding of the PPM.
bool SameAsReference(TFileFormatReader& Reader, const char* File) {
    TFileStream Stream(PathOf(File));
    TPixelGraphic G;
    ReadPicture(Reader, Stream, G, 0);
    return SameAsStb(G, PathOf("raw.ppm"));
}

} // namespace

int main(int argc, char** argv) {
    const std::string Script = std::string(TUIKELO_BENCH_DIR) + "/pillow_readers.py";
    // Lives to the end of main, as Pillow's timing after the benchmarks still reads planes.pcx
    // from it.
    const TScratchDir Scratch("readers-bench");
    Dir = Scratch.path;
    if (std::system((Python() + " " + Script + " make " + Dir.string()).c_str()) != 0) {
        std::fprintf(stderr, "could not make the test files with Pillow\n");
        return 1;
    }
    const struct {
        TFileFormatReader* reader;
        const char* file;
    } Checks[] = {{&TGAReader, "plain.tga"},
                  {&TGAReader, "rle.tga"},
                  {&PPMReader, "raw.ppm"},
                  {&PCXReader, "planes.pcx"}};
    for (const auto& C : Checks)
        if (!SameAsReference(*C.reader, C.file)) {
            std::fprintf(stderr, "%s: our picture differs from the reference\n", C.file);
            return 1;
        }

    const auto Options = [](benchmark::internal::Benchmark* B) {
        B->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    // These names are the keys looked up in Reporter.best below; a name changed in one place only
    // makes its ratio line vanish without an error.
    Options(benchmark::RegisterBenchmark("TGAPlainOurs", Ours, &TGAReader, "plain.tga"));
    Options(benchmark::RegisterBenchmark("TGAPlainStb", Stb, "plain.tga"));
    Options(benchmark::RegisterBenchmark("TGARLEOurs", Ours, &TGAReader, "rle.tga"));
    Options(benchmark::RegisterBenchmark("TGARLEStb", Stb, "rle.tga"));
    Options(benchmark::RegisterBenchmark("P6Ours", Ours, &PPMReader, "raw.ppm"));
    Options(benchmark::RegisterBenchmark("P6Stb", Stb, "raw.ppm"));
    Options(benchmark::RegisterBenchmark("PCXOurs", Ours, &PCXReader, "planes.pcx"));

    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();

    // A benchmark left out by a command-line filter reads as 0 here and its line is skipped, which
    // also avoids dividing by zero. Times are in seconds: 0.030 against 0.040 prints 30.0 ms, 40.0
    // ms and 0.75.
    auto Ratio = [&](const char* What, const char* Ours, double Peer, const char* PeerName) {
        const double Mine = Reporter.best[Ours];
        if (Mine > 0 && Peer > 0)
            std::printf("%s 4000x3000x24, processor time: ours %.1f ms, %s %.1f ms, ours/%s %.2f\n",
                        What, Mine * 1e3, PeerName, Peer * 1e3, PeerName, Mine / Peer);
    };
    Ratio("Targa uncompressed", "TGAPlainOurs", Reporter.best["TGAPlainStb"], "stb_image");
    Ratio("Targa run-length", "TGARLEOurs", Reporter.best["TGARLEStb"], "stb_image");
    Ratio("PPM P6", "P6Ours", Reporter.best["P6Stb"], "stb_image");
    // Tested before the call because the arguments are evaluated first: Pillow would otherwise be
    // run even with PCXOurs filtered out. If its output does not start with a number, atof gives 0
    // and no line is printed.
    if (Reporter.best.count("PCXOurs"))
        Ratio("PCX 8 bits x 3 planes", "PCXOurs",
              std::atof(
                  Run(Python() + " " + Script + " time " + PathOf("planes.pcx") + " 10").c_str()),
              "Pillow");
    return 0;
}
