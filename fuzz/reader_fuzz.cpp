// libFuzzer target: one reader object (FUZZ_READER, declared in FUZZ_READER_HEADER) on
// arbitrary bytes, through Read and through GetInfo, with reader warnings ignored as the open
// dialog's preview does. Any exception of the library is a fine answer; a crash, a leak, a
// sanitizer report, a load over its memory budget or a hang is not.

#include "FuzzSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"
#include FUZZ_READER_HEADER

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static FUZZ_READER Reader;
    {
        TPixelGraphic Graphic;
        Graphic.SetReadWarningAction(pgwaIgnore);
        TMemoryStream Stream(Data, Size);
        fuzz::WithinBudget("Read", &Graphic, [&] {
            try {
                ReadPicture(Reader, Stream, Graphic, 0);
            } catch (const Exception&) {
            }
        });
    }
    {
        TMemoryStream Stream(Data, Size);
        fuzz::WithinBudget("GetInfo", nullptr, [&] {
            try {
                TPGPictureInfo Info;
                Reader.GetInfo(Stream, 0, Info);
            } catch (const Exception&) {
            }
        });
    }
    return 0;
}
