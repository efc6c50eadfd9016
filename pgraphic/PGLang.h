#pragma once

#include <cstdint>
#include <string>

// The picture library's texts in five language columns (English, German, French, Dutch,
// Spanish) plus an extra column; text N is entry N. Texts may hold "%S1", "%S2", "%S3".
struct TPGLangStrEntry {
    uint8_t id;
    const char* texts[6];
};

constexpr int PGLangStrEntryCount = 85;
extern const TPGLangStrEntry PGLangStrEntries[PGLangStrEntryCount];

// The column used for every text; 0 (English), set once when the library starts.
extern int PGLanguage;

// The texts the library itself uses, by their number in the table.
enum TPGText : int {
    pgtXYIndexOutOfRange = 1,
    pgtNoPalette = 2,
    pgtInvalidPaletteIndex = 3,
    pgtUnknownClipboardFormat = 4,
    pgtUnknownFileFormat = 6,
    pgtInvalid = 7, // "%S1 invalid"
    pgtInvalidValueFor = 20,
    pgtNegativeHeight = 21,
    pgtNegativeWidth = 22,
    pgtImageFiles = 25,
    pgtAllFiles = 26,
    pgtInvalidSizeOf = 27,
    pgtWarning = 28,
    pgtAborted = 29,
    pgtNotSupportedSubformat = 30,
    pgtFailed = 31, // "%S1 failed"
    pgtUnexpectedEnd = 32,
    pgtUnknownSubformat = 33,
    pgtNotAFile = 34, // "Not a %S1 file"
    pgtOutOfRange = 41,
};

std::string PGLangStr(int Id);
std::string PGLangStr(int Id, const std::string& S1);
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2);
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2, const std::string& S3);

// Raises EPixelGraphic when entry k of the table does not carry id k. Runs at library start.
void CheckPGLangStrEntries(const TPGLangStrEntry* Entries, int Count);
