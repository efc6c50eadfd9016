// A folder entry over a tree of many small pictures (by default 100,000 in 1,000 folders; the
// first argument gives another count): the time from the start of a run to its first picture
// against one decode of that picture, in list order and shuffled; the finding's total time
// against `find -type f` over the same tree; and the peak memory of a run over the tree against
// a run over a one-picture list (each in a process of its own). Cold-cache times are taken when
// the page cache can be dropped (root, writable /proc/sys/vm/drop_caches). Wall times: the
// finding and the window work on threads and wait on the disk.
#include "BenchSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"
#include "slideshow/FolderScan.h"
#include "slideshow/SaverWindow.h"

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

double MsSince(TClock::time_point Start) {
    return std::chrono::duration<double, std::milli>(TClock::now() - Start).count();
}

// A 16 x 12 24-bit BMP, its colours from Seed.
std::string SmallBmp(uint32_t Seed) {
    const int W = 16, H = 12, Row = W * 3;
    const uint32_t Size = 54 + uint32_t(Row * H);
    std::string B(Size, '\0');
    const auto Put32 = [&B](size_t At, uint32_t V) {
        for (int i = 0; i < 4; ++i) B[At + size_t(i)] = char((V >> (8 * i)) & 0xFF);
    };
    B[0] = 'B', B[1] = 'M';
    Put32(2, Size);
    Put32(10, 54);
    Put32(14, 40);
    Put32(18, W);
    Put32(22, H);
    B[26] = 1, B[28] = 24;
    Put32(34, uint32_t(Row * H));
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X) {
            const size_t P = 54 + size_t(Y * Row + X * 3);
            B[P] = char((X * 4 + Seed) & 0xFF);
            B[P + 1] = char((Y * 5 + Seed * 7) & 0xFF);
            B[P + 2] = char((Seed * 13) & 0xFF);
        }
    return B;
}

void MakeTree(const std::string& Root, int Pictures, int Folders) {
    for (int F = 0; F < Folders; ++F) {
        const std::string Folder = Root + "/vuosi" + std::to_string(2000 + F / 50) + "/kansio" +
                                   std::to_string(F);
        std::filesystem::create_directories(Folder);
        for (int P = F; P < Pictures; P += Folders) {
            std::ofstream(Folder + "/IMG_" + std::to_string(P) + ".bmp", std::ios::binary)
                << SmallBmp(uint32_t(P));
        }
    }
}

bool DropCaches() {
    ::sync();
    std::ofstream Drop("/proc/sys/vm/drop_caches");
    Drop << "3\n";
    Drop.flush();
    return bool(Drop);
}

// Start of a test run over Entries to its first picture in the centre frame, in ms; Shown is
// that picture.
double StartToFirstPicture(const std::string& Entry, bool Shuffle, std::string& Shown) {
    TTestRun Run;
    Run.settings.intervalSeconds = 3600;
    Run.settings.shuffle = Shuffle;
    Run.pictures.push_back({Entry, false});
    TShowState State;
    const TClock::time_point Start = TClock::now();
    TSaverWindow Window(Run, State);
    while (Window.CenterFrame()->FileName().empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double Ms = MsSince(Start);
    Shown = Window.CenterFrame()->FileName();
    Window.close();
    return Ms;
}

double OneDecode(const std::string& File) {
    const TClock::time_point Start = TClock::now();
    TPixelGraphic Picture;
    ReadFromFile(Picture, File);
    return MsSince(Start);
}

double FindingTotal(const std::string& Root, size_t& Count) {
    const TClock::time_point Start = TClock::now();
    TPictureSource Source({Root}, RegisteredPictureExtensions());
    while (!Source.WaitForMore(std::numeric_limits<size_t>::max(), std::chrono::seconds(60))) {
    }
    Count = Source.Count();
    return MsSince(Start);
}

double FindTotal(const std::string& Root) {
    const TClock::time_point Start = TClock::now();
    if (std::system(("find '" + Root + "' -type f > /dev/null").c_str()) != 0) return -1;
    return MsSince(Start);
}

// Peak memory of a run of this program in child mode over Entry, once every picture is found.
double ChildPeakMB(const char* Self, const std::string& Entry) {
    const std::string Out = bench::Run(std::string("'") + Self + "' --peak '" + Entry + "'");
    return std::atof(Out.c_str());
}

void UseOffscreenScreen(const QTemporaryDir& Dir) {
    std::ofstream Config((Dir.path() + "/screen.json").toStdString());
    Config << R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 800, "height": 600,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    Config.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + Dir.path() + "/screen.json").toUtf8());
    qputenv("DISPLAY", "");
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir Dir;
    UseOffscreenScreen(Dir);
    QApplication Application(argc, argv);

    // Child mode: a run over the entry until all its pictures are found; prints the peak.
    if (argc == 3 && std::string(argv[1]) == "--peak") {
        TTestRun Run;
        Run.settings.intervalSeconds = 3600;
        Run.pictures.push_back({argv[2], false});
        TShowState State;
        TSaverWindow Window(Run, State);
        while (!Window.AllPicturesFound())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        QCoreApplication::processEvents();
        std::printf("%.1f\n", bench::PeakResidentMB());
        return 0;
    }

    const int Pictures = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int Folders = std::max(1, Pictures / 100);
    bench::TScratchDir Scratch("folders");
    const std::string Root = (Scratch.path / "Kuvat").string();
    const TClock::time_point Made = TClock::now();
    MakeTree(Root, Pictures, Folders);
    std::printf("tree: %d pictures in %d folders, made in %.1f s\n", Pictures, Folders,
                MsSince(Made) / 1000);
    const std::string First = Root + "/vuosi2000/kansio0/IMG_0.bmp";

    const bool Cold = DropCaches();
    for (const bool ColdCache : {true, false}) {
        if (ColdCache && !Cold) {
            std::printf("cold cache: not measured (the page cache cannot be dropped here)\n");
            continue;
        }
        const char* Cache = ColdCache ? "cold" : "warm";
        // Every file read once: the cache holds the tree and the pictures.
        if (!ColdCache && std::system(("find '" + Root + "' -type f -print0 | xargs -0 cat > "
                                       "/dev/null").c_str()) != 0)
            return 1;
        for (const bool Shuffle : {false, true}) {
            if (ColdCache) DropCaches();
            std::string Shown;
            const double Start = StartToFirstPicture(Root, Shuffle, Shown);
            // The same picture's decode, from the cache as it was at the start.
            if (ColdCache) DropCaches();
            const double Decode = OneDecode(Shown);
            std::string Same;
            const double OneList = StartToFirstPicture(First, false, Same);
            std::printf("%s, shuffle %s: start to first picture %.1f ms; one decode of it %.1f "
                        "ms, a one-picture list %.1f ms; start - decode = %.1f ms (want at most "
                        "150)%s\n",
                        Cache, Shuffle ? "on " : "off", Start, Decode, OneList, Start - Decode,
                        Start - Decode <= 150 ? "" : "  TOO SLOW");
        }
        if (ColdCache) DropCaches();
        size_t Count = 0;
        const double Finding = FindingTotal(Root, Count);
        if (ColdCache) DropCaches();
        const double Find = FindTotal(Root);
        std::printf("%s: finding %zu pictures %.0f ms, find -type f %.0f ms: %.2fx (want at "
                    "most 1.5x)%s\n",
                    Cache, Count, Finding, Find, Finding / Find,
                    Finding / Find <= 1.5 ? "" : "  TOO SLOW");
    }

    const double TreePeak = ChildPeakMB(argv[0], Root);
    const double OnePeak = ChildPeakMB(argv[0], First);
    std::printf("peak memory: %.1f MB over the tree, %.1f MB over one picture: %.1f MB more "
                "(want at most 30)%s\n",
                TreePeak, OnePeak, TreePeak - OnePeak, TreePeak - OnePeak <= 30 ? "" : "  TOO MUCH");
    return 0;
}
