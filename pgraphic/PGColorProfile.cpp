// Conversion from an embedded ICC profile to sRGB through Little CMS 2.
// Converts: RGB profiles (matrix-shaper or lookup table) for 24-bit pixels and for palettes,
// grey profiles for palettes (a grey palette becomes the converted greys).
// Leaves as they are: profiles that describe sRGB itself (by their description), profiles
// Little CMS refuses, any other colour space (CMYK, Lab, ...), and device-link or abstract
// profiles; none of these is an error.

#include "PGColorProfile.h"

#include <lcms2.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct TProfileCloser {
    void operator()(void* P) const { cmsCloseProfile(P); }
};
using TProfile = std::unique_ptr<void, TProfileCloser>;

struct TTransformDeleter {
    void operator()(void* T) const { cmsDeleteTransform(T); }
};
using TTransform = std::unique_ptr<void, TTransformDeleter>;

// Little CMS reports broken profiles through its error handler; the picture is simply shown
// unconverted, so the reports are dropped (on the thread-safe context of this call).
void IgnoreError(cmsContext, cmsUInt32Number, const char*) {}

struct TContextFree {
    void operator()(void* C) const { cmsDeleteContext(static_cast<cmsContext>(C)); }
};

bool DescribesSRGB(cmsHPROFILE Profile) {
    char Text[256] = {};
    cmsGetProfileInfoASCII(Profile, cmsInfoDescription, "en", "US", Text, sizeof Text);
    return std::strstr(Text, "sRGB") != nullptr;
}

} // namespace

bool ConvertToSRGB(TPixelGraphic& Picture, const std::vector<uint8_t>& Profile) {
    if (Profile.empty() || Picture.Empty()) return false;
    std::unique_ptr<void, TContextFree> Context(cmsCreateContext(nullptr, nullptr));
    if (!Context) return false;
    const auto Ctx = static_cast<cmsContext>(Context.get());
    cmsSetLogErrorHandlerTHR(Ctx, IgnoreError);
    TProfile In(cmsOpenProfileFromMemTHR(Ctx, Profile.data(),
                                         static_cast<cmsUInt32Number>(Profile.size())));
    if (!In) return false;
    const cmsProfileClassSignature Class = cmsGetDeviceClass(In.get());
    if (Class != cmsSigInputClass && Class != cmsSigDisplayClass && Class != cmsSigOutputClass &&
        Class != cmsSigColorSpaceClass)
        return false;
    const cmsColorSpaceSignature Space = cmsGetColorSpace(In.get());
    if (Space != cmsSigRgbData && Space != cmsSigGrayData) return false;
    if (Space == cmsSigRgbData && DescribesSRGB(In.get())) return false;
    const bool Palette = Picture.BitCount() != pgbc24;
    if (Space == cmsSigGrayData && !Palette) return false;
    TProfile Out(cmsCreate_sRGBProfileTHR(Ctx));
    if (!Out) return false;
    // Our pixels are blue, green, red; palette entries red, green, blue and a zero byte.
    const cmsUInt32Number InFormat =
        Space == cmsSigGrayData ? TYPE_GRAY_8 : (Palette ? TYPE_RGBA_8 : TYPE_BGR_8);
    const cmsUInt32Number OutFormat = Palette ? TYPE_RGBA_8 : TYPE_BGR_8;
    TTransform Transform(cmsCreateTransformTHR(Ctx, In.get(), InFormat, Out.get(), OutFormat,
                                               INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA));
    if (!Transform) return false;
    if (Palette) {
        const int32_t N = Picture.PaletteCount();
        for (int32_t I = 0; I < N; ++I) {
            const TColor C = Picture.GetPaletteEntry(I);
            uint8_t From[4] = {GetRValue(C), GetGValue(C), GetBValue(C), 0};
            if (Space == cmsSigGrayData) From[0] = GetGValue(C);
            uint8_t To[4] = {};
            cmsDoTransform(Transform.get(), From, To, 1);
            Picture.SetPaletteEntry(I, RGB(To[0], To[1], To[2]));
        }
        Picture.IdentifyPalette();
        return true;
    }
    const auto Width = static_cast<cmsUInt32Number>(Picture.Width());
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        uint8_t* Row = Picture.ScanLine(Y);
        cmsDoTransform(Transform.get(), Row, Row, Width);
    }
    return true;
}
