// The shuffle of 100,000 list entries against std::shuffle of the same entries (the least any
// shuffle costs), and against its own time for 10,000 entries: O(n log n) gives about 12.5x,
// moving each entry in an array, as the shuffle was first written, 100x.
#include "BenchSupport.h"
#include "base/SysUtils.h"
#include "slideshow/Shuffle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace bench;

namespace {

std::vector<std::string> PathList(size_t Entries) {
    std::vector<std::string> List;
    for (size_t i = 0; i < Entries; ++i)
        List.push_back("/home/user/Kuvat/loma/" + std::to_string(i) + ".jpg");
    return List;
}

void Shuffle(benchmark::State& State, size_t Entries) {
    std::vector<std::string> List = PathList(Entries);
    SetRandSeed(1);
    for (auto _ : State) {
        ShuffleList(List);
        benchmark::DoNotOptimize(List.data());
    }
}

void Shuffle10000(benchmark::State& State) {
    Shuffle(State, 10000);
}
void Shuffle100000(benchmark::State& State) {
    Shuffle(State, 100000);
}

void StdShuffle100000(benchmark::State& State) {
    std::vector<std::string> List = PathList(100000);
    std::mt19937 Generator(1);
    for (auto _ : State) {
        std::shuffle(List.begin(), List.end(), Generator);
        benchmark::DoNotOptimize(List.data());
    }
}

BENCHMARK(Shuffle10000)->Unit(benchmark::kMillisecond);
BENCHMARK(Shuffle100000)->Unit(benchmark::kMillisecond);
BENCHMARK(StdShuffle100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Best = [&](const char* Name) {
        const auto I = Reporter.best.find(Name);
        return I == Reporter.best.end() ? 0.0 : I->second;
    };
    const double Small = Best("Shuffle10000"), Large = Best("Shuffle100000"),
                 Std = Best("StdShuffle100000");
    if (Large > 0 && Std > 0)
        std::printf("shuffle of 100,000 entries, ours / std::shuffle: %.0fx\n", Large / Std);
    if (Large > 0 && Small > 0)
        std::printf("shuffle, 100,000 / 10,000 entries: %.1fx (n log n: about 12.5x, n squared: "
                    "100x)%s\n",
                    Large / Small, Large / Small <= 40 ? "" : "  NOT n log n");
}
