// libFuzzer target: every reader of the format table on arbitrary bytes, through Read and through
// GetInfo, with reader warnings ignored as the open dialog's preview does. Any exception of the
// library is a fine answer; a crash, a leak, a sanitizer report, a load over its memory budget
// or a hang is not.

#include "FuzzSupport.h"
#include "PGReaders.h"
#include "PGraphic.h"

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace {

// One reader of each class: the table's rows of one class (HEIF's) decode alike.
std::vector<TFileFormatReader*> DistinctReaders() {
    std::vector<TFileFormatReader*> Readers;
    for (TFileFormatReader* R : FileFormatReaders()) {
        bool Seen = false;
        for (TFileFormatReader* Other : Readers) Seen = Seen || typeid(*Other) == typeid(*R);
        if (!Seen) Readers.push_back(R);
    }
    return Readers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const std::vector<TFileFormatReader*> Readers = DistinctReaders();
    for (TFileFormatReader* Reader : Readers) {
        {
            TPixelGraphic Graphic;
            TMemoryStream Stream(Data, Size);
            fuzz::WithinBudget("Read", &Graphic, [&] {
                try {
                    ReadPicture(*Reader, Stream, Graphic, 0, fuzz::IgnoringWarnings());
                } catch (const Exception&) {
                }
            });
        }
        {
            TMemoryStream Stream(Data, Size);
            fuzz::WithinBudget("GetInfo", nullptr, [&] {
                try {
                    TPGPictureInfo Info;
                    Reader->GetInfo(Stream, 0, Info);
                } catch (const Exception&) {
                }
            });
        }
    }
    return 0;
}
