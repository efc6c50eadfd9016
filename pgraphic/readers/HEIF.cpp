// HEIF reader over libheif (1.15: HEVC through libde265, AV1 through dav1d or aom).
// Reads: the primary image of HEIF files whose ftyp box has the major brand heic, heix, heim,
// heis, hevc or hevx (the HEIC reader), avif or avis (the AVIF reader), mif1 or msf1 (the
// HEIF reader); 8-bit and deeper pictures (reduced to 8 bits by libheif) as 24-bit pictures,
// with the rotation and mirroring of the file (irot, imir) applied by libheif and nothing
// else turning them again; transparency composited onto the picture's background colour.
// For a load that shows the picture: the ICC profile of the colr box (nclx colour descriptions
// are not converted).
// Refuses: whatever libheif refuses, with its message ("HEIF: " and libheif's text), among
// them pictures wider or higher than 32768 pixels (its security limit, set here), files
// without a primary image, compressions it has no decoder for; a second picture (Index);
// files larger than 1 GiB.

#include "readers/HEIF.h"

#include "PGExceptions.h"
#include "PGLang.h"
#include "PGraphic.h"
#include "readers/ReaderProgress.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libheif/heif.h>

namespace {

constexpr int64_t LargestFile = int64_t(1) << 30;
constexpr int LargestSide = 32768;

[[noreturn]] void RaiseHEIF(const std::string& Text) {
    throw EPGHEIFFileFormatReader("HEIF: " + Text);
}

void Check(const heif_error& Error) {
    if (Error.code != heif_error_Ok)
        RaiseHEIF(Error.message && *Error.message ? Error.message : "Decoding failed");
}

bool MajorBrandIn(const uint8_t (&Header)[17], std::initializer_list<const char*> Brands) {
    if (std::memcmp(Header + 4, "ftyp", 4) != 0) return false;
    for (const char* Brand : Brands)
        if (std::memcmp(Header + 8, Brand, 4) == 0) return true;
    return false;
}

std::vector<uint8_t> ReadWhole(TStream& Stream) {
    const int64_t Bytes = Stream.Size() - Stream.Position();
    if (Bytes > LargestFile) RaiseHEIF(PGLangStr(pgtInvalidSizeOf, "file"));
    std::vector<uint8_t> Data(static_cast<size_t>(std::max<int64_t>(Bytes, 0)));
    Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
    return Data;
}

struct THeifDelete {
    void operator()(heif_context* C) const { heif_context_free(C); }
    void operator()(heif_image_handle* H) const { heif_image_handle_release(H); }
    void operator()(heif_image* I) const { heif_image_release(I); }
    void operator()(heif_decoding_options* O) const { heif_decoding_options_free(O); }
};
template <class T> using THeif = std::unique_ptr<T, THeifDelete>;

// The file's primary image, from Data (which must outlive it).
struct THeifFile {
    explicit THeifFile(const std::vector<uint8_t>& Data) {
        context.reset(heif_context_alloc());
        if (!context) RaiseHEIF(PGLangStr(pgtFailed, "heif_context_alloc"));
        heif_context_set_maximum_image_size_limit(context.get(), LargestSide);
        Check(heif_context_read_from_memory_without_copy(context.get(), Data.data(), Data.size(),
                                                         nullptr));
        heif_image_handle* H = nullptr;
        Check(heif_context_get_primary_image_handle(context.get(), &H));
        primary.reset(H);
    }
    THeif<heif_context> context;
    THeif<heif_image_handle> primary;
};

} // namespace

bool THEIFFileFormatReader::CanRead(const uint8_t (&Header)[17]) {
    switch (m_brands) {
    case THEIFBrands::Heic:
        return MajorBrandIn(Header, {"heic", "heix", "heim", "heis", "hevc", "hevx"});
    case THEIFBrands::Avif:
        return MajorBrandIn(Header, {"avif", "avis"});
    case THEIFBrands::Other:
        break;
    }
    return MajorBrandIn(Header, {"mif1", "msf1"});
}

void THEIFFileFormatReader::Read(TPGDecodeContext& Context, TPixelGraphic& Graphic) {
    if (Context.index != 0) RaiseHEIF(PGLangStr(pgtInvalid, "Index"));
    Graphic.SetGamma(Context.settings.defaultGamma);
    const std::vector<uint8_t> Data = ReadWhole(Context.stream);
    const THeifFile File(Data);
    heif_image_handle* Handle = File.primary.get();
    // The size libheif reports is the turned one, as the decoded image comes.
    const int Width = heif_image_handle_get_width(Handle);
    const int Height = heif_image_handle_get_height(Handle);
    if (TPGPictureMetadata* Metadata = Context.metadata) {
        Metadata->orientationApplied = true;
        Metadata->fullWidth = Width;
        Metadata->fullHeight = Height;
        const heif_color_profile_type Type = heif_image_handle_get_color_profile_type(Handle);
        if (Type == heif_color_profile_type_prof || Type == heif_color_profile_type_rICC) {
            const size_t Size = heif_image_handle_get_raw_color_profile_size(Handle);
            if (Size > 0 && int64_t(Size) <= Context.limits.ownMemory) {
                Metadata->iccProfile.resize(Size);
                if (heif_image_handle_get_raw_color_profile(Handle, Metadata->iccProfile.data())
                        .code != heif_error_Ok)
                    Metadata->iccProfile.clear();
            }
        }
    }
    // Sized before libheif decodes: a picture the library cannot hold is refused first.
    Graphic.SetSize(Width, Height, pgbc24);
    const bool Alpha = heif_image_handle_has_alpha_channel(Handle) != 0;
    THeif<heif_decoding_options> Options(heif_decoding_options_alloc());
    if (!Options) RaiseHEIF(PGLangStr(pgtFailed, "heif_decoding_options_alloc"));
    Options->ignore_transformations = 0;
    Options->convert_hdr_to_8bit = 1;
    THeif<heif_image> Image;
    {
        TReaderProgress Progress(Context);
        heif_image* Decoded = nullptr;
        Check(heif_decode_image(Handle, &Decoded, heif_colorspace_RGB,
                                Alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                Options.get()));
        Image.reset(Decoded);
        Progress.Aborted(Height, Height);
    }
    if (heif_image_get_width(Image.get(), heif_channel_interleaved) != Width ||
        heif_image_get_height(Image.get(), heif_channel_interleaved) != Height)
        RaiseHEIF(PGLangStr(pgtInvalid, "Size"));
    int Stride = 0;
    const uint8_t* Plane =
        heif_image_get_plane_readonly(Image.get(), heif_channel_interleaved, &Stride);
    if (!Plane || Stride < Width * (Alpha ? 4 : 3)) RaiseHEIF(PGLangStr(pgtInvalid, "Stride"));
    const TColor Back = Graphic.BackGroundColorAsColor();
    const unsigned Under[3] = {GetRValue(Back), GetGValue(Back), GetBValue(Back)};
    for (int Y = 0; Y < Height; ++Y) {
        const uint8_t* From = Plane + size_t(Y) * size_t(Stride);
        uint8_t* To = Graphic.ScanLine(Y);
        for (int X = 0; X < Width; ++X, To += 3) {
            // Red, green, blue (and alpha) in; blue, green, red out.
            if (Alpha) {
                const unsigned A = From[3];
                for (int C = 0; C < 3; ++C)
                    To[2 - C] =
                        static_cast<uint8_t>((From[C] * A + Under[C] * (255 - A) + 127) / 255);
                From += 4;
            } else {
                To[0] = From[2], To[1] = From[1], To[2] = From[0];
                From += 3;
            }
        }
    }
}

void THEIFFileFormatReader::GetInfo(TStream& Stream, int32_t Index, TPGPictureInfo& I) {
    if (Index != 0) RaiseHEIF(PGLangStr(pgtInvalidValueFor, "Index"));
    const std::vector<uint8_t> Data = ReadWhole(Stream);
    const THeifFile File(Data);
    heif_image_handle* Handle = File.primary.get();
    I.width = heif_image_handle_get_width(Handle);
    I.height = heif_image_handle_get_height(Handle);
    const int Bits = heif_image_handle_get_luma_bits_per_pixel(Handle);
    I.variant = std::to_string(Bits) + " bits";
    const bool Alpha = heif_image_handle_has_alpha_channel(Handle) != 0;
    if (Alpha) I.variant += ", Alpha";
    I.colors = "16.7M";
    I.bitCount = (Alpha ? 4 : 3) * Bits;
    I.imageCount = 1;
}
