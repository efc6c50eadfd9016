// libFuzzer target: the load pipeline (FindReader, the reader, gamma correction, palette
// recognition) and GetStreamInfo on arbitrary bytes, named as a Targa file so that every
// reader can be reached: content picks the readers with a signature, the extension the rest.
// The load for showing (EXIF orientation, colour profile, fitted decoding into a small frame)
// runs too, for pictures of at most ShownPixelLimit pixels: the area reduction reads every
// pixel, so a picture of billions of pixels (a few header bytes) takes its time there
// without being a fault.

#include "FuzzSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
constexpr int64_t ShownPixelLimit = int64_t(1) << 26;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    int64_t Pixels = 0;
    {
        TPixelGraphic Graphic;
        TMemoryStream Stream(Data, Size);
        fuzz::WithinBudget("ReadFromStream", &Graphic, [&] {
            try {
                ReadFromStream(Graphic, Stream, "tga", 0, fuzz::IgnoringWarnings());
            } catch (const Exception&) {
            }
        });
        Pixels = int64_t(Graphic.Width()) * Graphic.Height();
    }
    if (Pixels <= ShownPixelLimit) {
        TPixelGraphic Graphic;
        TMemoryStream Stream(Data, Size);
        TPGLoadOptions Shown = fuzz::IgnoringWarnings();
        Shown.show = {true, 64, 48};
        fuzz::WithinBudget("ReadFromStream as shown", &Graphic, [&] {
            try {
                ReadFromStream(Graphic, Stream, "tga", 0, Shown);
            } catch (const Exception&) {
            }
        });
    }
    {
        TMemoryStream Stream(Data, Size);
        fuzz::WithinBudget("GetStreamInfo", nullptr, [&] {
            TPGPictureInfo Info;
            GetStreamInfo(Stream, "tga", 0, Info);
        });
    }
    return 0;
}
