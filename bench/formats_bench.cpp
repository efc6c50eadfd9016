// Times the decoding of one picture file by our load pipeline and by the peers that read it:
// stb_image, a bare libjpeg or libpng loop for JPEG and PNG files, and a plain read() of the
// whole file as the floor; the bare loops and read() also into one buffer reused from run to
// run ("reused"), as a decoder that keeps its output memory would. Prints one line per decoder:
// NAME BEST_CPU_SECONDS. Processor time of this process, the best of several runs, since the
// machine may be shared; the decoders take turns run by run, so that a busy moment of the
// machine falls on all of them alike. bench/run-all runs it for every format and size and adds
// Pillow.
//
// With --cold SECONDS our pipeline is also timed as the saver meets it ("ours_cold"): each load
// comes after the process has slept for SECONDS, into memory it has not touched since (at most
// three such runs).
//
//   formats_bench FILE [RUNS] [--cold SECONDS]
#include "PGReaders.h"
#include "PGraphic.h"

#include <stb/stb_image.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double CpuNow() {
    timespec T;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

struct TContestant {
    const char* name;
    std::function<void()> decode;
    std::function<void()> before = {}; // untimed, before each run
    double best = 1e30;
};

// Every contestant once per run, in turn; then each one's best time.
void Race(std::vector<TContestant>& Contestants, int Runs) {
    for (int I = 0; I < Runs; ++I)
        for (TContestant& C : Contestants) {
            if (C.before) C.before();
            const double Start = CpuNow();
            C.decode();
            C.best = std::min(C.best, CpuNow() - Start);
        }
    for (const TContestant& C : Contestants) std::printf("%s %.6f\n", C.name, C.best);
    std::fflush(stdout);
}

struct TFileCloser {
    void operator()(FILE* F) const { std::fclose(F); }
};
using TFile = std::unique_ptr<FILE, TFileCloser>;

void BareJPEG(const std::string& Path, std::vector<uint8_t>& Pixels) {
    TFile F(std::fopen(Path.c_str(), "rb"));
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, F.get());
    jpeg_read_header(&Info, TRUE);
    jpeg_start_decompress(&Info);
    Pixels.resize(size_t(Info.output_width) * Info.output_components * Info.output_height);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Pixels.data() +
                       size_t(Info.output_scanline) * Info.output_width * Info.output_components;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
}

void BarePNG(const std::string& Path, std::vector<uint8_t>& Pixels) {
    TFile F(std::fopen(Path.c_str(), "rb"));
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_init_io(Png, F.get());
    png_read_info(Png, Info);
    png_set_strip_16(Png);
    png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    const size_t RowBytes = png_get_rowbytes(Png, Info);
    const png_uint_32 Height = png_get_image_height(Png, Info);
    Pixels.resize(RowBytes * Height);
    for (int Pass = png_set_interlace_handling(Png); Pass > 0; --Pass)
        for (png_uint_32 Y = 0; Y < Height; ++Y)
            png_read_row(Png, Pixels.data() + RowBytes * Y, nullptr);
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
}

void ReadFloor(const std::string& Path, std::vector<uint8_t>& Buffer) {
    const int Fd = open(Path.c_str(), O_RDONLY);
    Buffer.resize(size_t(lseek(Fd, 0, SEEK_END)));
    lseek(Fd, 0, SEEK_SET);
    size_t Done = 0;
    while (Done < Buffer.size()) {
        const ssize_t Got = read(Fd, Buffer.data() + Done, Buffer.size() - Done);
        if (Got <= 0) break;
        Done += size_t(Got);
    }
    close(Fd);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: formats_bench FILE [RUNS] [--cold SECONDS]\n");
        return 2;
    }
    const std::string Path = argv[1];
    const int Runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const int ColdSeconds = argc > 4 && std::string(argv[3]) == "--cold" ? std::atoi(argv[4]) : 0;
    const std::string Ext = ReaderExtension(Path);

    std::vector<TContestant> Contestants;
    Contestants.push_back({"ours", [&] {
                               TPixelGraphic G;
                               ReadFromFile(G, Path);
                           }});
    int W, H, N;
    if (stbi_info(Path.c_str(), &W, &H, &N))
        Contestants.push_back({"stb_image", [&] {
                                   int X, Y, C;
                                   stbi_image_free(stbi_load(Path.c_str(), &X, &Y, &C, 0));
                               }});
    // A fresh buffer each run, and one kept from run to run.
    std::deque<std::vector<uint8_t>> Kept;
    const auto Peer = [&](const char* Name, const char* Reused,
                          void (*Decode)(const std::string&, std::vector<uint8_t>&)) {
        Contestants.push_back({Name, [&Path, Decode] {
                                   std::vector<uint8_t> Fresh;
                                   Decode(Path, Fresh);
                               }});
        std::vector<uint8_t>& Mine = Kept.emplace_back();
        Decode(Path, Mine);
        Contestants.push_back({Reused, [&Path, &Mine, Decode] { Decode(Path, Mine); }});
    };
    if (Ext == "jpg") Peer("libjpeg", "libjpeg_reused", BareJPEG);
    if (Ext == "png") Peer("libpng", "libpng_reused", BarePNG);
    Peer("read", "read_reused", ReadFloor);
    Race(Contestants, Runs);
    if (ColdSeconds > 0) {
        std::vector<TContestant> Cold;
        Cold.push_back({"ours_cold",
                        [&] {
                            TPixelGraphic G;
                            ReadFromFile(G, Path);
                        },
                        [&] { std::this_thread::sleep_for(std::chrono::seconds(ColdSeconds)); }});
        Race(Cold, std::min(Runs, 3));
    }
    return 0;
}
