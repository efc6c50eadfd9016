// The saver window's rotation over five different 4000 x 3000 JPEG photographs on Qt's
// offscreen platform, driven as the interval timer drives it: between ticks the event loop runs
// for one interval, as it does in the saver. Measured in wall time, since it is what the user
// waits for:
//   - tick latency: from the timer's handler to all five frames painted, against one decode of
//     one of the pictures (goal: at most 0.15);
//   - input latency: a key event posted at a random moment during a tick, or during the
//     interval after it (while the next picture is decoded), until the window receives it,
//     against a frame of 16 ms (goal: the median at most 1.0).
//
// With "single" the show runs in single-picture mode on a 1280 x 1024 screen, where each tick
// paints one picture over the whole screen. With "monitors" it runs on two monitors, 1280 x 1024
// and 1920 x 1080 beside it, over ten pictures (each monitor its own five frames, and two
// pictures decoded ahead per tick); the tick is then weighed against one decode per monitor.
//
// With "large" it runs over five 108-MP JPEGs (12000 x 9000, written here by libjpeg) on a
// 1920 x 1080 screen, and the peak memory is weighed against 150 MB, the resident size before the
// first picture printed beside it: the pictures are held at the size they are shown at.
//
//   tick_bench [TICKS] [single|monitors|large]   (default 12 ticks, the five frames on 800 x 600)
#include "BenchSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"
#include "settings/Settings.h"
#include "slideshow/SaverWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

using TClock = std::chrono::steady_clock;
constexpr int Width = 4000, Height = 3000;
constexpr double FrameMs = 16.0;

double Ms(TClock::duration D) {
    return std::chrono::duration<double, std::milli>(D).count();
}

double Median(std::vector<double> V) {
    if (V.empty()) return 0;
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

double ResidentMB() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("VmRSS:", 0) == 0) return std::atof(Line.c_str() + 6) / 1024.0;
    return 0;
}

// A photograph-like JPEG of W x H written row by row (smooth shading and fine noise).
bool WriteLargeJPEG(const std::string& Path, int W, int H) {
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) return false;
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, F);
    Info.image_width = JDIMENSION(W);
    Info.image_height = JDIMENSION(H);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 90, TRUE);
    jpeg_start_compress(&Info, TRUE);
    std::mt19937 Noise(5);
    std::vector<uint8_t> Row(size_t(W) * 3);
    while (Info.next_scanline < Info.image_height) {
        const int Y = int(Info.next_scanline);
        for (int X = 0; X < W; ++X) {
            const int N = int(Noise() % 13) - 6;
            Row[size_t(X) * 3] = uint8_t(std::clamp(40 + 180 * X / W + N, 0, 255));
            Row[size_t(X) * 3 + 1] = uint8_t(std::clamp(60 + 150 * Y / H + N, 0, 255));
            Row[size_t(X) * 3 + 2] = uint8_t(std::clamp(200 - 160 * (X ^ Y) / W + N, 0, 255));
        }
        JSAMPROW P = Row.data();
        jpeg_write_scanlines(&Info, &P, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    return std::fclose(F) == 0;
}

// Notes when a posted key reaches the window, and keeps it from ending the show.
class TKeyCatcher : public QObject {
public:
    TClock::time_point received;
    bool got = false;

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() != QEvent::KeyPress) return false;
        received = TClock::now();
        got = true;
        return true;
    }
};

// Runs the event loop for Ms milliseconds.
void RunFor(int Milliseconds) {
    QElapsedTimer T;
    T.start();
    while (T.elapsed() < Milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int main(int argc, char** argv) {
    const int Ticks = argc > 1 ? std::max(3, std::atoi(argv[1])) : 12;
    const bool Single = argc > 2 && std::string(argv[2]) == "single";
    const bool TwoMonitors = argc > 2 && std::string(argv[2]) == "monitors";
    const bool Large = argc > 2 && std::string(argv[2]) == "large";
    const int MonitorCount = TwoMonitors ? 2 : 1;
    QTemporaryDir Dir;
    {
        std::ofstream Config((Dir.path() + "/screen.json").toStdString());
        const auto Screen = [&](const char* Name, int X, int W, int H) {
            Config << R"({"name": ")" << Name << R"(", "x": )" << X << R"(, "y": 0, "width": )" << W
                   << R"(, "height": )" << H
                   << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
        };
        Config << R"({"screens": [)";
        if (TwoMonitors) {
            Screen("A", 0, 1280, 1024);
            Config << ", ";
            Screen("B", 1280, 1920, 1080);
        } else if (Single) {
            Screen("S", 0, 1280, 1024);
        } else if (Large) {
            Screen("S", 0, 1920, 1080);
        } else {
            Screen("S", 0, 800, 600);
        }
        Config << "]}";
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + Dir.path() + "/screen.json").toUtf8());
    qputenv("DISPLAY", "");
    QApplication Application(argc, argv);
    std::vector<std::string> Files;
    int PictureWidth = Width, PictureHeight = Height;
    if (Large) {
        PictureWidth = 12000, PictureHeight = 9000;
        const std::string First = Dir.path().toStdString() + "/large0.jpg";
        if (!WriteLargeJPEG(First, PictureWidth, PictureHeight)) return 1;
        Files.push_back(First);
        for (int i = 1; i < 5; ++i) {
            Files.push_back(Dir.path().toStdString() + "/large" + std::to_string(i) + ".jpg");
            std::filesystem::copy_file(First, Files.back());
        }
    } else if (!bench::MakePhotographs(Dir.path().toStdString(), Width, Height, Files)) {
        std::fprintf(stderr, "could not make the pictures with ImageMagick\n");
        return 1;
    }
    // Ten different entries for two monitors, so that none is shown twice at once.
    for (size_t i = 0; TwoMonitors && i < 5; ++i) {
        const std::string Copy = Dir.path().toStdString() + "/copy" + std::to_string(i) + ".jpg";
        std::filesystem::copy_file(Files[i], Copy);
        Files.push_back(Copy);
    }

    // One decode of each picture, the best of three; of the large ones a load as the saver
    // shows it in the centre frame, since a full one alone would hold 309 MB.
    const double StartMB = ResidentMB();
    double DecodeMs = 1e30;
    TPGLoadOptions Center;
    Center.show = {true, 640, 1080};
    for (int Run = 0; Run < 3 && Large; ++Run) {
        const auto Start = TClock::now();
        TPixelGraphic Picture;
        ReadFromFile(Picture, Files[0], 0, Center);
        DecodeMs = std::min(DecodeMs, Ms(TClock::now() - Start));
    }
    for (int Run = 0; Run < 3 && !Large; ++Run)
        for (const std::string& File : Files) {
            const auto Start = TClock::now();
            TPixelGraphic Picture;
            ReadFromFile(Picture, File);
            DecodeMs = std::min(DecodeMs, Ms(TClock::now() - Start));
        }

    // A test run over the five pictures; its own timer is kept from firing, the ticks come from
    // here at the same place in the event loop.
    const int IntervalMs = 1000;
    TTestRun Run;
    Run.settings.intervalSeconds = 3600;
    Run.settings.singlePicture = Single;
    for (const std::string& File : Files) Run.pictures.push_back({File, false});
    TShowState State;
    TSaverWindow Window(Run, State);
    Window.show();
    TKeyCatcher Catcher;
    Window.installEventFilter(&Catcher);
    RunFor(IntervalMs);

    std::mt19937 Random(18);
    std::vector<double> TickMs, TickKeyMs, IntervalKeyMs;
    double LastTickMs = 250;
    for (int Tick = 0; Tick < Ticks + 4; ++Tick) {
        // A key at a random moment of the tick (of the last tick's length) or of the 200 ms
        // after it, in turns.
        const bool DuringTick = Tick % 2 == 0;
        const double Offset =
            std::uniform_real_distribution<double>(0, DuringTick ? LastTickMs : 200.0)(Random);
        TClock::time_point PostedAt;
        TClock::time_point Start, End;
        std::thread Poster;
        Catcher.got = false;
        QTimer::singleShot(0, &Window, [&] {
            Start = TClock::now();
            const TClock::time_point At =
                Start + std::chrono::microseconds(
                            int64_t((DuringTick ? Offset : LastTickMs + Offset) * 1000));
            // Made here: the first key event sets up the keyboard device, a child of the
            // application.
            auto* Key = new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
            Poster = std::thread([&, At, Key] {
                std::this_thread::sleep_until(At);
                PostedAt = TClock::now();
                QCoreApplication::postEvent(&Window, Key);
            });
            Window.IntervalTimerTick();
            Window.repaint();
            End = TClock::now();
        });
        RunFor(IntervalMs);
        Poster.join();
        while (!Catcher.got) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Tick < 4) continue; // every frame holds a picture from the fifth tick on
        LastTickMs = Ms(End - Start);
        TickMs.push_back(LastTickMs);
        (DuringTick ? TickKeyMs : IntervalKeyMs).push_back(Ms(Catcher.received - PostedAt));
    }

    const double Tick = Median(TickMs);
    const double KeyTick = Median(TickKeyMs), KeyInterval = Median(IntervalKeyMs);
    const double KeyWorst = std::max(*std::max_element(TickKeyMs.begin(), TickKeyMs.end()),
                                     *std::max_element(IntervalKeyMs.begin(), IntervalKeyMs.end()));
    std::printf("one decode of a %dx%d JPEG%s: %.1f ms (wall)\n", PictureWidth, PictureHeight,
                Large ? " for the centre frame" : "", DecodeMs);
    if (TwoMonitors && Window.MonitorCount() != 2) std::printf("NOT ON TWO MONITORS\n");
    std::printf("tick, timer to the frames painted: median %.1f ms over %zu ticks\n", Tick,
                TickMs.size());
    const double TickRatio = Tick / (DecodeMs * MonitorCount);
    std::printf("monitors: %d\n", MonitorCount);
    std::printf("tick / one decode per monitor: %.3f (want at most 0.15)%s\n", TickRatio,
                TickRatio <= 0.15 ? "" : "  TOO SLOW");
    std::printf("key during a tick, to the window: median %.1f ms; during the interval: median "
                "%.1f ms; worst %.1f ms\n",
                KeyTick, KeyInterval, KeyWorst);
    const double KeyRatio = std::max(KeyTick, KeyInterval) / FrameMs;
    std::printf("key latency / 16 ms frame (the larger median): %.2f (want at most 1.0)%s\n",
                KeyRatio, KeyRatio <= 1.0 ? "" : "  TOO SLOW");
    const double PeakMB = bench::PeakResidentMB();
    const double PictureMB = double(Width) * Height * 3 / (1024 * 1024);
    const double LimitMB = Large ? 150 : 6 * MonitorCount * PictureMB + 64;
    if (Large)
        std::printf("resident before the show: %.0f MB; five 108-MP JPEGs on 1920x1080:\n",
                    StartMB);
    std::printf("peak memory: %.0f MB (want at most %s = %.0f MB)%s\n", PeakMB,
                Large ? "150 MB" : "five shown + one ahead per monitor + 64 MB", LimitMB,
                PeakMB <= LimitMB ? "" : "  TOO MUCH");
    Window.removeEventFilter(&Catcher);
    Window.close();
    return 0;
}
