// The shuffle of 100,000 list entries against std::shuffle of the same entries (the least any
// shuffle costs) and against the same moves made in an array, each shifting the entries in
// between, as the shuffle was first written.
#include "BenchSupport.h"
#include "settings/SysUtils.h"
#include "slideshow/Shuffle.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace bench;

namespace {

constexpr size_t Entries = 100000;

std::vector<std::string> List() {
    std::vector<std::string> list;
    for (size_t i = 0; i < Entries; ++i)
        list.push_back("/home/user/Kuvat/loma/" + std::to_string(i) + ".jpg");
    return list;
}

void Shuffle(benchmark::State& State) {
    std::vector<std::string> list = List();
    SetRandSeed(1);
    for (auto _ : State) {
        ShuffleList(list);
        benchmark::DoNotOptimize(list.data());
    }
}

void StdShuffle(benchmark::State& State) {
    std::vector<std::string> list = List();
    std::mt19937 generator(1);
    for (auto _ : State) {
        std::shuffle(list.begin(), list.end(), generator);
        benchmark::DoNotOptimize(list.data());
    }
}

void ArrayMoves(benchmark::State& State) {
    std::vector<std::string> list = List();
    SetRandSeed(1);
    for (auto _ : State) {
        const int32_t n = int32_t(list.size());
        for (int32_t i = 0; i < n; ++i) {
            const int32_t r = Random(n);
            std::string entry = std::move(list[size_t(i)]);
            list.erase(list.begin() + i);
            list.insert(list.begin() + r, std::move(entry));
        }
        benchmark::DoNotOptimize(list.data());
    }
}

BENCHMARK(Shuffle)->Unit(benchmark::kMillisecond);
BENCHMARK(StdShuffle)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayMoves)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const auto Best = [&](const char* Name) {
        const auto I = Reporter.Best.find(Name);
        return I == Reporter.Best.end() ? 0.0 : I->second;
    };
    const double Ours = Best("Shuffle"), Std = Best("StdShuffle"), Moves = Best("ArrayMoves");
    if (Ours > 0 && Std > 0)
        std::printf("shuffle of %zu entries, ours / std::shuffle: %.1fx (want at most 20x)%s\n",
                    Entries, Ours / Std, Ours / Std <= 20 ? "" : "  TOO SLOW");
    if (Ours > 0 && Moves > 0)
        std::printf("shuffle of %zu entries, moves in an array / ours: %.0fx\n", Entries,
                    Moves / Ours);
}
