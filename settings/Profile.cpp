#include "settings/Profile.h"

#include "base/SysUtils.h"

#include <optional>
#include <vector>

namespace {

constexpr size_t MaxValueLength = 1023;

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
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

std::vector<TLine> SplitLines(std::string_view text) {
    std::vector<TLine> lines;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = lf == std::string_view::npos ? text : text.substr(0, lf);
        std::string_view ending;
        if (lf != std::string_view::npos) {
            ending = line.ends_with('\r') ? text.substr(lf - 1, 2) : text.substr(lf, 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            text.remove_prefix(lf + 1);
        } else {
            text = {};
        }
        lines.push_back({line, ending});
    }
    return lines;
}

// The name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (!line.starts_with('[')) return std::nullopt;
    const size_t close = line.find(']');
    if (close == std::string_view::npos) return Trim(line.substr(1));
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line.
std::optional<std::string_view> KeyName(std::string_view line) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.starts_with(';')) return std::nullopt;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Index range [first, last) of the body lines of the first matching section, if any.
struct TSection {
    size_t header;
    size_t first;
    size_t last;
};

std::optional<TSection> FindSection(const std::vector<TLine>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !SameText(*name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return TSection{i, i + 1, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<TLine>& lines, const TSection& s,
                              std::string_view key) {
    for (size_t i = s.first; i < s.last; ++i) {
        const auto name = KeyName(lines[i].text);
        if (name && SameText(*name, key)) return i;
    }
    return std::nullopt;
}

} // namespace

std::string ReadProfileText(const std::string& path) {
    try {
        return ReadFileBytes(path, MaxIniFileBytes);
    } catch (const EFOpenError&) {
        return {};
    }
}

std::string ProfileString(std::string_view text, std::string_view section, std::string_view key,
                          std::string_view def) {
    const std::vector<TLine> lines = SplitLines(text);
    std::string_view value = def;
    if (const auto s = FindSection(lines, section)) {
        if (const auto k = FindKey(lines, *s, key)) {
            const std::string_view line = lines[*k].text;
            value = Unquote(Trim(line.substr(line.find('=') + 1)));
        }
    }
    return std::string(value.substr(0, MaxValueLength));
}

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view def) {
    return ProfileString(ReadProfileText(path), section, key, def);
}

std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
    const std::vector<TLine> lines = SplitLines(text);
    // New lines follow the file's own line breaks.
    const std::string_view newline =
        !lines.empty() && lines.front().ending == "\r\n" ? "\r\n" : "\n";
    const std::string entry = std::string(key) + "=" + std::string(value);

    std::vector<std::string> out;
    const auto keep = [&](size_t i) {
        out.push_back(std::string(lines[i].text) + std::string(lines[i].ending));
    };
    const auto s = FindSection(lines, section);
    if (!s) {
        for (size_t i = 0; i < lines.size(); ++i) keep(i);
        if (!out.empty()) {
            if (lines.back().ending.empty()) out.back() += newline;
            out.push_back(std::string(newline));
        }
        out.push_back("[" + std::string(section) + "]" + std::string(newline));
        out.push_back(entry + std::string(newline));
    } else if (const auto k = FindKey(lines, *s, key)) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != *k) {
                keep(i);
                continue;
            }
            // The key keeps its spelling; only the value changes.
            const std::string_view line = lines[i].text;
            const std::string_view name = Trim(line.substr(0, line.find('=')));
            out.push_back(std::string(name) + "=" + std::string(value) +
                          std::string(lines[i].ending));
        }
    } else {
        // After the last non-blank line of the section, before the blank lines that
        // separate it from the next one.
        size_t at = s->last;
        while (at > s->first && Trim(lines[at - 1].text).empty()) --at;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == at) out.push_back(entry + std::string(newline));
            keep(i);
            if (i + 1 == at && lines[i].ending.empty()) out.back() += newline;
        }
        if (at == lines.size()) out.push_back(entry + std::string(newline));
    }
    std::string result;
    for (const std::string& line : out) result += line;
    return result;
}

void WriteProfileStrings(const std::string& path, std::string_view section,
                         const TProfileValues& values) {
    std::string text;
    if (FileExists(path)) {
        try {
            text = ReadFileBytes(path, MaxIniFileBytes);
        } catch (const EFOpenError&) {
            throw EWriteError("Unable to write to " + path);
        }
    }
    for (const auto& [key, value] : values) text = SetProfileValue(text, section, key, value);
    WriteFileAtomic(path, text);
}

void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
    WriteProfileStrings(path, section, {{std::string(key), std::string(value)}});
}
