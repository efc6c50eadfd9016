/*
 * Turns the command line into decisions: the run mode, the window ids and whether to draw into a
 * host's window. WindowIdArgument throws on bad text, and HackWindowId turns that into an empty
 * result from which DecideHackRequest picks a fallback or an error. OpenStandardDescriptors stands
 * apart and has to run before other code opens descriptors.
 */
#include "app/StartUp.h"

#include "base/SysUtils.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

bool OpenStandardDescriptors() {
    for (int Fd = 0; Fd <= 2; ++Fd) {
        if (::fcntl(Fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free descriptor: this one, as those below it are open.
        const int Opened = ::open("/dev/null", O_RDWR);
        // Either the open failed with -1 or another number came back, which is closed again so
        // that it does not leak.
        if (Opened != Fd) {
            if (Opened >= 0) ::close(Opened);
            return false;
        }
    }
    return true;
}

std::string UpperCaseArgument(std::string_view Argument) {
    std::string Upper(Argument);
    for (char& c : Upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return Upper;
}

TSaverMode DecideSaverMode(std::string_view FirstArgument) {
    // Only the start of the argument counts, so "/CONFIG" selects C just as "C" does, while "/S"
    // matches no letter and runs the saver. Lower-case letters are not recognised here.
    const auto Selects = [FirstArgument](char Letter) {
        return FirstArgument.starts_with(Letter) ||
               (FirstArgument.size() >= 2 && (FirstArgument[0] == '/' || FirstArgument[0] == '-') &&
                FirstArgument[1] == Letter);
    };
    if (Selects('A')) return TSaverMode::ChangePassword;
    if (Selects('P')) return TSaverMode::Preview;
    if (Selects('C') || FirstArgument.empty()) return TSaverMode::Configure;
    return TSaverMode::Run;
}

// Blanks are skipped only to find the prefix: " 0x1A" becomes "$1A", which is 26. Other text goes
// to TryStrToInt unchanged, as does a bare "0x". A negative value wraps on the cast, so -1 returns
// 4294967295.
uint32_t WindowIdArgument(std::string_view Text) {
    std::string_view Digits = Text;
    while (!Digits.empty() && (Digits.front() == ' ' || Digits.front() == '\t'))
        Digits.remove_prefix(1);
    int32_t Value = 0;
    // "0x" hex is read as the "$" hex it means.
    const bool ZeroX =
        Digits.size() > 2 && Digits[0] == '0' && (Digits[1] == 'x' || Digits[1] == 'X');
    if (ZeroX ? TryStrToInt("$" + std::string(Digits.substr(2)), Value) : TryStrToInt(Text, Value))
        return static_cast<uint32_t>(Value);
    throw EConvertError("'" + std::string(Text) + "' is not a valid integer value");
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

// The literals are joined at compile time, so TUIKELO_VERSION must be defined as a string literal.
std::string VersionText() {
    return "tuikelo " TUIKELO_VERSION "\n";
}

std::optional<uint32_t> HackWindowId(std::string_view Text) {
    try {
        const uint32_t Id = WindowIdArgument(Text);
        // The upper limit catches negative input, which has wrapped to a value above INT32_MAX.
        if (Id != 0 && Id <= INT32_MAX) return Id;
    } catch (const EConvertError&) {
    }
    return std::nullopt;
}

// Compares the arguments as typed, so "-ROOT" is no hack request. An unusable XSCREENSAVER_WINDOW
// falls back to the root window, whereas a missing or unusable id after "-window-id" is reported
// as BadWindowId.
THackRequest DecideHackRequest(int Argc, const char* const* Argv, const char* XscreensaverWindow) {
    const std::string_view First = Argc > 1 ? Argv[1] : "";
    if (First == "-root" || First == "--root") {
        const std::optional<uint32_t> Host =
            XscreensaverWindow ? HackWindowId(XscreensaverWindow) : std::nullopt;
        if (Host) return {THackRequest::Window, *Host};
        return {THackRequest::Root, 0};
    }
    if (First == "-window-id" || First == "--window-id") {
        const std::optional<uint32_t> Id = Argc > 2 ? HackWindowId(Argv[2]) : std::nullopt;
        if (Id) return {THackRequest::Window, *Id};
        return {THackRequest::BadWindowId, 0};
    }
    return {};
}
