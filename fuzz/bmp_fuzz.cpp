// libFuzzer target: the load pipeline on arbitrary bytes that begin as a bitmap, then drawing
// the picture, under the address and undefined-behaviour sanitizers. Any exception of the
// library is a fine answer; a crash, a leak or a sanitizer report is not. Finds go to
// tests/fixtures/crashers/. fuzz/build.sh builds it, fuzz/run.sh bmpdraw runs it.

#include "FuzzSupport.h"
#include "PGDraw.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::vector<uint8_t> Bytes(Data, Data + Size);
    if (Bytes.size() >= 2) Bytes[0] = 'B', Bytes[1] = 'M';
    TMemoryStream Stream(Bytes);
    TPGPictureInfo Info;
    GetStreamInfo(Stream, "", 0, Info);
    TPixelGraphic P;
    P.SetRangeCheck(Size & 1);
    try {
        ReadFromStream(P, Stream, "", 0, fuzz::IgnoringWarnings());
    } catch (const Exception&) {
    }
    std::vector<uint32_t> Pixels(31 * 17);
    TPGSurface Surface{reinterpret_cast<uint8_t*>(Pixels.data()), 31 * 4, 31, 17};
    DrawPicture(P, Surface, TPGRect{-3, 2, 40, 15});
    return 0;
}
