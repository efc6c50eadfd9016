// Decoding a 4000 x 3000 24-bit PackBits TIFF, against Pillow decoding the same file in the
// same run. Pillow also writes the file, so the data comes from an independent encoder.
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

namespace {

std::string TIFFPath;

void TIFFPackBits24(benchmark::State& State) {
    TTIFFileFormatReader Reader;
    for (auto _ : State) {
        TFileStream Stream(TIFFPath);
        TPixelGraphic Graphic;
        Reader.Read(Stream, Graphic, 0);
        benchmark::DoNotOptimize(Graphic.Bits());
    }
}
BENCHMARK(TIFFPackBits24)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the fastest run's processor time, in seconds, beside the usual console output.
// Processor time, not wall time: the machine may be busy with other work.
class TBestTimeReporter : public benchmark::ConsoleReporter {
public:
    double Best = 0;
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration && R.iterations > 0) {
                const double Seconds = R.cpu_accumulated_time / double(R.iterations);
                if (Best == 0 || Seconds < Best) Best = Seconds;
            }
        ConsoleReporter::ReportRuns(Runs);
    }
};

std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

std::string Run(const std::string& Command) {
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
    std::string Out;
    char Buffer[256];
    while (Pipe && fgets(Buffer, sizeof Buffer, Pipe.get())) Out += Buffer;
    return Out;
}

} // namespace

int main(int argc, char** argv) {
    const std::string Script = std::string(TUIKELO_BENCH_DIR) + "/pillow_tiff.py";
    const auto Dir =
        std::filesystem::temp_directory_path() / ("tuikelo-tiff-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(Dir);
    TIFFPath = (Dir / "packbits24.tif").string();
    if (std::system((Python() + " " + Script + " make " + TIFFPath).c_str()) != 0) {
        std::fprintf(stderr, "could not make the test file with Pillow\n");
        std::filesystem::remove_all(Dir);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();

    const double Pillow =
        std::atof(Run(Python() + " " + Script + " time " + TIFFPath + " 10").c_str());
    std::filesystem::remove_all(Dir);
    if (Reporter.Best > 0 && Pillow > 0)
        std::printf("TIFF PackBits 4000x3000x24, processor time: ours %.1f ms, Pillow %.1f ms, "
                    "ours/Pillow %.2f\n",
                    Reporter.Best * 1e3, Pillow * 1e3, Reporter.Best / Pillow);
    return 0;
}
