/*
 * Reads and writes single values in a text file of "Name=Value" lines. Nothing is cached: a read
 * loads the file anew, and a write loads it, changes the named value and hands the whole text back
 * to be replaced. Lines with other names, or without an equals sign, are carried through a write
 * as they were. The typed functions at the end only fix the name and the form of the value.
 */
#include "platform/UserSettings.h"

#include "base/SysUtils.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

const char KScreenSaveUsePassword[] = "ScreenSaveUsePassword";
const char KScreenSavePasswordSource[] = "ScreenSavePasswordSource";

std::string StoreDirectory() {
    const char* Xdg = std::getenv("XDG_CONFIG_HOME");
    std::string Base;
    if (Xdg && *Xdg) {
        Base = Xdg;
    } else {
        const char* Home = std::getenv("HOME");
        Base = std::string(Home ? Home : "") + "/.config";
    }
    return Base + "/tuikelo-platform";
}

// Carriage returns go too, so a file with CRLF line ends reads the same. Blank text gives an empty
// string.
std::string Trim(const std::string& S) {
    std::size_t b = S.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    std::size_t e = S.find_last_not_of(" \t\r");
    return S.substr(b, e - b + 1);
}

// nullopt means the file could not be opened; an empty file gives an empty list instead.
std::optional<std::vector<std::string>> ReadLines() {
    std::ifstream In(DesktopStorePath(), std::ios::binary);
    if (!In) return std::nullopt;
    std::vector<std::string> Lines;
    std::string Line;
    while (std::getline(In, Line)) Lines.push_back(Line);
    return Lines;
}

TStoredValue Parse(const std::string& Text) {
    TStoredValue v;
    v.kind = TStoredValue::NotInteger;
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum. Longer text is
    // refused even when its extra digits are leading zeros.
    if (Text.empty() || Text.size() > 10) return v;
    std::uint64_t n = 0;
    for (char c : Text) {
        if (c < '0' || c > '9') return v;
        n = n * 10 + std::uint64_t(c - '0');
    }
    // 4294967295 is the last value accepted; 4294967296 has ten digits as well but ends here as
    // NotInteger.
    if (n > 0xFFFFFFFFu) return v;
    v.kind = TStoredValue::Integer;
    v.value = std::uint32_t(n);
    return v;
}

} // namespace

std::string DesktopStorePath() {
    return StoreDirectory() + "/desktop.conf";
}

std::optional<TStoredValue> ReadDesktopValue(const std::string& Name) {
    auto Lines = ReadLines();
    if (!Lines) return std::nullopt;
    // The first line with the name decides, even if its value is no integer. The split is at the
    // first equals sign, so a value may contain others.
    for (const std::string& Line : *Lines) {
        std::size_t Eq = Line.find('=');
        if (Eq == std::string::npos || Trim(Line.substr(0, Eq)) != Name) continue;
        return Parse(Trim(Line.substr(Eq + 1)));
    }
    // The store exists but lacks the name: kind is Missing, unlike the nullopt above.
    return TStoredValue{};
}

// The text of a value as written, trimmed; nullopt when the store or the name is missing.
static std::optional<std::string> ReadDesktopText(const std::string& Name) {
    auto Lines = ReadLines();
    if (!Lines) return std::nullopt;
    for (const std::string& Line : *Lines) {
        std::size_t Eq = Line.find('=');
        if (Eq == std::string::npos || Trim(Line.substr(0, Eq)) != Name) continue;
        return Trim(Line.substr(Eq + 1));
    }
    return std::nullopt;
}

std::optional<TStoredValue> ReadScreenSaveUsePassword() {
    return ReadDesktopValue(KScreenSaveUsePassword);
}

void WriteDesktopValue(const std::string& Name, const std::string& Text) {
    std::vector<std::string> Lines = ReadLines().value_or(std::vector<std::string>{});
    bool Replaced = false;
    // No break after a match: duplicates of the name all get the new text, so they cannot
    // disagree.
    for (std::string& Line : Lines) {
        std::size_t Eq = Line.find('=');
        if (Eq != std::string::npos && Trim(Line.substr(0, Eq)) == Name) {
            Line = Name + "=" + Text;
            Replaced = true;
        }
    }
    if (!Replaced) Lines.push_back(Name + "=" + Text);

    std::string Content;
    for (const std::string& Line : Lines) Content += Line + '\n';
    WriteFileAtomic(DesktopStorePath(), Content);
}

void WriteScreenSaveUsePassword(std::uint32_t Value) {
    WriteDesktopValue(KScreenSaveUsePassword, std::to_string(Value));
}

TPasswordSource ReadScreenSavePasswordSource() {
    // The comparison is exact after trimming: "Login" counts as Own, and so does nullopt.
    return ReadDesktopText(KScreenSavePasswordSource) == std::optional<std::string>("login")
               ? TPasswordSource::Login
               : TPasswordSource::Own;
}

void WriteScreenSavePasswordSource(TPasswordSource Source) {
    WriteDesktopValue(KScreenSavePasswordSource,
                      Source == TPasswordSource::Login ? "login" : "own");
}
