// Inputs that once crashed a reader, broke its memory budget or made it loop, found by the
// fuzz targets. Each is loaded through the whole pipeline (its extension as the hint) and must
// end the way stated: "" for a load that succeeds, else "CLASSNAME: MESSAGE".

#include "PGReaders.h"
#include "PGraphic.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

const std::map<std::string, std::string> Outcomes = {
    // Four components, 65317 pixels wide: refused before the decoder sizes its row buffers.
    {"jpg-cmyk-65317-wide.jpg", "EPGJPGFileFormatReaderWriter: JPG: Not supported subformat"},
    // A 356-byte progressive file of 8229 x 3328 pixels: its whole-image coefficient buffers
    // (82 MB) are more than a file under 1 MB gets besides its pixels.
    {"jpg-progressive-8229x3328-corrupt.jpg",
     "EPGJPGFileFormatReaderWriter: JPG: Backing store not supported"},
    // No columns and 516554782 rows: an empty picture at once, not half a billion empty rows.
    {"tif-0x516554782.tif", ""},
    // 32-bit, 385876133 pixels wide and no rows: no row buffer of 1.5 GB for a picture without
    // rows (the 16- and 32-bit rows go through a buffer of fixed size).
    {"bmp-32bit-385876133x0.bmp", ""},
    // Top-down, 1 bit, 37 x 167772137 (1.3 GB) with 140 bytes of pixels: only the rows read
    // are moved to the top, not every row of the picture.
    {"bmp-1bit-top-down-37x167772137.bmp", ""},
    // Top-down, 1 bit, 536870949 x 31 (2 GB less a little): rows are reversed in place, with
    // no spare row of 64 MB on top of the picture.
    {"bmp-1bit-top-down-536870949x31.bmp", ""},
    // P6, 23061115 x 5, cut short: rows are read straight into the picture, with no buffer of
    // a 69 MB row beside it.
    {"ppm-23061115x5.ppm", "EPGPxMFileFormatReader: PBM, PGM, PPM: Unexpected end of file"},
    // Lines of no bytes: nothing is copied from an empty line (no null source pointer).
    {"pcx-no-bytes-per-line.pcx", ""},
    // A pCAL or sCAL chunk declaring 256 MB in a 49-byte file: passed over unread, so the data
    // runs out, instead of a buffer of the declared length.
    {"png-pCAL-declaring-256MB.png", "EPGPNGFileFormatReaderWriter: PNG: Read Error"},
    {"png-sCAL-declaring-256MB.png", "EPGPNGFileFormatReaderWriter: PNG: Read Error"},
    // An eXIf chunk declaring 2 GB in a 49-byte file: passed over by the plain load; the load
    // for showing keeps it within the chunk limit, not in a buffer of the declared length.
    {"png-eXIf-declaring-2GB.png", "EPGPNGFileFormatReaderWriter: PNG: Read Error"},
};

std::string LoadOutcome(const std::string& Path) {
    TPixelGraphic Graphic;
    TPGLoadOptions Load;
    Load.decode.warningAction = pgwaIgnore;
    try {
        ReadFromFile(Graphic, Path, 0, Load);
        return "";
    } catch (const Exception& E) {
        return std::string(E.ClassName()) + ": " + E.Message();
    }
}

TEST(Crashers, EachEndsAsStated) {
    const std::filesystem::path Dir = std::filesystem::path(TUIKELO_FIXTURES_DIR) / "crashers";
    for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
        const std::string Name = Entry.path().filename().string();
        const auto Expected = Outcomes.find(Name);
        if (Expected == Outcomes.end()) {
            ADD_FAILURE() << Name << " has no stated outcome";
            continue;
        }
        EXPECT_EQ(LoadOutcome(Entry.path().string()), Expected->second) << Name;
    }
    for (const auto& [Name, Outcome] : Outcomes)
        EXPECT_TRUE(std::filesystem::exists(Dir / Name)) << Name;
}

} // namespace
