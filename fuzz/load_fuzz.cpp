// libFuzzer target: the load pipeline (FindReader, the reader, gamma correction, palette
// recognition) and GetStreamInfo on arbitrary bytes, named as a Targa file so that every
// reader can be reached: content picks the readers with a signature, the extension the rest.
// The load for showing (EXIF orientation, colour profile, fitted decoding into a small frame)
// runs too.

#include "FuzzSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    {
        TPixelGraphic Graphic;
        TMemoryStream Stream(Data, Size);
        fuzz::WithinBudget("ReadFromStream", &Graphic, [&] {
            try {
                ReadFromStream(Graphic, Stream, "tga", 0, fuzz::IgnoringWarnings());
            } catch (const Exception&) {
            }
        });
    }
    {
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
