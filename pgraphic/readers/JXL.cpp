// JPEG XL reader over libjxl's decoder (0.7).
// Reads: bare codestreams (FF 0A) and files in the container (the 12-byte signature box),
// lossless and lossy, 8-bit and deeper (reduced to 8 bits by libjxl), grey (8-bit pictures with
// the grey palette) and colour (24-bit pictures); of an animation the first frame. libjxl turns
// the picture by the orientation of its codestream in a load that shows it, and nothing turns it
// again; the plain load keeps the stored orientation, as every other reader does; transparency is
// composited onto the picture's background colour, the rows written as libjxl hands them out.
// Opaque pictures are decoded straight into the picture's memory (rows padded to 4 bytes, top
// row first), then put bottom-up and in blue, green, red order in place: no copy of the whole
// picture beside it either way.
// For a load that shows the picture: the ICC profile of the pixels as decoded.
// Refuses: whatever libjxl refuses ("JXL: Invalid file"), a file that ends early ("JXL:
// Unexpected end of file"), a second picture (Index), files larger than 1 GiB.

#include "readers/JXL.h"

#include "PGExceptions.h"
#include "PGLang.h"
#include "PGraphic.h"
#include "readers/ReaderProgress.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <jxl/decode.h>

namespace {

constexpr int64_t LargestFile = int64_t(1) << 30;

[[noreturn]] void RaiseJXL(const std::string& Text) {
    throw EPGJXLFileFormatReader("JXL: " + Text);
}

std::vector<uint8_t> ReadWhole(TStream& Stream) {
    const int64_t Bytes = Stream.Size() - Stream.Position();
    if (Bytes > LargestFile) RaiseJXL(PGLangStr(pgtInvalidSizeOf, "file"));
    std::vector<uint8_t> Data(static_cast<size_t>(std::max<int64_t>(Bytes, 0)));
    Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    return Data;
}

struct TJxlDelete {
    void operator()(JxlDecoder* D) const { JxlDecoderDestroy(D); }
};

// Where libjxl's pixel runs go: the picture's rows, composited when there is alpha.
struct TRowSink {
    TPixelGraphic* picture;
    int channels;      // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    unsigned under[3]; // the background: red, green, blue

    static void Put(void* Opaque, size_t X, size_t Y, size_t Count, const void* Pixels) {
        const TRowSink& S = *static_cast<TRowSink*>(Opaque);
        TPixelGraphic& P = *S.picture;
        if (Y >= size_t(P.Height()) || X + Count > size_t(P.Width())) return;
        const auto* From = static_cast<const uint8_t*>(Pixels);
        uint8_t* Row = P.ScanLine(static_cast<int32_t>(Y));
        for (size_t I = 0; I < Count; ++I, From += S.channels) {
            const bool Grey = S.channels < 3;
            const unsigned A = S.channels == 2 ? From[1] : S.channels == 4 ? From[3] : 255;
            const unsigned RGBIn[3] = {From[0], Grey ? From[0] : From[1], Grey ? From[0] : From[2]};
            unsigned Out[3];
            for (int C = 0; C < 3; ++C)
                Out[C] = (RGBIn[C] * A + S.under[C] * (255 - A) + 127) / 255;
            if (P.BitCount() == pgbc8) {
                Row[X + I] = static_cast<uint8_t>(Out[0]);
            } else {
                uint8_t* To = Row + 3 * (X + I);
                To[0] = static_cast<uint8_t>(Out[2]);
                To[1] = static_cast<uint8_t>(Out[1]);
                To[2] = static_cast<uint8_t>(Out[0]);
            }
        }
    }
};

// Rows written top row first, red first, into the picture's memory: bottom-up and blue first.
void TurnRowsOver(TPixelGraphic& Picture) {
    const int32_t H = Picture.Height(), Bytes = Picture.BytesPerRow();
    std::vector<uint8_t> Row(size_t(Bytes), 0);
    uint8_t* Memory = Picture.Bits();
    for (int32_t Y = 0; Y < H / 2; ++Y) {
        uint8_t* A = Memory + size_t(Y) * size_t(Bytes);
        uint8_t* B = Memory + size_t(H - 1 - Y) * size_t(Bytes);
        std::memcpy(Row.data(), A, size_t(Bytes));
        std::memcpy(A, B, size_t(Bytes));
        std::memcpy(B, Row.data(), size_t(Bytes));
    }
    if (Picture.BitCount() != pgbc24) return;
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* P = Memory + size_t(Y) * size_t(Bytes);
        for (int32_t X = 0; X < Picture.Width(); ++X, P += 3) std::swap(P[0], P[2]);
    }
}

// Runs the decoder over Data up to the basic information (Info), or through the first frame
// into Picture when it is given (Metadata: its ICC profile too).
void Decode(const std::vector<uint8_t>& Data, JxlBasicInfo& Info, TPixelGraphic* Picture,
            TPGPictureMetadata* Metadata, const TPGDecodeContext* Context) {
    std::unique_ptr<JxlDecoder, TJxlDelete> Decoder(JxlDecoderCreate(nullptr));
    if (!Decoder) RaiseJXL(PGLangStr(pgtFailed, "JxlDecoderCreate"));
    JxlDecoder* D = Decoder.get();
    int Events = JXL_DEC_BASIC_INFO;
    if (Picture) Events |= JXL_DEC_FULL_IMAGE | (Metadata ? JXL_DEC_COLOR_ENCODING : 0);
    if (JxlDecoderSubscribeEvents(D, Events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(D, Data.data(), Data.size()) != JXL_DEC_SUCCESS)
        RaiseJXL(PGLangStr(pgtFailed, "JxlDecoderSetInput"));
    JxlDecoderCloseInput(D);
    // Turned only when shown: libjxl's own turning, once, and the load's steps after it know
    // (orientationApplied).
    const bool Turned = Metadata != nullptr;
    if (JxlDecoderSetKeepOrientation(D, Turned ? JXL_FALSE : JXL_TRUE) != JXL_DEC_SUCCESS)
        RaiseJXL(PGLangStr(pgtFailed, "JxlDecoderSetKeepOrientation"));
    TRowSink Sink{Picture, 0, {0, 0, 0}};
    JxlPixelFormat Format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    bool Direct = false; // decoded into the picture's memory, top row first
    for (;;) {
        const JxlDecoderStatus Status = JxlDecoderProcessInput(D);
        switch (Status) {
        case JXL_DEC_ERROR:
            RaiseJXL(PGLangStr(pgtNotAFile, "valid JPEG XL"));
        case JXL_DEC_NEED_MORE_INPUT:
            RaiseJXL(PGLangStr(pgtUnexpectedEnd));
        case JXL_DEC_BASIC_INFO: {
            if (JxlDecoderGetBasicInfo(D, &Info) != JXL_DEC_SUCCESS)
                RaiseJXL(PGLangStr(pgtFailed, "JxlDecoderGetBasicInfo"));
            if (!Picture) return;
            // Turned, libjxl hands the picture out in its turned size.
            if (Turned && Info.orientation >= JXL_ORIENT_TRANSPOSE)
                std::swap(Info.xsize, Info.ysize);
            if (Info.xsize > uint32_t(INT32_MAX) || Info.ysize > uint32_t(INT32_MAX))
                RaiseJXL(PGLangStr(pgtInvalidSizeOf, "picture"));
            const bool Grey = Info.num_color_channels == 1;
            const bool Alpha = Info.alpha_bits > 0;
            Format.num_channels = (Grey ? 1 : 3) + (Alpha ? 1 : 0);
            Sink.channels = static_cast<int>(Format.num_channels);
            const TColor Back = Picture->BackGroundColorAsColor();
            Sink.under[0] = GetRValue(Back), Sink.under[1] = GetGValue(Back),
            Sink.under[2] = GetBValue(Back);
            if (Grey) Picture->SetPaletteIdent(pGray256);
            // Sized before libjxl decodes: a picture the library cannot hold is refused first.
            Picture->SetSize(static_cast<int32_t>(Info.xsize), static_cast<int32_t>(Info.ysize),
                             Grey ? pgbc8 : pgbc24);
            if (Grey) Picture->SetPaletteIdent(pGray256);
            if (Metadata) {
                Metadata->orientationApplied = true;
                Metadata->fullWidth = Picture->Width();
                Metadata->fullHeight = Picture->Height();
            }
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            size_t Size = 0;
            if (Metadata &&
                JxlDecoderGetICCProfileSize(D, &Format, JXL_COLOR_PROFILE_TARGET_DATA, &Size) ==
                    JXL_DEC_SUCCESS &&
                Size > 0 && int64_t(Size) <= Context->limits.ownMemory) {
                Metadata->iccProfile.resize(Size);
                if (JxlDecoderGetColorAsICCProfile(D, &Format, JXL_COLOR_PROFILE_TARGET_DATA,
                                                   Metadata->iccProfile.data(),
                                                   Size) != JXL_DEC_SUCCESS)
                    Metadata->iccProfile.clear();
            }
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t Needed = 0;
            Format.align = 4; // the picture's row padding
            if (Sink.channels % 2 == 1 &&
                JxlDecoderImageOutBufferSize(D, &Format, &Needed) == JXL_DEC_SUCCESS &&
                Needed == size_t(Picture->ImageSize())) {
                if (JxlDecoderSetImageOutBuffer(D, &Format, Picture->Bits(), Needed) !=
                    JXL_DEC_SUCCESS)
                    RaiseJXL(PGLangStr(pgtNotSupportedSubformat));
                Direct = true;
            } else {
                Format.align = 0;
                if (JxlDecoderSetImageOutCallback(D, &Format, TRowSink::Put, &Sink) !=
                    JXL_DEC_SUCCESS)
                    RaiseJXL(PGLangStr(pgtNotSupportedSubformat));
            }
            break;
        }
        case JXL_DEC_FULL_IMAGE:
        case JXL_DEC_SUCCESS:
            // The first frame is all that is shown.
            if (Direct) TurnRowsOver(*Picture);
            return;
        default:
            break;
        }
    }
}

} // namespace

bool TJXLFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    static constexpr uint8_t Container[12] = {0,   0,   0,    0x0C, 'J',  'X',
                                              'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};
    return (Header[0] == 0xFF && Header[1] == 0x0A) ||
           std::memcmp(Header, Container, sizeof Container) == 0;
}

void TJXLFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) RaiseJXL(PGLangStr(pgtInvalid, "Index"));
    Graphic.SetGamma(Context.settings.defaultGamma);
    const std::vector<uint8_t> Data = ReadWhole(Context.stream);
    JxlBasicInfo Info{};
    TReaderProgress Progress(Context);
    Decode(Data, Info, &Graphic, Context.metadata, &Context);
    Progress.Aborted(Graphic.Height(), Graphic.Height());
}

void TJXLFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) RaiseJXL(PGLangStr(pgtInvalidValueFor, "Index"));
    const std::vector<uint8_t> Data = ReadWhole(Stream);
    JxlBasicInfo Info{};
    Decode(Data, Info, nullptr, nullptr, nullptr);
    // The stored size, as the plain load gives the picture.
    I.width = static_cast<int32_t>(Info.xsize);
    I.height = static_cast<int32_t>(Info.ysize);
    I.variant = std::to_string(Info.bits_per_sample) + " bits";
    if (Info.uses_original_profile == 0) I.variant += ", Lossy";
    if (Info.alpha_bits > 0) I.variant += ", Alpha";
    if (Info.have_animation) I.variant += ", Animated";
    I.colors = Info.num_color_channels == 1 ? "256" : "16.7M";
    I.bitCount =
        int32_t(Info.bits_per_sample) * int32_t(Info.num_color_channels + Info.num_extra_channels);
    I.imageCount = 1;
}
