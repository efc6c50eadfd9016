// Pictures loaded for showing in a frame, against loading them whole, measured in one run:
//   - a 48-MP and a 108-MP JPEG and a 48-MP PNG shown in a 640 x 1080 centre frame: processor
//     time and peak memory of the fitted load (decoded smaller where the format allows, then
//     area-averaged) against the full load of the same file, and against Qt's QImageReader with
//     setScaledSize to the same size; each load runs in a child process of its own, so that
//     its peak resident size is its own;
//   - a 6000 x 4000 photo brought down to 640 x 426: PSNR of the area reduction and of
//     nearest-pixel sampling against an area-averaged reference computed here in doubles.
// Goals: fitted/full processor time at most 0.5, fitted/Qt at most 1.0, fitted/full peak memory
// at most 0.35 (JPEG) and 0.5 (PNG); the area reduction well above nearest sampling.

#include "ChildCost.h"
#include "PGCopy.h"
#include "PGReaders.h"
#include "PGShow.h"
#include "PGraphic.h"
#include "PhotoRows.h"

#include <QImage>
#include <QImageReader>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

constexpr int FrameWidth = 640, FrameHeight = 1080;

std::string WriteJPEG(int Width, int Height) {
    const std::string Path = bench::TempPath("tuikelo_fitted_" + std::to_string(Width) + "x" +
                                             std::to_string(Height) + ".jpg");
    if (std::filesystem::exists(Path)) return Path;
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, F);
    Info.image_width = JDIMENSION(Width);
    Info.image_height = JDIMENSION(Height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 90, TRUE);
    jpeg_start_compress(&Info, TRUE);
    std::mt19937 Random(12345);
    std::vector<uint8_t> Row;
    while (Info.next_scanline < Info.image_height) {
        bench::PhotoRow(Width, Height, int(Info.next_scanline), Random, Row);
        JSAMPROW P = Row.data();
        jpeg_write_scanlines(&Info, &P, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(F);
    return Path;
}

std::string WritePNG(int Width, int Height) {
    const std::string Path = bench::TempPath("tuikelo_fitted_" + std::to_string(Width) + "x" +
                                             std::to_string(Height) + ".png");
    if (std::filesystem::exists(Path)) return Path;
    FILE* F = std::fopen(Path.c_str(), "wb");
    if (!F) std::abort();
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_init_io(Png, F);
    png_set_compression_level(Png, 1);
    png_set_IHDR(Png, Info, png_uint_32(Width), png_uint_32(Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Png, Info);
    std::mt19937 Random(12345);
    std::vector<uint8_t> Row;
    for (int Y = 0; Y < Height; ++Y) {
        bench::PhotoRow(Width, Height, Y, Random, Row);
        png_write_row(Png, Row.data());
    }
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    std::fclose(F);
    return Path;
}


void Load(const std::string& Path, int FrameW, int FrameH) {
    TPixelGraphic G;
    TPGLoadOptions Options;
    Options.decode.warningAction = pgwaIgnore;
    if (FrameW > 0) Options.show = {true, FrameW, FrameH};
    ReadFromFile(G, Path, 0, Options);
    if (G.Empty()) std::abort();
}

void LoadQt(const std::string& Path, int Width, int Height) {
    QImageReader Reader(QString::fromStdString(Path));
    const QSize Full = Reader.size();
    const TPGFitRect R = FitPicture(Full.width(), Full.height(), Width, Height, sShrinkKAR, true);
    Reader.setScaledSize(QSize(R.width, R.height));
    const QImage Image = Reader.read();
    if (Image.isNull()) std::abort();
}

void CompareLoads(const char* Name, const std::string& Path, double MemoryGoal) {
    const int Runs = 3;
    const TCost Full = Best(Runs, [&] { Load(Path, 0, 0); });
    const TCost Fitted = Best(Runs, [&] { Load(Path, FrameWidth, FrameHeight); });
    const TCost Qt = Best(Runs, [&] { LoadQt(Path, FrameWidth, FrameHeight); });
    std::printf("%-14s full %.3f s %.0f MB   fitted %.3f s %.0f MB   Qt scaled %.3f s %.0f MB\n",
                Name, Full.seconds, Full.peakMegabytes, Fitted.seconds, Fitted.peakMegabytes,
                Qt.seconds, Qt.peakMegabytes);
    std::printf("%-14s cpu fitted/full %.2f (goal <= 0.5)   fitted/Qt %.2f (goal <= 1.0)   "
                "memory fitted/full %.2f (goal <= %.2f), Qt/full %.2f\n",
                Name, Fitted.seconds / Full.seconds, Fitted.seconds / Qt.seconds,
                Fitted.peakMegabytes / Full.peakMegabytes, MemoryGoal,
                Qt.peakMegabytes / Full.peakMegabytes);
}

// PSNR of Picture against Reference (RGB doubles, top row first).
double PSNR(const TPixelGraphic& Picture, const std::vector<double>& Reference) {
    double Squares = 0;
    for (int Y = 0; Y < Picture.Height(); ++Y)
        for (int X = 0; X < Picture.Width(); ++X) {
            const TColor C = Picture.GetPixelColor(X, Y);
            const double* R = &Reference[(size_t(Y) * Picture.Width() + X) * 3];
            const double D[3] = {GetRValue(C) - R[0], GetGValue(C) - R[1], GetBValue(C) - R[2]};
            Squares += D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
        }
    const double Mean = Squares / (3.0 * Picture.Width() * Picture.Height());
    return 10 * std::log10(255.0 * 255.0 / Mean);
}

void CompareReductions() {
    const int W = 6000, H = 4000, TW = 640, TH = 426;
    TPixelGraphic Source;
    Source.SetSize(W, H, pgbc24);
    // Fine detail that nearest sampling aliases: a zone plate over the shading.
    for (int Y = 0; Y < H; ++Y) {
        uint8_t* Row = Source.ScanLine(Y);
        for (int X = 0; X < W; ++X) {
            const double R2 = (double(X) * X + double(Y) * Y) / 4.0e5;
            const double V = 127.5 + 127.5 * std::sin(R2);
            Row[3 * X] = uint8_t(V);
            Row[3 * X + 1] = uint8_t((X * 255) / W);
            Row[3 * X + 2] = uint8_t(255 - V);
        }
    }
    // The reference: each target pixel the exact average of the source area it covers.
    std::vector<double> Reference(size_t(TW) * TH * 3, 0.0);
    const double SX = double(W) / TW, SY = double(H) / TH;
    for (int TY = 0; TY < TH; ++TY) {
        const double Y0 = TY * SY, Y1 = Y0 + SY;
        for (int TX = 0; TX < TW; ++TX) {
            const double X0 = TX * SX, X1 = X0 + SX;
            double Sum[3] = {0, 0, 0}, Area = 0;
            for (int Y = int(Y0); Y < int(std::ceil(Y1)) && Y < H; ++Y) {
                const double WY = std::min(Y1, Y + 1.0) - std::max(Y0, double(Y));
                const uint8_t* Row = Source.ScanLine(Y);
                for (int X = int(X0); X < int(std::ceil(X1)) && X < W; ++X) {
                    const double WX = std::min(X1, X + 1.0) - std::max(X0, double(X));
                    const double A = WX * WY;
                    Sum[0] += A * Row[3 * X + 2];
                    Sum[1] += A * Row[3 * X + 1];
                    Sum[2] += A * Row[3 * X];
                    Area += A;
                }
            }
            for (int C = 0; C < 3; ++C) Reference[(size_t(TY) * TW + TX) * 3 + C] = Sum[C] / Area;
        }
    }
    TPixelGraphic Nearest;
    Nearest.SetSize(TW, TH, pgbc24);
    TPGReductionOptions Fast;
    Fast.stretchMode = smFast;
    CopyPicture(Nearest, Source, Fast);
    ReducePicture(Source, TW, TH);
    std::printf("6000x4000 to 640x426: PSNR against the area-averaged reference: area reduction "
                "%.1f dB, nearest sampling %.1f dB\n",
                PSNR(Source, Reference), PSNR(Nearest, Reference));
}

} // namespace

int main() {
    CompareReductions();
    CompareLoads("JPEG 48 MP", WriteJPEG(8000, 6000), 0.35);
    CompareLoads("JPEG 108 MP", WriteJPEG(12000, 9000), 0.35);
    CompareLoads("PNG 48 MP", WritePNG(8000, 6000), 0.5);
    return 0;
}
