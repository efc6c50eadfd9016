// The format table: one row per format, with its reader, its file extensions (each with its
// entry in the setup dialog's Finnish filter), its English description and the name the
// documentation gives it. Everything that lists formats takes them from here: detection, the
// open dialogs' filters (PictureFilter), the fuzz targets; a test compares the README, the
// manual pages and the package descriptions with the names.
//
// Detection takes the rows in the order written: the first reader with a signature whose
// CanRead accepts the file's first 17 bytes reads it; only when none does is a reader without
// a signature (Targa) chosen, by the file's extension. Rows go in the alphabetical order of
// their first extension, which is the order files have always been tried in: a new row goes
// in its place in that order, not at the end, so that no file changes reader.
#include "PGReaders.h"

#include "readers/BMP.h"
#include "readers/HEIF.h"
#include "readers/JPG.h"
#include "readers/JXL.h"
#include "readers/PCX.h"
#include "readers/PNG.h"
#include "readers/PxM.h"
#include "readers/TGA.h"
#include "readers/TIF.h"
#include "readers/WEBP.h"

#include <memory>

namespace {

template <class TReader, class... TArguments>
std::unique_ptr<TFileFormatReader> Reader(TArguments... Arguments) {
    return std::make_unique<TReader>(Arguments...);
}

std::vector<TFileFormat> MakeTable() {
    std::vector<TFileFormat> T;
    // The "RLE " entry keeps the blank the setup dialog has always shown it with.
    T.push_back({Reader<THEIFFileFormatReader>(THEIFBrands::Avif), {{"avif", "AVIF"}},
                 "AV1 Image File Format", "AVIF"});
    T.push_back({Reader<TBMPFileFormatReader>(), {{"bmp", "BMP"}, {"dib", "DIB"}, {"rle", "RLE "}},
                 "Bitmap", "BMP"});
    T.push_back({Reader<THEIFFileFormatReader>(THEIFBrands::Heic), {{"heic", "HEIC"}},
                 "HEIF Image (HEVC)", "HEIC"});
    T.push_back({Reader<THEIFFileFormatReader>(THEIFBrands::Other), {{"heif", "HEIF"}},
                 "HEIF Image", "HEIF"});
    T.push_back({Reader<TJPGFileFormatReader>(),
                 {{"jpg", "JPG - JPEG"}, {"jpeg", "JPEG - JPEG"}, {"jif", "JIF - JPEG"}},
                 "JPEG (JFIF compliant)", "JPEG"});
    T.push_back({Reader<TJXLFileFormatReader>(), {{"jxl", "JXL - JPEG XL"}}, "JPEG XL", "JPEG XL"});
    T.push_back({Reader<TPBMFileFormatReader>(), {{"pbm", "PBM"}}, "Portable Bitmap", "PBM"});
    T.push_back({Reader<TPCXFileFormatReader>(), {{"pcx", "PCX"}}, "Paintbrush", "PCX"});
    T.push_back({Reader<TPGMFileFormatReader>(), {{"pgm", "PGM"}}, "Portable Graymap", "PGM"});
    T.push_back({Reader<TPNGFileFormatReader>(), {{"png", "PNG"}}, "Portable Network Graphics",
                 "PNG"});
    T.push_back({Reader<TPPMFileFormatReader>(), {{"ppm", "PPM"}}, "Portable Pixelmap", "PPM"});
    T.push_back({Reader<TTGAFileFormatReader>(), {{"tga", "TGA"}}, "Truevision Targa", "Targa"});
    T.push_back({Reader<TTIFFileFormatReader>(), {{"tif", "TIF"}, {"tiff", "TIFF"}},
                 "Tagged Image File Format", "TIFF"});
    T.push_back({Reader<TWEBPFileFormatReader>(), {{"webp", "WEBP"}}, "WebP", "WebP"});
    return T;
}

} // namespace

const std::vector<TFileFormat>& FileFormats() {
    // Made at the first use, from any thread, and kept for the life of the process; moving
    // the vector keeps the rows where the readers point.
    static const std::vector<TFileFormat> Table = [] {
        std::vector<TFileFormat> T = MakeTable();
        for (TFileFormat& Row : T) Row.reader->m_format = &Row;
        return T;
    }();
    return Table;
}
