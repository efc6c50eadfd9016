#include "platform/UserSettings.h"

#include "base/SysUtils.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

const char kScreenSaveUsePassword[] = "ScreenSaveUsePassword";
const char kScreenSavePasswordSource[] = "ScreenSavePasswordSource";

std::string StoreDirectory() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.config";
    }
    return base + "/tuikelo-platform";
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::optional<std::vector<std::string>> ReadLines() {
    std::ifstream in(DesktopStorePath(), std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TStoredValue Parse(const std::string& text) {
    TStoredValue v;
    v.kind = TStoredValue::NotInteger;
    if (text.empty() || text.size() > 10) return v;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return v;
        n = n * 10 + std::uint64_t(c - '0');
    }
    if (n > 0xFFFFFFFFu) return v;
    v.kind = TStoredValue::Integer;
    v.value = std::uint32_t(n);
    return v;
}

} // namespace

std::string DesktopStorePath() {
    return StoreDirectory() + "/desktop.conf";
}

std::optional<TStoredValue> ReadDesktopValue(const std::string& name) {
    auto lines = ReadLines();
    if (!lines) return std::nullopt;
    for (const std::string& line : *lines) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || Trim(line.substr(0, eq)) != name) continue;
        return Parse(Trim(line.substr(eq + 1)));
    }
    return TStoredValue{};
}

// The text of a value as written, trimmed; nullopt when the store or the name is missing.
static std::optional<std::string> ReadDesktopText(const std::string& name) {
    auto lines = ReadLines();
    if (!lines) return std::nullopt;
    for (const std::string& line : *lines) {
        std::size_t eq = line.find('=');
        if (eq == std::string::npos || Trim(line.substr(0, eq)) != name) continue;
        return Trim(line.substr(eq + 1));
    }
    return std::nullopt;
}

std::optional<TStoredValue> ReadScreenSaveUsePassword() {
    return ReadDesktopValue(kScreenSaveUsePassword);
}

void WriteDesktopValue(const std::string& name, const std::string& text) {
    std::vector<std::string> lines = ReadLines().value_or(std::vector<std::string>{});
    bool replaced = false;
    for (std::string& line : lines) {
        std::size_t eq = line.find('=');
        if (eq != std::string::npos && Trim(line.substr(0, eq)) == name) {
            line = name + "=" + text;
            replaced = true;
        }
    }
    if (!replaced) lines.push_back(name + "=" + text);

    std::string content;
    for (const std::string& line : lines) content += line + '\n';
    WriteFileAtomic(DesktopStorePath(), content);
}

void WriteScreenSaveUsePassword(std::uint32_t value) {
    WriteDesktopValue(kScreenSaveUsePassword, std::to_string(value));
}

TPasswordSource ReadScreenSavePasswordSource() {
    return ReadDesktopText(kScreenSavePasswordSource) == std::optional<std::string>("login")
               ? TPasswordSource::Login
               : TPasswordSource::Own;
}

void WriteScreenSavePasswordSource(TPasswordSource source) {
    WriteDesktopValue(kScreenSavePasswordSource, source == TPasswordSource::Login ? "login" : "own");
}
