// Loading a 4000 x 3000 24-bit BMP written by Pillow from the page cache, against the floor (a
// plain read() of the same file into a fresh buffer) and against stb_image; and drawing a
// 4000 x 3000 picture into 1280 x 1024 pixels, against filling those pixels once (in wall
// time: the drawing shares large targets out between the processors).
#include "BenchSupport.h"
#include "PGDraw.h"
#include "PGReaders.h"
#include "PGStream.h"
#include "PGraphic.h"

#include <benchmark/benchmark.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

std::string BMPPath;

void BMPLoadOurs(benchmark::State& State) {
    for (auto _ : State) {
        TPixelGraphic G;
        ReadFromFile(G, BMPPath);
        benchmark::DoNotOptimize(G.Bits());
    }
}

// The floor: open, a fresh buffer of the file's size, read() it whole, close.
void BMPReadFloor(benchmark::State& State) {
    for (auto _ : State) {
        const int Fd = ::open(BMPPath.c_str(), O_RDONLY | O_CLOEXEC);
        const off_t Size = ::lseek(Fd, 0, SEEK_END);
        ::lseek(Fd, 0, SEEK_SET);
        std::unique_ptr<uint8_t[]> Buffer(new uint8_t[size_t(Size)]);
        off_t Done = 0;
        while (Done < Size) {
            const ssize_t N = ::read(Fd, Buffer.get() + Done, size_t(Size - Done));
            if (N <= 0) break;
            Done += N;
        }
        ::close(Fd);
        benchmark::DoNotOptimize(Buffer.get());
    }
}

void BMPLoadStb(benchmark::State& State) {
    for (auto _ : State) {
        int W, H, N;
        std::unique_ptr<uint8_t, void (*)(void*)> Pixels(stbi_load(BMPPath.c_str(), &W, &H, &N, 3),
                                                         stbi_image_free);
        benchmark::DoNotOptimize(Pixels.get());
    }
}

struct TScreen {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(1280 * 1024);
    TPGSurface surface{reinterpret_cast<uint8_t*>(pixels.data()), 1280 * 4, 1280, 1024};
};

void Draw4000x3000(benchmark::State& State) {
    TPixelGraphic G;
    ReadFromFile(G, BMPPath);
    TScreen S;
    for (auto _ : State) {
        DrawPicture(G, S.surface, TPGRect{0, 0, 1280, 1024});
        benchmark::DoNotOptimize(S.pixels.data());
        benchmark::ClobberMemory();
    }
}

void Fill1280x1024(benchmark::State& State) {
    TScreen S;
    uint32_t V = 0xFF000000;
    for (auto _ : State) {
        std::fill(S.pixels.begin(), S.pixels.end(), ++V);
        benchmark::DoNotOptimize(S.pixels.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv) {
    const TScratchDir Scratch("bmp-bench");
    BMPPath = (Scratch.path / "rgb24.bmp").string();
    // Noise and two gradients, so that no decoder gets an easy file.
    const std::string Make =
        Python() +
        " -c \"import sys; from PIL import Image; S = (4000, 3000); "
        "Image.merge('RGB', (Image.effect_noise(S, 64), "
        "Image.linear_gradient('L').resize(S), Image.radial_gradient('L').resize(S)))"
        ".save(sys.argv[1])\" " +
        BMPPath;
    if (std::system(Make.c_str()) != 0) {
        std::fprintf(stderr, "could not make the test file with Pillow\n");
        return 1;
    }
    // Our picture equals stb_image's.
    {
        TPixelGraphic G;
        ReadFromFile(G, BMPPath);
        if (!SameAsStb(G, BMPPath)) {
            std::fprintf(stderr, "our picture differs from stb_image's\n");
            return 1;
        }
    }

    const auto Options = [](benchmark::internal::Benchmark* B) {
        B->Unit(benchmark::kMillisecond)->MinTime(1.0);
    };
    // Interleaved, so that a busy moment of the machine hits both sides alike.
    for (int Round = 0; Round < 2; ++Round) {
        Options(benchmark::RegisterBenchmark("BMPReadFloor", BMPReadFloor));
        Options(benchmark::RegisterBenchmark("BMPLoadOurs", BMPLoadOurs));
        Options(benchmark::RegisterBenchmark("BMPLoadStb", BMPLoadStb));
        // Processor time of the whole process (every drawing thread), and wall time.
        Options(
            benchmark::RegisterBenchmark("Fill1280x1024", Fill1280x1024)->MeasureProcessCPUTime());
        Options(
            benchmark::RegisterBenchmark("Draw4000x3000", Draw4000x3000)->MeasureProcessCPUTime());
    }

    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    benchmark::Shutdown();

    auto Ratio = [&](const char* What, const char* Mine, const char* Peer, const char* Goal) {
        const double M = Reporter.best[Mine], P = Reporter.best[Peer];
        if (M > 0 && P > 0)
            std::printf("%s, processor time: %s %.2f ms, %s %.2f ms, ratio %.2f (goal %s)\n", What,
                        Mine, M * 1e3, Peer, P * 1e3, M / P, Goal);
    };
    Ratio("BMP 4000x3000x24 load vs plain read()", "BMPLoadOurs", "BMPReadFloor", "<= 1.15");
    Ratio("BMP 4000x3000x24 load vs stb_image", "BMPLoadOurs", "BMPLoadStb", "< 1");
    Ratio("Draw 4000x3000 into 1280x1024 vs one fill", "Draw4000x3000", "Fill1280x1024",
          "(all threads)");
    // The drawing's goal is in wall time: how long the screen waits. It needs the processors
    // free of other work to mean anything.
    const double DW = Reporter.bestWall["Draw4000x3000"], FW = Reporter.bestWall["Fill1280x1024"];
    if (DW > 0 && FW > 0)
        std::printf("Draw 4000x3000 into 1280x1024 vs one fill, wall time on %u processors: "
                    "Draw4000x3000 %.2f ms, Fill1280x1024 %.2f ms, ratio %.2f (goal <= 1.5)\n",
                    std::thread::hardware_concurrency(), DW * 1e3, FW * 1e3, DW / FW);
    return 0;
}
