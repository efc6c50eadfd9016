/*
 * Looks up and changes "key=value" lines in sectioned text files. Both directions split the text
 * into lines, find the section and then the key in it. A change rebuilds the text around the one
 * line concerned and carries the other lines over with their own breaks, so comments and layout
 * survive. The text functions work in memory; the path functions wrap them with file reading and
 * writing.
 */
#include "settings/Profile.h"

#include "base/SysUtils.h"

#include <optional>
#include <vector>

namespace {

// In bytes; the limit applies to a returned default as well.
constexpr size_t MaxValueLength = 1023;

// CR counts as blank because SplitLines leaves one in place when no LF follows it.
std::string_view Trim(std::string_view S) {
    const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r'; };
    while (!S.empty() && Blank(S.front())) S.remove_prefix(1);
    while (!S.empty() && Blank(S.back())) S.remove_suffix(1);
    return S;
}

// Ignores case for the letters a to z only; other bytes, such as those of UTF-8 letters, must be
// equal.
bool SameText(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char x = A[i], y = B[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// One line of the file, without its line break.
struct TLine {
    std::string_view text;   // as in the file, line break excluded
    std::string_view ending; // "\n", "\r\n" or "" for a last line without one
};

// The lines are views into Text, which must outlive them. A break at the very end adds no empty
// line.
std::vector<TLine> SplitLines(std::string_view Text) {
    std::vector<TLine> Lines;
    while (!Text.empty()) {
        const size_t Lf = Text.find('\n');
        std::string_view Line = Lf == std::string_view::npos ? Text : Text.substr(0, Lf);
        std::string_view Ending;
        if (Lf != std::string_view::npos) {
            // The ending is taken before the CR is cut from the line. For "a\r\nb", Lf is 2 and
            // Line is "a\r", so the ending is the two bytes from index 1 and the line becomes "a".
            Ending = Line.ends_with('\r') ? Text.substr(Lf - 1, 2) : Text.substr(Lf, 1);
            if (Line.ends_with('\r')) Line.remove_suffix(1);
            Text.remove_prefix(Lf + 1);
        } else {
            Text = {};
        }
        Lines.push_back({Line, Ending});
    }
    return Lines;
}

// The name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view Line) {
    Line = Trim(Line);
    if (!Line.starts_with('[')) return std::nullopt;
    const size_t Close = Line.find(']');
    // A header without its closing bracket still counts: "[Main" names "Main". With the bracket,
    // the rest of the line is ignored.
    if (Close == std::string_view::npos) return Trim(Line.substr(1));
    return Trim(Line.substr(1, Close - 1));
}

// The key of a "key=value" line.
std::optional<std::string_view> KeyName(std::string_view Line) {
    const std::string_view Trimmed = Trim(Line);
    // A line starting with ';' is a comment even when it contains '='.
    if (Trimmed.starts_with(';')) return std::nullopt;
    const size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos) return std::nullopt;
    return Trim(Line.substr(0, Eq));
}

// Takes off one matching pair at most; a lone quote or a mixed pair stays. Callers trim first, so
// blanks inside the quotes are kept.
std::string_view Unquote(std::string_view Value) {
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
        Value.back() == Value.front())
        return Value.substr(1, Value.size() - 2);
    return Value;
}

// Index range [first, last) of the body lines of the first matching section, if any.
struct TSection {
    size_t header;
    size_t first;
    size_t last;
};

std::optional<TSection> FindSection(const std::vector<TLine>& Lines, std::string_view Section) {
    for (size_t i = 0; i < Lines.size(); ++i) {
        const auto Name = SectionName(Lines[i].text);
        if (!Name || !SameText(*Name, Section)) continue;
        size_t End = i + 1;
        while (End < Lines.size() && !SectionName(Lines[End].text)) ++End;
        return TSection{i, i + 1, End};
    }
    return std::nullopt;
}

// Returns the first match, so reading and writing agree on which of several equal keys counts.
std::optional<size_t> FindKey(const std::vector<TLine>& Lines, const TSection& S,
                              std::string_view Key) {
    for (size_t i = S.first; i < S.last; ++i) {
        const auto Name = KeyName(Lines[i].text);
        if (Name && SameText(*Name, Key)) return i;
    }
    return std::nullopt;
}

} // namespace

std::string ReadProfileText(const std::string& Path) {
    try {
        return ReadFileBytes(Path, MaxIniFileBytes);
    } catch (const EFOpenError&) {
        // A file that cannot be opened reads as empty, which gives callers their defaults.
        return {};
    }
}

// Def is used only when the section or key is missing; a key with nothing after '=' gives an empty
// string.
std::string ProfileString(std::string_view Text, std::string_view Section, std::string_view Key,
                          std::string_view Def) {
    const std::vector<TLine> Lines = SplitLines(Text);
    std::string_view Value = Def;
    if (const auto S = FindSection(Lines, Section)) {
        if (const auto K = FindKey(Lines, *S, Key)) {
            const std::string_view Line = Lines[*K].text;
            // FindKey returns only lines with a '=', so find succeeds here. The first one
            // separates: "a=b=c" has the value "b=c".
            Value = Unquote(Trim(Line.substr(Line.find('=') + 1)));
        }
    }
    return std::string(Value.substr(0, MaxValueLength));
}

std::string ReadProfileString(const std::string& Path, std::string_view Section,
                              std::string_view Key, std::string_view Def) {
    return ProfileString(ReadProfileText(Path), Section, Key, Def);
}

// Returns the changed text and leaves Text alone. There are three cases: no such section, a key to
// replace, or a new key in an existing section.
std::string SetProfileValue(std::string_view Text, std::string_view Section, std::string_view Key,
                            std::string_view Value) {
    const std::vector<TLine> Lines = SplitLines(Text);
    // New lines follow the file's own line breaks.
    const std::string_view Newline =
        !Lines.empty() && Lines.front().ending == "\r\n" ? "\r\n" : "\n";
    const std::string Entry = std::string(Key) + "=" + std::string(Value);

    std::vector<std::string> Out;
    const auto Keep = [&](size_t I) {
        Out.push_back(std::string(Lines[I].text) + std::string(Lines[I].ending));
    };
    const auto S = FindSection(Lines, Section);
    if (!S) {
        for (size_t i = 0; i < Lines.size(); ++i) Keep(i);
        // Closes an unfinished last line and adds a blank one before the new section. Setting y=2
        // in B on "[A]\nx=1" gives "[A]\nx=1\n\n[B]\ny=2\n". An empty text gets no blank line.
        if (!Out.empty()) {
            if (Lines.back().ending.empty()) Out.back() += Newline;
            Out.push_back(std::string(Newline));
        }
        Out.push_back("[" + std::string(Section) + "]" + std::string(Newline));
        Out.push_back(Entry + std::string(Newline));
    } else if (const auto K = FindKey(Lines, *S, Key)) {
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (i != *K) {
                Keep(i);
                continue;
            }
            // The key keeps its spelling; only the value changes.
            const std::string_view Line = Lines[i].text;
            // Blanks around the key and '=' are dropped, but the line keeps its own ending, even
            // an empty one.
            const std::string_view Name = Trim(Line.substr(0, Line.find('=')));
            Out.push_back(std::string(Name) + "=" + std::string(Value) +
                          std::string(Lines[i].ending));
        }
    } else {
        // After the last non-blank line of the section, before the blank lines that
        // separate it from the next one.
        size_t At = S->last;
        while (At > S->first && Trim(Lines[At - 1].text).empty()) --At;
        // For "[A]", "x=1", a blank line and "[B]", At moves from 3 to 2, so the entry goes in
        // before the blank line.
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (i == At) Out.push_back(Entry + std::string(Newline));
            Keep(i);
            // Only the last line of a file can lack a break; without this the entry would be glued
            // to it.
            if (i + 1 == At && Lines[i].ending.empty()) Out.back() += Newline;
        }
        // The loop never reaches an index equal to the line count, so an entry at the very end is
        // added here.
        if (At == Lines.size()) Out.push_back(Entry + std::string(Newline));
    }
    std::string Result;
    for (const std::string& Line : Out) Result += Line;
    return Result;
}

void WriteProfileStrings(const std::string& Path, std::string_view Section,
                         const TProfileValues& Values) {
    std::string Text;
    // A missing file starts as empty text. One that exists but cannot be read must stop the write,
    // or its contents would be replaced by the new values alone.
    if (FileExists(Path)) {
        try {
            Text = ReadFileBytes(Path, MaxIniFileBytes);
        } catch (const EFOpenError&) {
            throw EWriteError("Unable to write to " + Path);
        }
    }
    // Each value is applied to the result of the one before, and the file is written once at the
    // end.
    for (const auto& [key, value] : Values) Text = SetProfileValue(Text, Section, key, value);
    WriteFileAtomic(Path, Text);
}

void WriteProfileString(const std::string& Path, std::string_view Section, std::string_view Key,
                        std::string_view Value) {
    WriteProfileStrings(Path, Section, {{std::string(Key), std::string(Value)}});
}
