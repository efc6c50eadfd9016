#pragma once

#include <cstdint>
#include <string>

// The picture library's texts in five language columns (English, German, French, Dutch,
// Spanish) plus an extra column; text N is entry N. Texts may hold "%S1", "%S2", "%S3".
struct TPGLangStrEntry {
    uint8_t Id;
    const char* Texts[6];
};

constexpr int PGLangStrEntryCount = 85;
extern const TPGLangStrEntry PGLangStrEntries[PGLangStrEntryCount];

// The column used for every text; 0 (English), set once when the library starts.
extern int PGLanguage;

std::string PGLangStr(int Id);
std::string PGLangStr(int Id, const std::string& S1);
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2);
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2, const std::string& S3);

// Raises EPixelGraphic when entry k of the table does not carry id k. Runs at library start.
void CheckPGLangStrEntries(const TPGLangStrEntry* Entries, int Count);
