// Times the decoding of one picture file by our load pipeline and by the peers that read it:
// stb_image, a bare libjpeg or libpng loop for JPEG and PNG files, and a plain read() of the
// whole file as the floor. Prints one line per decoder: NAME BEST_CPU_SECONDS. Processor time
// of this process, the best of several runs, since the machine may be shared. bench/run-all
// runs it for every format and size and adds Pillow.
//
//   formats_bench FILE [RUNS]
#include "PGReaders.h"
#include "PGraphic.h"

#include <stb/stb_image.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double CpuNow() {
    timespec T;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

void Report(const char* Name, int Runs, const std::function<void()>& Decode) {
    double Best = 1e30;
    for (int I = 0; I < Runs; ++I) {
        const double Start = CpuNow();
        Decode();
        Best = std::min(Best, CpuNow() - Start);
    }
    std::printf("%s %.6f\n", Name, Best);
    std::fflush(stdout);
}

struct FileCloser {
    void operator()(FILE* F) const { std::fclose(F); }
};
using TFile = std::unique_ptr<FILE, FileCloser>;

void BareJPEG(const std::string& Path) {
    TFile F(std::fopen(Path.c_str(), "rb"));
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, F.get());
    jpeg_read_header(&Info, TRUE);
    jpeg_start_decompress(&Info);
    std::vector<uint8_t> Pixels(size_t(Info.output_width) * Info.output_components *
                                Info.output_height);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row = Pixels.data() +
                       size_t(Info.output_scanline) * Info.output_width * Info.output_components;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
}

void BarePNG(const std::string& Path) {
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
    std::vector<uint8_t> Pixels(RowBytes * Height);
    for (int Pass = png_set_interlace_handling(Png); Pass > 0; --Pass)
        for (png_uint_32 Y = 0; Y < Height; ++Y)
            png_read_row(Png, Pixels.data() + RowBytes * Y, nullptr);
    png_read_end(Png, nullptr);
    png_destroy_read_struct(&Png, &Info, nullptr);
}

void ReadFloor(const std::string& Path) {
    const int Fd = open(Path.c_str(), O_RDONLY);
    std::vector<uint8_t> Buffer(size_t(lseek(Fd, 0, SEEK_END)));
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
        std::fprintf(stderr, "usage: formats_bench FILE [RUNS]\n");
        return 2;
    }
    const std::string Path = argv[1];
    const int Runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string Ext = ReaderExtension(Path);

    Report("ours", Runs, [&] {
        TPixelGraphic G;
        G.LoadFromFile(Path);
    });
    int W, H, N;
    if (stbi_info(Path.c_str(), &W, &H, &N))
        Report("stb_image", Runs, [&] {
            int X, Y, C;
            stbi_image_free(stbi_load(Path.c_str(), &X, &Y, &C, 0));
        });
    if (Ext == "jpg") Report("libjpeg", Runs, [&] { BareJPEG(Path); });
    if (Ext == "png") Report("libpng", Runs, [&] { BarePNG(Path); });
    Report("read", Runs, [&] { ReadFloor(Path); });
    return 0;
}
