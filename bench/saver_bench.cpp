// Rotation ticks of the saver window over five different 4000 x 3000 JPEG photographs, back to
// back, against five bare loads of the same files: each tick waits for its picture decoded
// ahead, so this is the rotation's throughput (tick_bench times one tick as the timer drives
// it). Prints the ratio and the run's peak memory against the five decoded pictures.
#include "BenchSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"
#include "settings/Settings.h"
#include "slideshow/SaverWindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace bench;

namespace {

constexpr int Width = 4000, Height = 3000;

std::vector<std::string> Files;
TSaverWindow* Form = nullptr;


void RotationTick(benchmark::State& State) {
    for (auto _ : State) {
        Form->IntervalTimerTick();
        Form->repaint();
    }
}

void BareDecodes(benchmark::State& State) {
    for (auto _ : State) {
        for (const std::string& File : Files) {
            TPixelGraphic Picture;
            ReadFromFile(Picture, File);
            benchmark::DoNotOptimize(Picture.Bits());
        }
    }
}

BENCHMARK(RotationTick)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BareDecodes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An 800 x 600 screen of Qt's offscreen platform.
    QTemporaryDir Dir;
    {
        std::ofstream Config((Dir.path() + "/screen.json").toStdString());
        Config << R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 800, "height": 600,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + Dir.path() + "/screen.json").toUtf8());
    qputenv("DISPLAY", "");
    QApplication Application(argc, argv);
    if (!bench::MakePhotographs(Dir.path().toStdString(), Width, Height, Files)) {
        std::fprintf(stderr, "could not make the pictures with ImageMagick\n");
        return 1;
    }

    // A test run over the five pictures, its timer left to the benchmark.
    TTestRun Run;
    Run.settings.intervalSeconds = 3600;
    for (const std::string& File : Files) Run.pictures.push_back({File, false});
    TShowState State;
    TSaverWindow Window(Run, State);
    Form = &Window;
    Window.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < 4; ++i) Window.IntervalTimerTick(); // every frame holds a picture

    TBestTimeReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    // Wall time: the decoding runs on a thread of its own, outside this thread's processor time.
    const auto Tick = Reporter.bestWall.find("RotationTick");
    const auto Bare = Reporter.bestWall.find("BareDecodes");
    if (Tick != Reporter.bestWall.end() && Bare != Reporter.bestWall.end() && Bare->second > 0) {
        const double Ratio = Tick->second / Bare->second;
        // One picture read per tick: a fifth of the five, and the painting.
        std::printf("rotation tick / five bare decodes (wall): %.2fx (want at most 0.3x)%s\n",
                    Ratio, Ratio <= 0.3 ? "" : "  TOO SLOW");
    }
    const double PeakMB = bench::PeakResidentMB();
    const double LimitMB = 5.0 * Width * Height * 3 / (1024 * 1024) + 150;
    std::printf("peak memory: %.0f MB (want under five decoded pictures + 150 MB = %.0f MB)%s\n",
                PeakMB, LimitMB, PeakMB < LimitMB ? "" : "  TOO MUCH");
    Window.close();
    benchmark::Shutdown();
    return 0;
}
