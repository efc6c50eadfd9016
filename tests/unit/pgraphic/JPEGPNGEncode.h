/*
 * Encodes small pictures to JPEG and PNG in memory from a description struct, and decodes JPEG
 * again for comparison. A test fills in only the fields it cares about; the encoder applies them
 * on top of the library's defaults and returns the finished file as a byte vector. The decoder
 * hands back libjpeg's own pixels, which serve as the reference for a reader under test. Errors
 * inside either library end the test process instead of being reported. The functions share no
 * state, so each call stands alone.
 */
#pragma once

// Test pictures written by libjpeg and libpng themselves, in memory.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace testpic {

// Rows top first, interleaved samples; an empty Pixels gets a smooth deterministic pattern.
struct TTestJpeg {
    int width = 16, height = 16;
    J_COLOR_SPACE input = JCS_RGB;    // JCS_GRAYSCALE, JCS_RGB, JCS_CMYK
    J_COLOR_SPACE file = JCS_UNKNOWN; // the file's colour space when not libjpeg's default
    int quality = 90;
    bool progressive = false;
    std::optional<bool> jfif{}, adobe{}; // markers when not libjpeg's default
    // Rows of blocks between restart markers; 0 writes none.
    int restartRows = 0;
    // When given, it must hold width * height * Components(input) bytes, since the encoder takes
    // rows from it without checking its size.
    std::vector<uint8_t> pixels{};
};

// Samples per pixel of the input: every space other than grey and CMYK counts as three.
inline int Components(J_COLOR_SPACE Space) {
    return Space == JCS_GRAYSCALE ? 1 : Space == JCS_CMYK ? 4 : 3;
}

// Each component rises across the row at its own slope and down the columns at a smaller one, so
// swapped components or rows show up. With Width 16, pixel X = 8 of row 0 gives 8 * 3 * 255 / 48 =
// 127 for component 0 and 170 for component 1. Sums above 255 wrap: X = 15 gives 318 for component
// 1, stored as 62.
inline std::vector<uint8_t> Pattern(int Width, int Height, int Components) {
    std::vector<uint8_t> P(static_cast<size_t>(Width) * Height * Components);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            for (int C = 0; C < Components; ++C)
                P[(static_cast<size_t>(Y) * Width + X) * Components + C] = static_cast<uint8_t>(
                    (X * (C + 3) * 255 / (3 * Width) + Y * 255 / Height / (C + 1)) & 0xFF);
    return P;
}

inline std::vector<uint8_t> EncodeJPEG(const TTestJpeg& S) {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err); // the default handler ends the test process on errors
    jpeg_create_compress(&Info);
    unsigned char* Out = nullptr;
    unsigned long OutSize = 0;
    // libjpeg allocates the buffer itself and sets Out and OutSize to their final values when
    // compression finishes.
    jpeg_mem_dest(&Info, &Out, &OutSize);
    Info.image_width = static_cast<JDIMENSION>(S.width);
    Info.image_height = static_cast<JDIMENSION>(S.height);
    Info.input_components = Components(S.input);
    Info.in_color_space = S.input;
    // Needs the input colour space set above and resets the other parameters, so every choice of
    // the caller has to come after it.
    jpeg_set_defaults(&Info);
    // This also resets which markers are written and the component layout. The progressive script
    // and the marker overrides below depend on that, so they follow it.
    if (S.file != JCS_UNKNOWN) jpeg_set_colorspace(&Info, S.file);
    jpeg_set_quality(&Info, S.quality, TRUE);
    if (S.progressive) jpeg_simple_progression(&Info);
    if (S.jfif) Info.write_JFIF_header = *S.jfif;
    if (S.adobe) Info.write_Adobe_marker = *S.adobe;
    Info.restart_in_rows = S.restartRows;
    const std::vector<uint8_t> Pixels =
        S.pixels.empty() ? Pattern(S.width, S.height, Info.input_components) : S.pixels;
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        // The cast only satisfies libjpeg's non-const row type; the samples are read, not changed.
        JSAMPROW Row = const_cast<JSAMPROW>(Pixels.data()) +
                       static_cast<size_t>(Info.next_scanline) * S.width * Info.input_components;
        jpeg_write_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // The bytes are copied out before the buffer, which came from malloc, is released.
    std::vector<uint8_t> File(Out, Out + OutSize);
    std::free(Out);
    return File;
}

// A reference decode by libjpeg in its default output colour space, rows top first.
struct TDecoded {
    int width = 0, height = 0, components = 0;
    std::vector<uint8_t> pixels;
};

inline TDecoded DecodeJPEG(const std::vector<uint8_t>& File, J_DCT_METHOD Method = JDCT_ISLOW) {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, File.data(), File.size());
    jpeg_read_header(&Info, TRUE);
    // Reading the header sets the default transform, and starting the decompression fixes it, so
    // the choice has to fall between the two.
    Info.dct_method = Method;
    jpeg_start_decompress(&Info);
    // The output size and component count are settled only once decompression has started.
    TDecoded D{static_cast<int>(Info.output_width),
               static_cast<int>(Info.output_height),
               Info.output_components,
               {}};
    D.pixels.resize(static_cast<size_t>(D.width) * D.height * D.components);
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Row =
            D.pixels.data() + static_cast<size_t>(Info.output_scanline) * D.width * D.components;
        jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return D;
}

// Rows top first, packed as the PNG file stores them (16-bit samples big-endian).
struct TTestPng {
    int width = 8, height = 8, bitDepth = 8, colorType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    // One entry for each of the height rows, each long enough for width pixels at the chosen
    // depth; the encoder checks neither.
    std::vector<std::vector<uint8_t>> rows{};
    std::vector<png_color> palette{};
    std::vector<uint8_t> paletteAlpha{};      // tRNS of a palette file
    std::optional<png_color_16> transColor{}; // tRNS of a grey or RGB file
    std::optional<png_color_16> background{}; // bKGD
    std::optional<double> gamma{};            // gAMA
    bool offset = false;                      // oFFs
    bool physical = false;                    // pHYs
    bool time = false;                        // tIME
};

inline std::vector<uint8_t> EncodePNG(const TTestPng& S) {
    std::vector<uint8_t> Out;
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // libpng jumps back here on an error, and the process ends rather than returning half a file.
    if (setjmp(png_jmpbuf(Png))) std::abort();
    png_set_write_fn(
        Png, &Out,
        [](png_structp P, png_bytep Data, size_t Length) {
            // Appends each piece libpng writes to the output vector, which was handed over as its
            // I/O pointer.
            auto* V = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(P));
            V->insert(V->end(), Data, Data + Length);
        },
        nullptr);
    png_set_IHDR(Png, Info, static_cast<png_uint_32>(S.width), static_cast<png_uint_32>(S.height),
                 S.bitDepth, S.colorType, S.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!S.palette.empty())
        png_set_PLTE(Png, Info, S.palette.data(), static_cast<int>(S.palette.size()));
    if (!S.paletteAlpha.empty())
        png_set_tRNS(Png, Info, S.paletteAlpha.data(), static_cast<int>(S.paletteAlpha.size()),
                     nullptr);
    if (S.transColor) {
        png_color_16 T = *S.transColor;
        png_set_tRNS(Png, Info, nullptr, 0, &T);
    }
    if (S.background) {
        png_color_16 B = *S.background;
        png_set_bKGD(Png, Info, &B);
    }
    if (S.gamma) png_set_gAMA(Png, Info, *S.gamma);
    if (S.offset) png_set_oFFs(Png, Info, 3, 4, PNG_OFFSET_PIXEL);
    // 2835 pixels to the metre are about 72 to the inch (2835 * 0.0254).
    if (S.physical) png_set_pHYs(Png, Info, 2835, 2835, PNG_RESOLUTION_METER);
    if (S.time) {
        png_time T{2001, 2, 3, 4, 5, 6};
        png_set_tIME(Png, Info, &T);
    }
    png_write_info(Png, Info);
    // Gives 7 passes for an Adam7 file and 1 otherwise. All rows are handed over in each pass, and
    // libpng picks the pixels that belong to it.
    const int Passes = png_set_interlace_handling(Png);
    for (int Pass = 0; Pass < Passes; ++Pass)
        for (const auto& Row : S.rows) png_write_row(Png, Row.data());
    png_write_end(Png, nullptr);
    png_destroy_write_struct(&Png, &Info);
    return Out;
}

} // namespace testpic
