#include "app/StartUp.h"

#include <charconv>

std::string FirstArgument;
std::string SecondArgument;

std::string UpperCaseArgument(std::string_view argument) {
    std::string upper(argument);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

TSaverMode DecideSaverMode(std::string_view a1) {
    const auto selects = [a1](char letter) {
        return a1.starts_with(letter) ||
               (a1.size() >= 2 && (a1[0] == '/' || a1[0] == '-') && a1[1] == letter);
    };
    if (selects('A')) return smChangePassword;
    if (selects('P')) return smPreview;
    if (selects('C') || a1.empty()) return smConfigure;
    return smRun;
}

std::optional<uint32_t> ParseWindowId(std::string_view text) {
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$"})
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            base = 16;
            break;
        }
    uint32_t id = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, id, base);
    if (text.empty() || error != std::errc() || stop != end || id == 0) return std::nullopt;
    return id;
}

THackRequest DecideHackRequest(int argc, const char* const* argv, const char* xscreensaverWindow) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "-root" || first == "--root") {
        const std::optional<uint32_t> host =
            xscreensaverWindow ? ParseWindowId(xscreensaverWindow) : std::nullopt;
        if (host) return {THackRequest::Window, *host};
        return {THackRequest::Root, 0};
    }
    if (first == "-window-id" || first == "--window-id") {
        const std::optional<uint32_t> id = argc > 2 ? ParseWindowId(argv[2]) : std::nullopt;
        if (id) return {THackRequest::Window, *id};
        return {THackRequest::BadWindowId, 0};
    }
    return {};
}
