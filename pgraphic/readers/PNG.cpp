// PNG reader over libpng (1.6) and zlib.
// Reads: every colour type and bit depth, interlaced or not: grey 1, 2, 4 bits (1-bit and 4-bit
// pictures with grey palettes; 2-bit rows widened to 4 bits), grey 8 and 16 and grey+alpha
// (8-bit, grey palette), palette 1, 2, 4, 8 bits (the file's palette, indices as stored), RGB and
// RGBA at 8 and 16 bits (24-bit pictures). 16-bit samples keep their high byte; transparency is
// composited onto the file's bKGD colour or the picture's background colour.
// For a load that shows the picture: the eXIf chunk before the pixel data (its orientation) and
// the iCCP profile, inflated by libpng; non-interlaced rows are brought down to the shown size
// as they are read.
// Refuses: whatever libpng itself refuses, with libpng's own message.

#include "readers/PNG.h"

#include "PGByteReader.h"
#include "PGExceptions.h"
#include "PGLang.h"
#include "PGRowReduction.h"
#include "PGRows.h"
#include "PGWarning.h"
#include "PGraphic.h"
#include "readers/LibraryGuard.h"
#include "readers/ReaderProgress.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>

#include <png.h>
#include <zlib.h>

namespace {

constexpr size_t InputBufferSize = 65536;

[[noreturn]] void RaisePNG(const std::string& Text) {
    throw EPGPNGFileFormatReaderWriter("PNG: " + Text);
}

// One call's libpng state, destroyed on every way out. libpng's error handler must not return:
// ours jumps back into the Guard frame that made the failing call, and the exception is raised
// there, on our side of libpng's frames.
class TPNGContext : private TLibraryGuard {
public:
    // Warnings go to Load (GetInfo's raises them). KeepExif: the eXIf chunk is stored, for a
    // load that shows the picture.
    TPNGContext(TStream& Stream, TPGDecodeContext& Load, const TPGLimits& Limits,
                bool KeepExif = false)
        : m_in(Stream, InputBufferSize), m_load(Load) {
        // Our headers' version string: libpng refuses to start for any other major.minor.
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, Error, Warning);
        if (png == nullptr) RaisePNG(PGLangStr(pgtFailed, "png_create_read_struct"));
        info = png_create_info_struct(png);
        if (info == nullptr) {
            png_destroy_read_struct(&png, nullptr, nullptr);
            RaisePNG(PGLangStr(pgtFailed, "png_create_info_struct"));
        }
        png_set_read_fn(png, this, ReadData);
        // Memory for ancillary chunks is bounded: no chunk larger than the limit is taken, and
        // the chunks the reader never uses (texts, suggested palettes, Exif, calibrations and
        // physical scales) are passed over
        // as they are read, neither stored nor inflated, whatever length they declare.
        png_set_chunk_malloc_max(png, Limits.pngChunkMax);
        static constexpr png_byte Unused[] = "tEXt\0zTXt\0iTXt\0sPLT\0pCAL\0sCAL\0eXIf";
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, Unused, KeepExif ? 6 : 7);
        // A kept eXIf is taken as an unknown chunk: libpng's own eXIf handler allocates the
        // length the chunk declares before reading it, the unknown-chunk path only up to the
        // limit above.
        static constexpr png_byte Exif[] = "eXIf";
        if (KeepExif) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, Exif, 1);
    }
    ~TPNGContext() { png_destroy_read_struct(&png, &info, nullptr); }
    TPNGContext(const TPNGContext&) = delete;
    TPNGContext& operator=(const TPNGContext&) = delete;

    // Runs F, which calls into libpng; an error or a stopping warning inside it ends up here as
    // the exception it stands for.
    template <class F> void Guard(F&& Call) {
        TLibraryGuard::Guard(png_jmpbuf(png), std::forward<F>(Call));
    }

    png_structp png = nullptr;
    png_infop info = nullptr;

private:
    static TPNGContext& Of(png_structp Png) {
        return *static_cast<TPNGContext*>(png_get_error_ptr(Png));
    }

    static void Error(png_structp Png, png_const_charp Message) {
        TPNGContext& C = Of(Png);
        C.Capture([&] { RaisePNG(Message); });
        png_longjmp(Png, 1);
    }

    static void Warning(png_structp Png, png_const_charp Message) {
        TPNGContext& C = Of(Png);
        bool GoOn = C.Capture(
            [&] { PGReadWarning<EPGPNGFileFormatReaderWriter>(C.m_load, "PNG", Message); });
        if (!GoOn) png_longjmp(Png, 1);
    }

    static void ReadData(png_structp Png, png_bytep Data, size_t Length) {
        TPNGContext& C = *static_cast<TPNGContext*>(png_get_io_ptr(Png));
        size_t Got = 0;
        if (!C.Capture([&] { Got = C.m_in.ReadSome(Data, Length); })) png_longjmp(Png, 1);
        if (Got != Length) png_error(Png, "Read Error");
    }

    // libpng asks for a few bytes at a time (chunk headers, checksums); the reader reads ahead
    // and, when the context goes, puts the stream back just behind the bytes libpng took.
    TPGByteReader m_in;
    TPGDecodeContext& m_load;
};

// The linked libpng must share our headers' major and minor version, the linked zlib their
// major version.
bool LibrariesMatch() {
    return png_access_version_number() / 100 == PNG_LIBPNG_VER / 100 &&
           zlibVersion()[0] == ZLIB_VERSION[0];
}

TColor ColorOf(const png_color& C) {
    return C.red | (C.green << 8) | (C.blue << 16);
}

} // namespace

bool TPNGFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    static constexpr uint8_t Signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return std::equal(Signature, Signature + 8, Header);
}

void TPNGFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) RaisePNG(PGLangStr(pgtInvalid, "Index"));
    if (!LibrariesMatch()) RaisePNG("Invalid library version");
    Graphic.SetGamma(Context.settings.defaultGamma);

    TPNGContext C(Context.stream, Context, Context.limits, Context.metadata != nullptr);
    png_structp Png = C.png;
    png_infop Info = C.info;
    C.Guard([&] { png_read_info(Png, Info); });
    if (TPGPictureMetadata* Metadata = Context.metadata) {
        png_unknown_chunkp Chunks = nullptr;
        const int ChunkCount = png_get_unknown_chunks(Png, Info, &Chunks);
        for (int i = 0; i < ChunkCount && Chunks; ++i) {
            const png_unknown_chunk& Chunk = Chunks[i];
            if (std::memcmp(Chunk.name, "eXIf", 4) != 0 || !Chunk.data) continue;
            Metadata->exif.assign(Chunk.data, Chunk.data + Chunk.size);
            break;
        }
        png_charp Name = nullptr;
        int Compression = 0;
        png_bytep Profile = nullptr;
        png_uint_32 ProfileLength = 0;
        if (png_get_iCCP(Png, Info, &Name, &Compression, &Profile, &ProfileLength) && Profile)
            Metadata->iccProfile.assign(Profile, Profile + ProfileLength);
        Metadata->fullWidth = static_cast<int32_t>(png_get_image_width(Png, Info));
        Metadata->fullHeight = static_cast<int32_t>(png_get_image_height(Png, Info));
    }

    const png_uint_32 Width = png_get_image_width(Png, Info);
    const png_uint_32 Height = png_get_image_height(Png, Info);
    const int Depth = png_get_bit_depth(Png, Info);
    const int ColorType = png_get_color_type(Png, Info);

    TPGBitCount BitCount = pgbc24;
    bool Widen = false;
    if (png_get_channels(Png, Info) < 3) {
        switch (Depth) {
        case 1:
            BitCount = pgbc1;
            break;
        case 2:
            BitCount = pgbc4;
            Widen = true;
            break;
        case 4:
            BitCount = pgbc4;
            break;
        default:
            BitCount = pgbc8;
            break;
        }
        if ((ColorType & PNG_COLOR_MASK_PALETTE) == 0) {
            switch (Depth) {
            case 1:
                Graphic.SetPaletteIdent(pBlackWhite);
                break;
            case 2:
                Graphic.SetPaletteIdent(pGray4);
                break;
            case 4:
                Graphic.SetPaletteIdent(pGray16);
                break;
            default:
                Graphic.SetPaletteIdent(pGray256);
                break;
            }
        } else {
            // Copied before any transformation: tRNS must not touch the stored colours.
            png_colorp Palette = nullptr;
            int Count = 0;
            png_get_PLTE(Png, Info, &Palette, &Count);
            Graphic.SetPaletteCount(Count);
            for (int I = 0; I < Count; ++I) Graphic.SetPaletteEntry(I, ColorOf(Palette[I]));
        }
    }

    if (png_get_valid(Png, Info, PNG_INFO_tRNS) || (ColorType & PNG_COLOR_MASK_ALPHA)) {
        png_color_16p FileBackground = nullptr;
        if (png_get_bKGD(Png, Info, &FileBackground) && Context.settings.useFileBackground) {
            TColor Back;
            if (ColorType == PNG_COLOR_TYPE_PALETTE) {
                png_colorp Palette = nullptr;
                int Count = 0;
                png_get_PLTE(Png, Info, &Palette, &Count);
                Back = FileBackground->index < Count ? ColorOf(Palette[FileBackground->index]) : 0;
            } else if (ColorType & PNG_COLOR_MASK_COLOR) {
                const int Shift = Depth == 16 ? 8 : 0;
                Back = (FileBackground->red >> Shift) | ((FileBackground->green >> Shift) << 8) |
                       ((FileBackground->blue >> Shift) << 16);
            } else {
                const unsigned Grey = Depth == 16
                                          ? FileBackground->gray >> 8
                                          : FileBackground->gray * 255u / ((1u << Depth) - 1);
                Back = Grey | (Grey << 8) | (Grey << 16);
            }
            // libpng composites 16-bit files after reducing them to 8 bits, and then takes the
            // background's high and low bytes added up; handed over as its high byte only, the
            // background comes out as the colour BackGroundColor gets.
            png_color_16 File = *FileBackground;
            if (Depth == 16) {
                for (png_uint_16* V : {&File.red, &File.green, &File.blue, &File.gray})
                    *V &= 0xFF00;
            }
            C.Guard([&] { png_set_background(Png, &File, PNG_BACKGROUND_GAMMA_FILE, 0, 1.0); });
            Graphic.SetBackGroundColor(Back);
        } else {
            const TColor Back = Graphic.BackGroundColor();
            png_color_16 Screen{};
            unsigned R = Back & 0xFF, G = (Back >> 8) & 0xFF, B = (Back >> 16) & 0xFF;
            unsigned Grey = (R + G + B) / 3;
            if (Depth == 16) {
                R *= 256, G *= 256, B *= 256, Grey *= 256;
            } else if (Depth < 8) {
                Grey = (Grey * ((1u << Depth) - 1) + 127) / 255;
            }
            Screen.red = static_cast<png_uint_16>(R);
            Screen.green = static_cast<png_uint_16>(G);
            Screen.blue = static_cast<png_uint_16>(B);
            Screen.gray = static_cast<png_uint_16>(Grey);
            C.Guard([&] { png_set_background(Png, &Screen, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0); });
        }
    }

    Graphic.SetGamma(Context.settings.defaultGamma);
    double FileGamma = 0;
    if (png_get_gAMA(Png, Info, &FileGamma) && FileGamma > 0) Graphic.SetGamma(1 / FileGamma);

    int Passes = 1;
    C.Guard([&] {
        if (Depth == 16) png_set_strip_16(Png);
        if (ColorType == PNG_COLOR_TYPE_RGB || ColorType == PNG_COLOR_TYPE_RGB_ALPHA)
            png_set_bgr(Png);
        Passes = png_set_interlace_handling(Png);
        png_read_update_info(Png, Info);
    });

    // Rows of one pass are brought down as they come for a picture shown smaller; interlaced
    // passes need the whole picture.
    if (Passes == 1) {
        TRowReduction Reduction(Context, Graphic, static_cast<int32_t>(Width),
                                static_cast<int32_t>(Height), BitCount, true);
        if (Reduction.Active()) {
            if (png_get_rowbytes(Png, Info) > Reduction.RowBytes())
                RaisePNG(PGLangStr(pgtNotSupportedSubformat));
            bool Abort = false;
            {
                TReaderProgress Progress(Context);
                const int H = static_cast<int>(Height), W = static_cast<int>(Width);
                for (int Y = 0; Y < H && !Abort; ++Y) {
                    png_bytep Row = Reduction.Row();
                    C.Guard([&] { png_read_rows(Png, &Row, nullptr, 1); });
                    // Right to left, so each 4-bit pixel lands on packed pixels already read.
                    if (Widen)
                        for (int X = W - 1; X >= 0; --X) {
                            const uint8_t Pixel = (Row[X / 4] >> (6 - 2 * (X % 4))) & 3;
                            uint8_t& Pair = Row[X / 2];
                            Pair = X % 2 ? uint8_t((Pair & 0xF0) | Pixel)
                                         : uint8_t((Pair & 0x0F) | Pixel << 4);
                        }
                    Reduction.Put(Y);
                    Abort = Progress.Aborted(Y, H);
                }
            }
            if (!Abort) C.Guard([&] { png_read_end(Png, nullptr); });
            Reduction.Finish();
            return;
        }
    }

    // Rows read in one pass and kept as libpng writes them are whole rows of its width; those
    // it never reaches, and the rest of each row, are cleared. Interlaced passes and widened
    // pixels build on what the rows held before, and get zeroed rows.
    TUnwrittenCleared Clearing(Graphic);
    if (Passes == 1 && !Widen)
        Clearing.Start(Graphic.SetSizeForOverwrite(static_cast<int>(Width),
                                                   static_cast<int>(Height), BitCount),
                       true, png_get_rowbytes(Png, Info));
    else
        Graphic.SetSize(static_cast<int>(Width), static_cast<int>(Height), BitCount);
    // libpng writes whole rows of its own width into ours.
    if (png_get_rowbytes(Png, Info) > static_cast<size_t>(Graphic.BytesPerRow()))
        RaisePNG(PGLangStr(pgtNotSupportedSubformat));

    bool Abort = false;
    {
        TReaderProgress Progress(Context);
        const int H = Graphic.Height(), W = Graphic.Width();
        if (H > 0 && W > 0) {
            for (int Pass = 0; Pass < Passes && !Abort; ++Pass) {
                for (int Y = 0; Y < H && !Abort; ++Y) {
                    png_bytep Row = Graphic.ScanLine(Y);
                    C.Guard([&] { png_read_rows(Png, &Row, nullptr, 1); });
                    Clearing.Rows(Y + 1);
                    Abort = Progress.Aborted(Pass * H + Y, H * Passes);
                }
            }
            if (Widen && !Abort) {
                for (int Y = 0; Y < H; ++Y) {
                    const uint8_t* Packed = Graphic.ScanLine(Y);
                    // Right to left, so each 4-bit pixel lands on packed pixels already read.
                    for (int X = W - 1; X >= 0; --X)
                        Graphic.SetPixel(X, Y, (Packed[X / 4] >> (6 - 2 * (X % 4))) & 3);
                }
            }
        }
    }

    // An aborted load keeps what it has read and ends quietly.
    if (!Abort) C.Guard([&] { png_read_end(Png, nullptr); });
}

void TPNGFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) RaisePNG(PGLangStr(pgtInvalidValueFor, "Index"));

    TPGDecodeContext Describing = InfoContextFor(Stream);
    TPNGContext C(Stream, Describing, TPGLimits{});
    png_structp Png = C.png;
    png_infop Info = C.info;
    C.Guard([&] { png_read_info(Png, Info); });

    I.width = static_cast<int>(png_get_image_width(Png, Info));
    I.height = static_cast<int>(png_get_image_height(Png, Info));
    const int ColorType = png_get_color_type(Png, Info);
    I.variant = "GrayScale";
    if (ColorType & PNG_COLOR_MASK_PALETTE)
        I.variant = "palette";
    else if (ColorType & PNG_COLOR_MASK_COLOR)
        I.variant = "RGB";
    if (ColorType & PNG_COLOR_MASK_ALPHA) I.variant += ", alpha";
    if (png_get_interlace_type(Png, Info) == PNG_INTERLACE_ADAM7) I.variant += ", interlaced";

    static constexpr struct {
        png_uint_32 flag;
        const char* name;
    } Chunks[] = {{PNG_INFO_gAMA, "gama"}, {PNG_INFO_sBIT, "sbit"}, {PNG_INFO_cHRM, "chrm"},
                  {PNG_INFO_PLTE, "plte"}, {PNG_INFO_tRNS, "trns"}, {PNG_INFO_bKGD, "bkgd"},
                  {PNG_INFO_hIST, "hist"}, {PNG_INFO_pHYs, "phys"}, {PNG_INFO_oFFs, "offs"},
                  {PNG_INFO_tIME, "time"}};
    for (const auto& Chunk : Chunks) {
        if (!png_get_valid(Png, Info, Chunk.flag)) continue;
        I.detail += I.detail.empty() ? "(" : ", ";
        I.detail += Chunk.name;
    }
    if (!I.detail.empty()) I.detail += ")";

    I.bitCount = png_get_channels(Png, Info) * png_get_bit_depth(Png, Info);
    switch (I.bitCount) {
    case 1:
        I.colors = "2";
        break;
    case 2:
        I.colors = "4";
        break;
    case 4:
        I.colors = "16";
        break;
    case 8:
        I.colors = "256";
        break;
    case 16:
        I.colors = "64K?";
        break;
    case 24:
        I.colors = "16.7M";
        break;
    case 32:
        I.colors = "16.7M?";
        break;
    default:
        I.colors = "?";
        break;
    }
}
