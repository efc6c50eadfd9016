#pragma once

// What the benchmarks share: a reporter keeping the fastest times, a scratch folder, running
// Pillow's scripts, and checking a decoded picture against stb_image's decoding.

#include "PGraphic.h"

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
#include <vector>

namespace bench {

// Keeps each benchmark's fastest processor time and fastest wall time per iteration, in
// seconds, by name, beside the usual console output. Ratios use processor time: the machine may
// be busy with other work.
class TBestTimeReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> best, bestWall;
    void ReportRuns(const std::vector<Run>& Runs) override {
        for (const Run& R : Runs)
            if (R.run_type == Run::RT_Iteration && R.iterations > 0) {
                const auto Keep = [&](std::map<std::string, double>& M, double Seconds) {
                    double& B = M[R.run_name.function_name];
                    if (B == 0 || Seconds < B) B = Seconds;
                };
                Keep(best, R.cpu_accumulated_time / double(R.iterations));
                Keep(bestWall, R.real_accumulated_time / double(R.iterations));
            }
        ConsoleReporter::ReportRuns(Runs);
    }
};

// A folder of its own under the temporary directory, removed with everything in it.
class TScratchDir {
public:
    explicit TScratchDir(const std::string& Name)
        : path(std::filesystem::temp_directory_path() /
               ("tuikelo-" + Name + "-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path);
    }
    ~TScratchDir() { std::filesystem::remove_all(path); }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    const std::filesystem::path path;
};

// The Python that has Pillow.
inline std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// What Command prints.
inline std::string Run(const std::string& Command) {
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
    std::string Out;
    char Buffer[256];
    while (Pipe && fgets(Buffer, sizeof Buffer, Pipe.get())) Out += Buffer;
    return Out;
}

// A 24-bit picture equals stb_image's decoding of the file at Reference.
inline bool SameAsStb(const TPixelGraphic& G, const std::string& Reference) {
    int W, H, N;
    std::unique_ptr<uint8_t, void (*)(void*)> Ref(stbi_load(Reference.c_str(), &W, &H, &N, 3),
                                                  stbi_image_free);
    if (!Ref || G.Width() != W || G.Height() != H) return false;
    for (int Y = 0; Y < H; ++Y) {
        const uint8_t* Row = G.ScanLine(Y);
        const uint8_t* R = Ref.get() + size_t(Y) * size_t(W) * 3;
        for (int X = 0; X < W; ++X)
            if (Row[3 * X] != R[3 * X + 2] || Row[3 * X + 1] != R[3 * X + 1] ||
                Row[3 * X + 2] != R[3 * X])
                return false;
    }
    return true;
}

// The most memory this process has had resident, in MB: the high-water mark of its own
// address space. getrusage's ru_maxrss would carry the parent's mark across the exec (a
// benchmark started from run-all reported the Python process's pictures as its own peak).
inline double PeakResidentMB() {
    std::unique_ptr<FILE, int (*)(FILE*)> Status(std::fopen("/proc/self/status", "r"), fclose);
    char Line[256];
    while (Status && std::fgets(Line, sizeof Line, Status.get()))
        if (std::strncmp(Line, "VmHWM:", 6) == 0) return std::atof(Line + 6) / 1024.0;
    return 0;
}

// Five different photographs of Width x Height, made by ImageMagick as JPEG files in Dir;
// false when convert fails.
inline bool MakePhotographs(const std::string& Dir, int Width, int Height,
                            std::vector<std::string>& Files) {
    const char* Looks[] = {"gradient:'#203040'-'#f0c080'", "gradient:'#802010'-'#10a0f0'",
                           "radial-gradient:'#ffffff'-'#004000'", "gradient:'#000000'-'#ff00ff'",
                           "radial-gradient:'#f0f000'-'#101060'"};
    for (int i = 0; i < 5; ++i) {
        const std::string File = Dir + "/photo" + std::to_string(i) + ".jpg";
        const std::string Command = "convert -size " + std::to_string(Width) + "x" +
                                    std::to_string(Height) + " " + Looks[i] +
                                    " -attenuate 0.4 +noise Gaussian -quality 90 " + File;
        if (std::system(Command.c_str()) != 0) return false;
        Files.push_back(File);
    }
    return true;
}

} // namespace bench
