// Decoding a 4000 x 3000 24-bit PackBits TIFF, against Pillow decoding the same file in the
// same run. Pillow also writes the file, so the data comes from an independent encoder.
#include "BenchSupport.h"
#include "PGStream.h"
#include "PGraphic.h"
#include "readers/TIF.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

using namespace bench;

namespace {

// Set by main before the benchmarks run, because a registered benchmark function receives only its
// State.
std::string TIFFPath;

void TIFFPackBits24(benchmark::State& State) {
    TTIFFileFormatReader Reader;
    for (auto _ : State) {
        // Stream and picture are new in each pass, so opening the file and sizing the picture
        // count towards the time; only the reader is reused.
        TFileStream Stream(TIFFPath);
        TPixelGraphic Graphic;
        ReadPicture(Reader, Stream, Graphic, 0);
        // Makes the decoded pixels count as used, so the compiler cannot drop the work that
        // produced them.
        benchmark::DoNotOptimize(Graphic.Bits());
    }
}
BENCHMARK(TIFFPackBits24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    const std::string Script = std::string(TUIKELO_BENCH_DIR) + "/pillow_tiff.py";
    const TScratchDir Scratch("tiff-bench");
    TIFFPath = (Scratch.path / "packbits24.tif").string();
    if (std::system((Python() + " " + Script + " make " + TIFFPath).c_str()) != 0) {
        std::fprintf(stderr, "could not make the test file with Pillow\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();

    const double Ours = Reporter.best["TIFFPackBits24"];
    const double Pillow =
        std::atof(Run(Python() + " " + Script + " time " + TIFFPath + " 10").c_str());
    // atof gives 0 for output that does not start with a number; such a Pillow run prints no
    // comparison and never becomes the divisor.
    if (Ours > 0 && Pillow > 0)
        std::printf("TIFF PackBits 4000x3000x24, processor time: ours %.1f ms, Pillow %.1f ms, "
                    "ours/Pillow %.2f\n",
                    Ours * 1e3, Pillow * 1e3, Ours / Pillow);
    return 0;
}
