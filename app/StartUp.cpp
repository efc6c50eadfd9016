#include "app/StartUp.h"

#include "base/SysUtils.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

bool OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened != fd) {
            if (opened >= 0) ::close(opened);
            return false;
        }
    }
    return true;
}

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
    if (selects('A')) return TSaverMode::ChangePassword;
    if (selects('P')) return TSaverMode::Preview;
    if (selects('C') || a1.empty()) return TSaverMode::Configure;
    return TSaverMode::Run;
}

uint32_t WindowIdArgument(std::string_view text) {
    std::string_view digits = text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
        digits.remove_prefix(1);
    int32_t value = 0;
    // "0x" hex is read as the "$" hex it means.
    const bool zeroX =
        digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (zeroX ? TryStrToInt("$" + std::string(digits.substr(2)), value) : TryStrToInt(text, value))
        return static_cast<uint32_t>(value);
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string HelpText() {
    return "Usage: tuikelo [MODE [WINDOW-ID]]\n"
           "A photo-slideshow screen saver for X11.\n"
           "\n"
           "Modes, chosen by the first argument (\"/\", \"-\" or no prefix, any case):\n"
           "  /s               run the saver\n"
           "  /c               the setup dialog (also with no argument)\n"
           "  /p WINDOW-ID     draw the preview into the window WINDOW-ID\n"
           "  /a WINDOW-ID     change the screen-saver password (a dialog for WINDOW-ID)\n"
           "\n"
           "As a hack of XScreenSaver or another host:\n"
           "  -root                                draw on the root window\n"
           "  -window-id ID, --window-id ID        draw into the window ID\n"
           "  XSCREENSAVER_WINDOW (environment)    the window to draw into, when set\n"
           "\n"
           "Window ids are decimal, $hex or 0x hex.\n"
           "\n"
           "  -h, --help       print this help and exit\n"
           "  --version        print the version and exit\n";
}

std::string VersionText() {
    return "tuikelo " TUIKELO_VERSION "\n";
}

std::optional<uint32_t> HackWindowId(std::string_view text) {
    try {
        const uint32_t id = WindowIdArgument(text);
        if (id != 0 && id <= INT32_MAX) return id;
    } catch (const EConvertError&) {
    }
    return std::nullopt;
}

THackRequest DecideHackRequest(int argc, const char* const* argv, const char* xscreensaverWindow) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "-root" || first == "--root") {
        const std::optional<uint32_t> host =
            xscreensaverWindow ? HackWindowId(xscreensaverWindow) : std::nullopt;
        if (host) return {THackRequest::Window, *host};
        return {THackRequest::Root, 0};
    }
    if (first == "-window-id" || first == "--window-id") {
        const std::optional<uint32_t> id = argc > 2 ? HackWindowId(argv[2]) : std::nullopt;
        if (id) return {THackRequest::Window, *id};
        return {THackRequest::BadWindowId, 0};
    }
    return {};
}
