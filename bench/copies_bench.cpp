// Copies of a 1920 x 1080 photograph-like 24-bit picture: fitting a palette to it, the dithered
// 8-bit copy with and without the colour cache, and a same-size 24-bit copy against memcpy of
// the pixel buffer. Prints the two ratios at the end.
#include "BenchSupport.h"
#include "PGColorReduction.h"
#include "PGCopy.h"
#include "PGraphic.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace bench;

namespace {

constexpr int Width = 1920, Height = 1080;

// Smooth shading with a few soft-edged objects and sensor-like noise, so that the picture has
// many nearby colours, as a photograph does, and few exact repeats.
const TPixelGraphic& Photo() {
    // Made on the first call and shared by every benchmark afterwards, so callers must only read
    // it. The fixed seed below gives the same noise in each run.
    static TPixelGraphic P;
    if (!P.Empty()) return P;
    P.SetSize(Width, Height, pgbc24);
    std::mt19937 Random(1234);
    std::normal_distribution<double> Noise(0.0, 4.0);
    // x, y is the centre and r the radius in pixels; cr, cg, cb is the colour blended in, as red,
    // green, blue.
    struct TBlob {
        double x, y, r, cr, cg, cb;
    } Blobs[] = {{500, 400, 260, 200, 60, 40},
                 {1300, 650, 330, 40, 150, 70},
                 {1600, 250, 180, 230, 210, 90},
                 {300, 900, 220, 60, 80, 190}};
    for (int Y = 0; Y < Height; ++Y) {
        uint8_t* Row = P.ScanLine(Y);
        for (int X = 0; X < Width; ++X) {
            // The background shading in the order red, green, blue; values may leave 0..255 until
            // the clamp below.
            double C[3] = {90 + 70 * std::sin(X / 310.0) + 30 * std::cos(Y / 170.0),
                           110 + 50 * std::cos(X / 420.0 + Y / 260.0),
                           150 - 80.0 * Y / Height + 25 * std::sin((X + Y) / 140.0)};
            for (const TBlob& B : Blobs) {
                const double D = std::hypot(X - B.x, Y - B.y) / B.r;
                // A smooth step from 1 inside to 0 outside: about 1 at the centre (D = 0), 0.5 on
                // the radius (D = 1) and about 0.002 at D = 1.5.
                const double W = 1 / (1 + std::exp((D - 1) * 12));
                // The object's colour darkens from full strength at its centre to about 0.4 of it
                // at the radius. A later object is blended over the earlier ones where they
                // overlap.
                C[0] = C[0] * (1 - W) + B.cr * (0.7 + 0.3 * std::cos(D * 3)) * W;
                C[1] = C[1] * (1 - W) + B.cg * (0.7 + 0.3 * std::cos(D * 3)) * W;
                C[2] = C[2] * (1 - W) + B.cb * (0.7 + 0.3 * std::cos(D * 3)) * W;
            }
            // The row holds blue, green, red, so red (K = 0) goes to byte 2 of the pixel. The
            // clamp must come before the cast, since converting a double outside the range of
            // uint8_t is undefined.
            for (int K = 0; K < 3; ++K)
                Row[3 * X + 2 - K] =
                    static_cast<uint8_t>(std::clamp(C[K] + Noise(Random), 0.0, 255.0));
        }
    }
    return P;
}

// Gives Target the photograph's size in 8 bits and a palette fitted to it, ready for
// CopyPicture().
void FittedTarget(TPixelGraphic& Target) {
    Target.SetSize(Width, Height, pgbc8);
    BuildOptimizedPalette(Target, Photo(), 252, true);
}

void FitPalette(benchmark::State& State) {
    TPixelGraphic Target;
    Target.SetSize(Width, Height, pgbc8);
    for (auto _ : State) BuildOptimizedPalette(Target, Photo(), 252, true);
    // Shows the palette's size after the last fit beside the time.
    State.counters["colours"] = Target.PaletteCount();
}

// The palette is fitted before the timed loop, so only the copy is measured, and the two callers
// differ in nothing but the colour cache.
void DitheredCopy(benchmark::State& State, bool Cache) {
    TPixelGraphic Target;
    FittedTarget(Target);
    Target.SetUseColorCache(Cache);
    for (auto _ : State) {
        CopyPicture(Target, Photo());
        benchmark::DoNotOptimize(Target.Bits());
    }
}

void DitheredCopyCached(benchmark::State& State) {
    DitheredCopy(State, true);
}
void DitheredCopyUncached(benchmark::State& State) {
    DitheredCopy(State, false);
}

// Palette and copy together, as the display copy of a 24-bit picture makes them.
void FitAndDither(benchmark::State& State) {
    // Unlike in DitheredCopy(), sizing the target and fitting its palette are inside the timed
    // loop.
    TPixelGraphic Target;
    for (auto _ : State) {
        FittedTarget(Target);
        CopyPicture(Target, Photo());
        benchmark::DoNotOptimize(Target.Bits());
    }
}

void Copy24(benchmark::State& State) {
    TPixelGraphic Target;
    Target.SetSize(Width, Height, pgbc24);
    for (auto _ : State) {
        CopyPicture(Target, Photo());
        benchmark::DoNotOptimize(Target.Bits());
    }
}

void Memcpy24(benchmark::State& State) {
    // The vector is zeroed here, so its pages are already touched and the loop times the copying
    // alone.
    std::vector<uint8_t> Target(Photo().ImageSize());
    for (auto _ : State) {
        std::memcpy(Target.data(), Photo().Bits(), Target.size());
        benchmark::DoNotOptimize(Target.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}

BENCHMARK(FitPalette)->Unit(benchmark::kMillisecond);
BENCHMARK(FitAndDither)->Unit(benchmark::kMillisecond);
BENCHMARK(DitheredCopyCached)->Unit(benchmark::kMillisecond);
BENCHMARK(DitheredCopyUncached)->Unit(benchmark::kMillisecond);
// This pair runs for at least a second each, as their ratio is held to a narrow limit.
BENCHMARK(Copy24)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Memcpy24)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Makes the picture now; otherwise the first benchmark to call Photo() in its loop would be
    // charged for it.
    Photo();
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // Best processor time of A over that of B, such as 30 ms / 5 ms = 6. The names must match the
    // registered functions. When either did not run, as under a benchmark filter, the result is 0
    // and its line below is not printed.
    auto Ratio = [&](const char* A, const char* B) {
        const auto IA = Reporter.best.find(A), IB = Reporter.best.find(B);
        return IA == Reporter.best.end() || IB == Reporter.best.end() || IB->second == 0
                   ? 0.0
                   : IA->second / IB->second;
    };
    const double CacheGain = Ratio("DitheredCopyUncached", "DitheredCopyCached");
    const double CopyCost = Ratio("Copy24", "Memcpy24");
    // A missed goal only adds a note to the line; the exit code stays 0.
    if (CacheGain > 0)
        std::printf("dithered 8-bit copy, cache off / cache on: %.2fx (want at least 5x)%s\n",
                    CacheGain, CacheGain >= 5 ? "" : "  TOO SLOW");
    if (CopyCost > 0)
        std::printf("same-size 24-bit copy / memcpy: %.2fx (want at most 1.2x)%s\n", CopyCost,
                    CopyCost <= 1.2 ? "" : "  TOO SLOW");
    benchmark::Shutdown();
    return 0;
}
