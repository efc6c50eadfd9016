#include "settings/Settings.h"

#include "settings/Profile.h"
#include "settings/SysUtils.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

std::string IniPath() {
    return WindowsDirectory() + IniFileName;
}

void ReadValue(const std::string& path, const char* key, std::string& value) {
    value = ReadProfileString(path, IniSection, key, value);
}

void ReadValue(const std::string& path, const char* key, int32_t& value) {
    std::string text = ReadProfileString(path, IniSection, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    int32_t read;
    if (TryStrToInt(text, read)) value = read;
}

void ReadValue(const std::string& path, const char* key, bool& value) {
    int32_t number = value ? 1 : 0;
    ReadValue(path, key, number);
    value = number != 0;
}

void WriteValue(const std::string& path, const char* key, const std::string& value) {
    WriteProfileString(path, IniSection, key, value);
}

void WriteValue(const std::string& path, const char* key, int32_t value) {
    WriteValue(path, key, std::to_string(value));
}

void WriteValue(const std::string& path, const char* key, bool value) {
    WriteValue(path, key, std::string(value ? "1" : "0"));
}

} // namespace

std::string WindowsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config ? std::string(config) : HomeDirectory() + "/.config";
    return base + "/tuikelo/";
}

void LoadSettings(TSaverSettings& settings) {
    const std::string path = IniPath();
#define TUIKELO_READ_SETTING(Type, Field, Key, Default) ReadValue(path, Key, settings.Field);
    TUIKELO_SAVER_SETTINGS(TUIKELO_READ_SETTING)
#undef TUIKELO_READ_SETTING
}

void SaveSettings(const TSaverSettings& settings) {
    const std::string path = IniPath();
#define TUIKELO_WRITE_SETTING(Type, Field, Key, Default) WriteValue(path, Key, settings.Field);
    TUIKELO_SAVER_SETTINGS(TUIKELO_WRITE_SETTING)
#undef TUIKELO_WRITE_SETTING
}
