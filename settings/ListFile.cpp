/*
 * Converts between the bytes of a list file and its entries.
 */
#include "settings/ListFile.h"

#include "base/SysUtils.h"

TStringList SplitListText(std::string_view Text) {
    // Without a NUL, find gives npos and the whole text stays.
    Text = Text.substr(0, Text.find('\0'));
    TStringList Entries;
    size_t Start = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] != '\r' && Text[i] != '\n') continue;
        Entries.emplace_back(Text.substr(Start, i - Start));
        // Skips the LF of a CR LF pair, which would otherwise add an empty entry: "a\r\nb" gives
        // "a" and "b".
        if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
        Start = i + 1;
    }
    // A last line without a break still counts.
    if (Start < Text.size()) Entries.emplace_back(Text.substr(Start));
    return Entries;
}

std::string JoinListText(const TStringList& Entries) {
    std::string Text;
    for (const std::string& Entry : Entries) {
        Text += Entry;
        Text += "\r\n";
    }
    return Text;
}

TStringList LoadListFile(const std::string& Path) {
    return SplitListText(ReadFileBytes(Path, MaxListFileBytes));
}

void SaveListFile(const std::string& Path, const TStringList& Entries) {
    WriteFileAtomic(Path, JoinListText(Entries));
}
