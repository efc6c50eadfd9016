// libFuzzer target: the JPEG and PNG readers on arbitrary bytes, warnings ignored, under the
// address and undefined-behaviour sanitizers. Any exception of the library is a fine answer;
// a crash, a leak or a sanitizer report is not. Finds go to tests/fixtures/crashers/.
//
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Ipgraphic \
//     fuzz/jpegpng_fuzz.cpp pgraphic/*.cpp pgraphic/readers/*.cpp -ljpeg -lpng -lz \
//     -o jpegpng_fuzz && ./jpegpng_fuzz -max_total_time=300

#include "PGReaders.h"
#include "PGraphic.h"
#include "readers/JPG.h"
#include "readers/PNG.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TJPGFileFormatReader JPG;
    static TPNGFileFormatReader PNG;
    // The first byte picks the reader.
    if (Size < 1) return 0;
    TFileFormatReader& Reader = Data[0] & 1 ? static_cast<TFileFormatReader&>(PNG) : JPG;
    for (bool Info : {false, true}) {
        TMemoryStream Stream(Data + 1, Size - 1);
        try {
            if (Info) {
                std::string I2, I3, Colors;
                int32_t W, H, Bits, Count;
                Reader.GetInfo(Stream, 0, I2, I3, W, H, Colors, Bits, Count);
            } else {
                TPixelGraphic P;
                P.SetReadWarningAction(pgwaIgnore);
                Reader.Read(Stream, P, 0);
            }
        } catch (const Exception&) {
        }
    }
    return 0;
}
