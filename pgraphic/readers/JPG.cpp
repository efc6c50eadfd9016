// JPEG reader over libjpeg (the 6b interface of libjpeg-turbo).
// Reads: baseline and progressive files, JFIF, Adobe or without either marker; greyscale files
// (8-bit pictures with the 256-level grey palette); YCbCr and RGB files (24-bit pictures);
// three-component files of unknown colour space (24-bit, components stored as found).
// For a load that shows the picture: the first APP1 "Exif" block (its orientation) and the ICC
// profile of the APP2 "ICC_PROFILE" chunks joined in their sequence order (a profile with a
// chunk missing or repeated is dropped); decoded at 1/2, 1/4 or 1/8 of the size when that is
// still at least the size DecodeSizeFor asks for, and each decoded row brought down to the shown
// size as it comes (TAreaReduction), so that the picture is held at the shown size only.
// Refuses: CMYK and YCCK files and any other component count ("Not supported subformat"), and
// whatever libjpeg itself refuses, with libjpeg's own message.

#include "readers/JPG.h"

#include "PGExceptions.h"
#include "PGLang.h"
#include "PGRowReduction.h"
#include "PGRows.h"
#include "PGShow.h"
#include "PGWarning.h"
#include "PGraphic.h"
#include "readers/LibraryGuard.h"
#include "readers/ReaderProgress.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs size_t and FILE declared first
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#ifndef JCS_EXTENSIONS
#error "the JPEG reader needs libjpeg-turbo's extended colour spaces"
#endif
static_assert(JPEG_LIB_VERSION >= 61 && JPEG_LIB_VERSION < 70,
              "the JPEG reader is written for the libjpeg 6 interface");

namespace {

// libjpeg-turbo's Huffman decoder takes its fast path only while the buffer still holds 512
// bytes for each block of the MCU (up to 10 blocks); a 4096-byte buffer leaves it on the slow
// path for most of each fill.
constexpr size_t InputBufferSize = 65536;

[[noreturn]] void RaiseJPG(const std::string& Text) {
    throw EPGJPGFileFormatReaderWriter("JPG: " + Text);
}

// One call's libjpeg state, destroyed on every way out. libjpeg reports a fatal error by calling
// error_exit, which must not return: ours jumps back into the Guard frame that made the failing
// call, and the exception is raised there, on our side of libjpeg's frames.
class TJPEGContext : public TLibraryGuard {
public:
    // Warnings go to Load (GetInfo's raises them).
    explicit TJPEGContext(TPGDecodeContext& Load) : m_load(Load) {
        jpeg_std_error(&m_err);
        m_err.error_exit = ErrorExit;
        m_err.output_message = OutputMessage;
        info.err = &m_err;
        info.client_data = this;
    }
    ~TJPEGContext() { jpeg_destroy_decompress(&info); } // safe on a zeroed object, too
    TJPEGContext(const TJPEGContext&) = delete;
    TJPEGContext& operator=(const TJPEGContext&) = delete;

    // Runs F, which calls into libjpeg; a fatal error or a stopping warning inside it ends up
    // here as the exception it stands for.
    template <class F> void Guard(F&& Call) { TLibraryGuard::Guard(m_jump, std::forward<F>(Call)); }

    // Jumps back to the active Guard, which raises the exception kept by Capture.
    [[noreturn]] void Fail() { longjmp(m_jump, 1); }

    jpeg_decompress_struct info{};

private:
    static TJPEGContext& Of(j_common_ptr CInfo) {
        return *static_cast<TJPEGContext*>(CInfo->client_data);
    }

    static std::string Formatted(j_common_ptr CInfo) {
        char Buffer[JMSG_LENGTH_MAX];
        CInfo->err->format_message(CInfo, Buffer);
        return Buffer;
    }

    static void ErrorExit(j_common_ptr CInfo) {
        TJPEGContext& C = Of(CInfo);
        C.Capture([&] { RaiseJPG(Formatted(CInfo)); });
        C.Fail();
    }

    // libjpeg's emit_message calls this for the first warning of the object only.
    static void OutputMessage(j_common_ptr CInfo) {
        TJPEGContext& C = Of(CInfo);
        bool GoOn = C.Capture([&] {
            PGReadWarning<EPGJPGFileFormatReaderWriter>(C.m_load, "JPG", Formatted(CInfo));
        });
        if (!GoOn) C.Fail();
    }

    TPGDecodeContext& m_load;
    jpeg_error_mgr m_err{};
    std::jmp_buf m_jump{};
};

// libjpeg's source manager reading from our stream through a 64 KB buffer. Manager and
// buffer come from the decompression object's permanent pool and go away with it.
struct TJpegStreamSource {
    jpeg_source_mgr pub;
    TStream* stream;
    JOCTET* buffer;
    boolean startOfFile;

    static void InitSource(j_decompress_ptr CInfo) { Of(CInfo).startOfFile = TRUE; }

    static boolean FillInputBuffer(j_decompress_ptr CInfo) {
        TJpegStreamSource& Src = Of(CInfo);
        TJPEGContext& C = *static_cast<TJPEGContext*>(CInfo->client_data);
        int64_t Got = 0;
        if (!C.Capture([&] { Got = Src.stream->Read(Src.buffer, InputBufferSize); })) C.Fail();
        if (Got <= 0) {
            if (Src.startOfFile) ERREXIT(CInfo, JERR_INPUT_EMPTY);
            WARNMS(CInfo, JWRN_JPEG_EOF);
            // An end-of-image marker lets the decoder finish with what it has.
            Src.buffer[0] = 0xFF;
            Src.buffer[1] = JPEG_EOI;
            Got = 2;
        }
        Src.pub.next_input_byte = Src.buffer;
        Src.pub.bytes_in_buffer = static_cast<size_t>(Got);
        Src.startOfFile = FALSE;
        return TRUE;
    }

    static void SkipInputData(j_decompress_ptr CInfo, long Count) {
        if (Count <= 0) return;
        jpeg_source_mgr& Pub = Of(CInfo).pub;
        while (Count > static_cast<long>(Pub.bytes_in_buffer)) {
            Count -= static_cast<long>(Pub.bytes_in_buffer);
            FillInputBuffer(CInfo);
        }
        Pub.next_input_byte += Count;
        Pub.bytes_in_buffer -= static_cast<size_t>(Count);
    }

    static void TermSource(j_decompress_ptr) {}

    static TJpegStreamSource& Of(j_decompress_ptr CInfo) {
        return *reinterpret_cast<TJpegStreamSource*>(CInfo->src);
    }

    // Runs inside a Guard: the pool allocation can fail with libjpeg's own error.
    static void Attach(j_decompress_ptr CInfo, TStream& Stream) {
        if (CInfo->src == nullptr) {
            auto* Src = static_cast<TJpegStreamSource*>(CInfo->mem->alloc_small(
                reinterpret_cast<j_common_ptr>(CInfo), JPOOL_PERMANENT, sizeof(TJpegStreamSource)));
            Src->buffer = static_cast<JOCTET*>(CInfo->mem->alloc_small(
                reinterpret_cast<j_common_ptr>(CInfo), JPOOL_PERMANENT, InputBufferSize));
            CInfo->src = &Src->pub;
        }
        TJpegStreamSource& Src = Of(CInfo);
        Src.pub.init_source = InitSource;
        Src.pub.fill_input_buffer = FillInputBuffer;
        Src.pub.skip_input_data = SkipInputData;
        Src.pub.resync_to_restart = jpeg_resync_to_restart;
        Src.pub.term_source = TermSource;
        Src.stream = &Stream;
        Src.pub.bytes_in_buffer = 0;
        Src.pub.next_input_byte = nullptr;
    }
};
static_assert(std::is_standard_layout_v<TJpegStreamSource>);

// SaveMetadata: APP1 and APP2 markers are kept for NoteMetadata.
void OpenHeader(TJPEGContext& C, TStream& Stream, bool SaveMetadata = false) {
    C.Guard([&] {
        jpeg_create_decompress(&C.info);
        TJpegStreamSource::Attach(&C.info, Stream);
        if (SaveMetadata) {
            jpeg_save_markers(&C.info, JPEG_APP0 + 1, 0xFFFF);
            jpeg_save_markers(&C.info, JPEG_APP0 + 2, 0xFFFF);
        }
        jpeg_read_header(&C.info, TRUE);
    });
}

bool StartsWith(const jpeg_saved_marker_ptr M, const char* Prefix, size_t N) {
    return M->data_length >= N && std::memcmp(M->data, Prefix, N) == 0;
}

// The EXIF block of the first APP1 "Exif" marker and the ICC profile of the APP2 chunks.
void NoteMetadata(const jpeg_decompress_struct& Info, TPGPictureMetadata& Metadata) {
    constexpr char ExifPrefix[] = "Exif\0";     // and a pad byte
    constexpr char IccPrefix[] = "ICC_PROFILE"; // and its zero, then sequence number and count
    constexpr size_t IccHeader = sizeof IccPrefix + 2;
    bool ExifSeen = false;
    std::vector<jpeg_saved_marker_ptr> Chunks;
    int ChunkCount = 0;
    for (jpeg_saved_marker_ptr M = Info.marker_list; M; M = M->next) {
        if (M->marker == JPEG_APP0 + 1 && !ExifSeen && StartsWith(M, ExifPrefix, 6)) {
            ExifSeen = true;
            Metadata.exif.assign(M->data + 6, M->data + M->data_length);
        } else if (M->marker == JPEG_APP0 + 2 && StartsWith(M, IccPrefix, sizeof IccPrefix) &&
                   M->data_length > IccHeader) {
            const int Sequence = M->data[sizeof IccPrefix], Count = M->data[sizeof IccPrefix + 1];
            if (Count == 0 || Sequence == 0 || Sequence > Count) return;
            if (ChunkCount == 0) {
                ChunkCount = Count;
                Chunks.assign(size_t(Count), nullptr);
            }
            if (Count != ChunkCount || Chunks[size_t(Sequence - 1)]) return;
            Chunks[size_t(Sequence - 1)] = M;
        }
    }
    std::vector<uint8_t> Profile;
    for (jpeg_saved_marker_ptr M : Chunks) {
        if (!M) return;
        Profile.insert(Profile.end(), M->data + IccHeader, M->data + M->data_length);
    }
    Metadata.iccProfile = std::move(Profile);
}

// The linked libjpeg must speak the interface of our headers. jpeg_CreateDecompress checks the
// version number and the structure size itself; its refusal is turned into our message here.
bool LibraryMatches() {
    static const bool Matches = [] {
        jpeg_decompress_struct Probe{};
        jpeg_error_mgr Err{};
        struct TJump {
            std::jmp_buf buf;
        } J;
        Probe.err = jpeg_std_error(&Err);
        Err.error_exit = [](j_common_ptr CInfo) {
            longjmp(static_cast<TJump*>(CInfo->client_data)->buf, 1);
        };
        Probe.client_data = &J;
        if (setjmp(J.buf) != 0) {
            jpeg_destroy_decompress(&Probe);
            return false;
        }
        jpeg_create_decompress(&Probe);
        jpeg_destroy_decompress(&Probe);
        return true;
    }();
    return Matches;
}

} // namespace

bool TJPGFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    return Header[0] == 0xFF && Header[1] == 0xD8;
}

void TJPGFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) RaiseJPG(PGLangStr(pgtInvalid, "Index"));
    if (!LibraryMatches()) RaiseJPG("Invalid library version");
    Graphic.SetGamma(Context.settings.defaultGamma);

    TStream& Stream = Context.stream;
    const int64_t FileBytes = Stream.Size() - Stream.Position();
    TJPEGContext C(Context);
    jpeg_decompress_struct& Info = C.info;
    OpenHeader(C, Stream, Context.metadata != nullptr);

    Info.scale_num = 1;
    Info.scale_denom = 1;
    TPGSize Shown{0, 0};
    if (Context.metadata) {
        TPGPictureMetadata& Metadata = *Context.metadata;
        NoteMetadata(Info, Metadata);
        Metadata.fullWidth = static_cast<int32_t>(Info.image_width);
        Metadata.fullHeight = static_cast<int32_t>(Info.image_height);
        // libjpeg's scaled sizes are the full size divided and rounded up.
        const TPGSize Least = DecodeSizeFor(Context, Metadata.fullWidth, Metadata.fullHeight);
        Shown = ShownSizeFor(Context, Metadata.fullWidth, Metadata.fullHeight);
        for (unsigned Denom = 8; Denom > 1; Denom /= 2) {
            if ((Info.image_width + Denom - 1) / Denom >= JDIMENSION(Least.width) &&
                (Info.image_height + Denom - 1) / Denom >= JDIMENSION(Least.height)) {
                Info.scale_denom = Denom;
                break;
            }
        }
    }
    Info.dct_method = Context.options.fastJPEGDecoding ? JDCT_IFAST : JDCT_ISLOW;
    Info.quantize_colors = FALSE;
    Info.dither_mode = JDITHER_NONE;
    Info.two_pass_quantize = FALSE;
    // The picture stores blue, green, red; libjpeg-turbo writes that order itself, with the
    // same samples as its RGB output.
    if (Info.out_color_space == JCS_RGB) Info.out_color_space = JCS_EXT_BGR;

    // The output's size and components are known before the decoder allocates anything: a
    // file that cannot become a picture is refused before it does, and the picture is sized
    // first.
    C.Guard([&] { jpeg_calc_output_dimensions(&Info); });
    if (Info.output_components != 1 && Info.output_components != 3)
        RaiseJPG(PGLangStr(pgtNotSupportedSubformat));
    const int32_t OutWidth = static_cast<int32_t>(Info.output_width);
    const int32_t OutHeight = static_cast<int32_t>(Info.output_height);
    // Shown smaller than decoded: the rows go into the reduction as they come (grey ones as
    // blue, green, red, which is what the reduction makes of the grey palette).
    const bool Reducing = Shown.width > 0 && (Shown.width < OutWidth || Shown.height < OutHeight) &&
                          TAreaReduction::Fits(OutWidth, OutHeight, Shown.width, Shown.height);
    if (Reducing && Info.out_color_space == JCS_GRAYSCALE) {
        Info.out_color_space = JCS_EXT_BGR;
        C.Guard([&] { jpeg_calc_output_dimensions(&Info); });
    }
    const TPGBitCount BitCount = Info.output_components == 1 ? pgbc8 : pgbc24;
    // The decoder's own whole-image buffers (progressive files, filled while
    // jpeg_start_decompress reads every scan) get the load's own memory; a file of 1 MB or
    // more, large enough to carry such a picture, also as much as the decoded picture's.
    const int64_t DecodedBytes =
        ((int64_t(OutWidth) * (BitCount == pgbc8 ? 8 : 24) + 31) / 32) * 4 * OutHeight;
    std::optional<TAreaReduction> Reduction;
    std::vector<uint8_t> RowBuffer;
    TUnwrittenCleared Clearing(Graphic);
    if (Reducing) {
        Reduction.emplace(Graphic, OutWidth, OutHeight, Shown.width, Shown.height);
        RowBuffer.resize(size_t(OutWidth) * 3);
    } else {
        if (BitCount == pgbc8) Graphic.SetPaletteIdent(pGray256);
        // The decoder writes whole rows; those it never reaches are cleared.
        Clearing.Start(Graphic.SetSizeForOverwrite(OutWidth, OutHeight, BitCount), true,
                       size_t(Info.output_width) * size_t(Info.output_components));
    }
    Info.mem->max_memory_to_use =
        static_cast<long>(Context.limits.ownMemory + (FileBytes >= (1 << 20) ? DecodedBytes : 0));
    C.Guard([&] { jpeg_start_decompress(&Info); });
    const bool SwapRB = Info.output_components == 3 && Info.out_color_space != JCS_EXT_BGR;

    {
        TReaderProgress Progress(Context);
        bool Abort = false;
        while (static_cast<int32_t>(Info.output_scanline) < OutHeight && !Abort) {
            JSAMPROW Row = Reduction ? RowBuffer.data()
                                     : Graphic.ScanLine(static_cast<int>(Info.output_scanline));
            C.Guard([&] { jpeg_read_scanlines(&Info, &Row, 1); });
            if (SwapRB) {
                for (JDIMENSION X = 0; X < Info.output_width; ++X)
                    std::swap(Row[3 * X], Row[3 * X + 2]);
            }
            if (Reduction)
                Reduction->AddRow(Row);
            else
                Clearing.Rows(Info.output_scanline);
            Abort = Progress.Aborted(static_cast<int>(Info.output_scanline), OutHeight);
        }
        // Rows never reached count as cleared ones.
        if (Reduction) Reduction->Finish();
    }

    // After an abort libjpeg refuses with "Application transferred too few scanlines".
    C.Guard([&] { jpeg_finish_decompress(&Info); });
}

void TJPGFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) RaiseJPG(PGLangStr(pgtInvalidValueFor, "Index"));

    TPGDecodeContext Describing = InfoContextFor(Stream);
    TJPEGContext C(Describing);
    const jpeg_decompress_struct& Info = C.info;
    OpenHeader(C, Stream);

    I.width = static_cast<int>(Info.image_width);
    I.height = static_cast<int>(Info.image_height);
    switch (Info.jpeg_color_space) {
    case JCS_UNKNOWN:
        I.variant = "unknown";
        break;
    case JCS_GRAYSCALE:
        I.variant = "GrayScale";
        break;
    case JCS_RGB:
        I.variant = "RGB";
        break;
    case JCS_YCbCr:
        I.variant = "YCbCr";
        break;
    case JCS_CMYK:
        I.variant = "CMYK";
        break;
    case JCS_YCCK:
        I.variant = "YCbCrK";
        break;
    default:
        I.variant.clear();
        break;
    }
    if (Info.progressive_mode) I.variant += ", Progressive";
    if (Info.saw_Adobe_marker) I.variant = "Adope, " + I.variant;
    if (Info.saw_JFIF_marker) I.variant = "JFIF, " + I.variant;
    switch (Info.num_components) {
    case 1:
        I.colors = "256";
        break;
    case 2:
        I.colors = "64K";
        break;
    case 3:
        I.colors = "16.7M";
        break;
    case 4:
        I.colors = "4294.9M";
        break;
    default:
        I.colors = "?";
        break;
    }
    I.bitCount = 8 * Info.num_components;
}
