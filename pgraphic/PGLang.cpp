/*
 * Hands out the library's message texts by number in the current language and fills in their
 * placeholders. The forms with two and three arguments call the next shorter one and then put in
 * their own last argument; at the bottom lies a bounds-checked lookup of row Id and column
 * PGLanguage. Rows are found by position alone and the id in a row is not looked at, so a check
 * during static initialization makes sure that ids and positions agree. The table holds constants
 * only and is therefore ready before that check runs.
 */
#include "PGLang.h"

#include "PGExceptions.h"

// UTF-8 text; columns: English, German, French, Dutch, Spanish, extra.
const TPGLangStrEntry PGLangStrEntries[PGLangStrEntryCount] = {
    {0, {"", "", "", "", "", ""}},
    {1, {"X, Y index out of range", "", "", "", "", ""}},
    {2, {"No palette", "", "", "", "", ""}},
    {3, {"Invalid palette index", "", "", "", "", ""}},
    {4, {"Unknown clipboard format", "", "", "", "", ""}},
    {5, {"Invalid temporary file", "", "", "", "", ""}},
    {6,
     {"Unknown file format", "Unbekanntes Dateiformat", "Format de fichier inconnu",
      "Onbekend bestand formaat", "Formato de fichero desconocido", ""}},
    {7, {"%S1 invalid", "%S1 ungültig", "%S1 invalide", "%S1 ongeldig", "%S1 inválido", ""}},
    {8, {"black and white", "", "", "", "", ""}},
    {9, {"2 colors", "", "", "", "", ""}},
    {10, {"16 shades of gray", "", "", "", "", ""}},
    {11, {"16 system colors", "", "", "", "", ""}},
    {12, {"16 colors", "", "", "", "", ""}},
    {13, {"256 shades of gray", "", "", "", "", ""}},
    {14, {"256 colors", "", "", "", "", ""}},
    {15, {"16.7 million colors", "", "", "", "", ""}},
    {16, {"%S1 is empty", "", "", "", "", ""}},
    {17, {"The %S1 format cannot store %S2. Save with %S3 instead?", "", "", "", "", ""}},
    {18, {"The %S1 format stores %S3 in place of %S2.", "", "", "", "", ""}},
    {19, {"Unknown file extension \"%S1\"", "", "", "Onbekende bestand extensie", "", ""}},
    {20, {"Invalid value for %S1", "", "", "", "", ""}},
    {21, {"Negative height", "", "", "", "", ""}},
    {22, {"Negative width", "", "", "", "", ""}},
    {23, {"Source and destination of the filter are the same picture", "", "", "", "", ""}},
    {24, {"bit", "", "", "", "", ""}},
    {25, {"Image files", "", "", "", "", "Image files"}},
    {26, {"All files", "", "", "", "", ""}},
    {27, {"Invalid size of %S1", "", "", "", "", ""}},
    {28, {"Warning", "Warnung", "Avertissement", "Waarschuwing", "Atención", ""}},
    {29,
     {"Operation aborted on user request", "Vorgang auf Anwender-Wunsch abgebrochen",
      "Opération abandonnée par l'utilisateur.", "Voortgang door de gebruiker onderbroken",
      "Operación interrumpida por el usuario", ""}},
    {30, {"Not supported subformat", "", "", "", "", ""}},
    {31, {"%S1 failed", "", "", "", "", ""}},
    {32, {"Unexpected end of file", "", "", "", "", ""}},
    {33, {"Unknown subformat", "", "", "", "", ""}},
    {34, {"Not a %S1 file", "", "", "", "", ""}},
    {35, {"Width = 0 or Height = 0", "", "", "", "", ""}},
    {36, {"Invalid color resolution", "", "", "", "", ""}},
    {37, {"Unsupported field type %S1", "", "", "", "", ""}},
    {38, {"Invalid count of bytes in row %S1", "", "", "", "", ""}},
    {39, {"Unsupported Compression", "", "", "", "", ""}},
    {40, {"Saturation=0 and Hue defined", "", "", "", "", ""}},
    {41, {"%S1 out of range", "", "", "", "", ""}},
    {42, {"OK", "", "", "", "", ""}},
    {43, {"Cancel", "", "", "", "", ""}},
    {44, {"RGB Filter", "", "", "", "", ""}},
    {45, {"R", "", "", "", "", ""}},
    {46, {"G", "", "", "", "", ""}},
    {47, {"B", "", "", "", "", ""}},
    {48, {"CMY Filter", "", "", "", "", ""}},
    {49, {"C", "", "", "", "", ""}},
    {50, {"M", "", "", "", "", ""}},
    {51, {"Y", "", "", "", "", ""}},
    {52, {"YCbCr Filter", "", "", "", "", ""}},
    {53, {"Y", "", "", "", "", ""}},
    {54, {"Cb", "", "", "", "", ""}},
    {55, {"Cr", "", "", "", "", ""}},
    {56, {"HLS Filter", "", "", "", "", ""}},
    {57, {"H", "", "", "", "", ""}},
    {58, {"L", "", "", "", "", ""}},
    {59, {"S", "", "", "", "", ""}},
    {60, {"HSV Filter", "", "", "", "", ""}},
    {61, {"V", "", "", "", "", ""}},
    {62, {"Negative Filter", "", "", "", "", ""}},
    {63, {"Gamma", "", "", "", "", ""}},
    {64, {"RGB", "", "", "", "", ""}},
    {65, {"Y", "", "", "", "", ""}},
    {66, {"Brightness", "", "", "", "", ""}},
    {67, {"Contrast", "", "", "", "", ""}},
    {68, {"Apply on", "", "", "", "", ""}},
    {69, {"Brightness, Contrast, Gamma Filter", "", "", "", "", ""}},
    {70, {"Grayscale Filter", "", "", "", "", ""}},
    {71, {"RGB weighting", "", "", "", "", ""}},
    {72, {"Std. deviation", "", "", "", "", ""}},
    {73, {"Strength", "", "", "", "", ""}},
    {74, {"Sharpen", "", "", "", "", ""}},
    {75, {"Detail", "", "", "", "", ""}},
    {76, {"Smooth", "", "", "", "", ""}},
    {77, {"Radius", "", "", "", "", ""}},
    {78, {"Blur", "", "", "", "", ""}},
    {79, {"Contour", "", "", "", "", ""}},
    {80, {"White", "", "", "", "", ""}},
    {81, {"Black", "", "", "", "", ""}},
    {82, {"±", "", "", "", "", ""}},
    {83, {"°", "", "", "", "", ""}},
    {84, {"", "", "", "", "", ""}},
};

// The lookup accepts 0 to 5; any other value turns every text into an empty string instead of
// raising an error. A change counts from the next lookup on, while strings already handed out are
// copies and keep their language.
int PGLanguage = 0;

namespace {

std::string Text(int Id) {
    // Both indexes are checked before the table is touched, so Id 85 or -1 gives an empty string.
    // A cell left empty gives the same result, with no fall back to English: text 2 in column 1 is
    // "".
    if (Id < 0 || Id >= PGLangStrEntryCount || PGLanguage < 0 || PGLanguage > 5) return {};
    const char* T = PGLangStrEntries[Id].texts[PGLanguage];
    // An entry written with fewer than six texts would hold null pointers in the rest, and a
    // std::string must not be built from null.
    return T ? std::string(T) : std::string();
}

void ReplaceFirst(std::string& S, const char* Placeholder, const std::string& By) {
    // The 3 in the replacement is the length of "%S1", so a placeholder must be three characters
    // long. One that does not occur leaves S unchanged.
    auto Pos = S.find(Placeholder);
    if (Pos != std::string::npos) S.replace(Pos, 3, By);
}

// The table is checked once, before any picture is loaded.
[[maybe_unused]] const bool TableChecked =
    (CheckPGLangStrEntries(PGLangStrEntries, PGLangStrEntryCount), true);

} // namespace

// Placeholders are left standing: text 7 in English comes back as "%S1 invalid".
std::string PGLangStr(int Id) {
    return Text(Id);
}

// Text 34 with S1 "BMP" gives "Not a BMP file" in English. For a text without "%S1" the argument
// is dropped silently.
std::string PGLangStr(int Id, const std::string& S1) {
    std::string S = Text(Id);
    ReplaceFirst(S, "%S1", S1);
    return S;
}

// S1 is already in the text when "%S2" is looked for, so the search runs over the inserted words
// too.
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2) {
    std::string S = PGLangStr(Id, S1);
    ReplaceFirst(S, "%S2", S2);
    return S;
}

// Placeholders are matched by number, not by place in the sentence, so a translation may reorder
// them. Text 18 with "A", "B", "C" gives "The A format stores C in place of B."
std::string PGLangStr(int Id, const std::string& S1, const std::string& S2, const std::string& S3) {
    std::string S = PGLangStr(Id, S1, S2);
    ReplaceFirst(S, "%S3", S3);
    return S;
}

// Stops at the first mismatch: ids 0, 1, 3 throw at position 2, naming 2 and 3. When the throw
// comes from the static initializer above, no handler in main can catch it and the program ends.
void CheckPGLangStrEntries(const TPGLangStrEntry* Entries, int Count) {
    for (int k = 0; k < Count; ++k)
        if (Entries[k].id != k)
            throw EPixelGraphic("PGLangStrEntries order wrong " + std::to_string(k) + " and " +
                                std::to_string(Entries[k].id) + " are not identical");
}
