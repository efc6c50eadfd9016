#include "settings/Settings.h"

#include "base/StateDirectory.h"
#include "base/SysUtils.h"
#include "settings/Profile.h"

#include <cstdlib>

namespace {

std::string IniPath() {
    return ConfigDirectory() + IniFileName;
}

void ReadValue(std::string_view text, const char* key, std::string& value) {
    value = ProfileString(text, IniSection, key, value);
}

void ReadValue(std::string_view text, const char* key, int32_t& value) {
    std::string number = ProfileString(text, IniSection, key, "");
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
        number = "$" + number.substr(2);
    int32_t read;
    if (TryStrToInt(number, read)) value = read;
}

void ReadValue(std::string_view text, const char* key, bool& value) {
    int32_t number = value ? 1 : 0;
    ReadValue(text, key, number);
    value = number != 0;
}

std::string ValueText(const std::string& value) {
    return value;
}

std::string ValueText(int32_t value) {
    return std::to_string(value);
}

std::string ValueText(bool value) {
    return value ? "1" : "0";
}

} // namespace

std::string ConfigDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config ? std::string(config) : HomeDirectory() + "/.config";
    return base + "/tuikelo/";
}

void LoadSettings(TSaverSettings& settings) {
    const std::string text = ReadProfileText(IniPath());
#define TUIKELO_READ_SETTING(Type, Field, Key, Default) ReadValue(text, Key, settings.Field);
    TUIKELO_SAVER_SETTINGS(TUIKELO_READ_SETTING)
#undef TUIKELO_READ_SETTING
}

void SaveSettings(const TSaverSettings& settings) {
    const TProfileValues values = {
#define TUIKELO_WRITE_SETTING(Type, Field, Key, Default) {Key, ValueText(settings.Field)},
        TUIKELO_SAVER_SETTINGS(TUIKELO_WRITE_SETTING)
#undef TUIKELO_WRITE_SETTING
    };
    WriteProfileStrings(IniPath(), IniSection, values);
}
