/*
 * Moves the settings between TSaverSettings and the INI file by expanding the
 * TUIKELO_SAVER_SETTINGS list in both directions. Loading reads the text once and gives each field
 * to the ReadValue overload of its type, with the present value as fallback; saving collects the
 * ValueText of each field for one write. A setting of another type needs an overload of both.
 */
#include "settings/Settings.h"

#include "base/StateDirectory.h"
#include "base/SysUtils.h"
#include "settings/Profile.h"

#include <cstdlib>

namespace {

std::string IniPath() {
    return ConfigDirectory() + IniFileName;
}

void ReadValue(std::string_view Text, const char* Key, std::string& Value) {
    Value = ProfileString(Text, IniSection, Key, Value);
}

void ReadValue(std::string_view Text, const char* Key, int32_t& Value) {
    std::string Number = ProfileString(Text, IniSection, Key, "");
    // TryStrToInt knows hexadecimal only by its "$", so "0xFF" becomes "$FF" and reads as 255.
    if (Number.size() > 2 && Number[0] == '0' && (Number[1] == 'x' || Number[1] == 'X'))
        Number = "$" + Number.substr(2);
    int32_t Read;
    if (TryStrToInt(Number, Read)) Value = Read;
}

void ReadValue(std::string_view Text, const char* Key, bool& Value) {
    // Starts from the present value, so a missing or unreadable number keeps it; a 2 or -1 read
    // here counts as true.
    int32_t Number = Value ? 1 : 0;
    ReadValue(Text, Key, Number);
    Value = Number != 0;
}

std::string ValueText(const std::string& Value) {
    return Value;
}

std::string ValueText(int32_t Value) {
    return std::to_string(Value);
}

std::string ValueText(bool Value) {
    return Value ? "1" : "0";
}

} // namespace

std::string ConfigDirectory() {
    const char* Config = std::getenv("XDG_CONFIG_HOME");
    const std::string Base = Config && *Config ? std::string(Config) : HomeDirectory() + "/.config";
    return Base + "/tuikelo/";
}

void LoadSettings(TSaverSettings& settings) {
    const std::string text = ReadProfileText(IniPath());
#define TUIKELO_READ_SETTING(Type, Field, Key, Default) ReadValue(text, Key, settings.Field);
    TUIKELO_SAVER_SETTINGS(TUIKELO_READ_SETTING)
#undef TUIKELO_READ_SETTING
}

void SaveSettings(const TSaverSettings& settings) {
    const TProfileValues Values = {
#define TUIKELO_WRITE_SETTING(Type, Field, Key, Default) {Key, ValueText(settings.Field)},
        TUIKELO_SAVER_SETTINGS(TUIKELO_WRITE_SETTING)
#undef TUIKELO_WRITE_SETTING
    };
    WriteProfileStrings(IniPath(), IniSection, Values);
}
