#include "settings/Settings.h"

#include "settings/Profile.h"
#include "settings/SysUtils.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

std::string resoluutio = "800x600";
int32_t taustavari = 0;
bool ohjekupla = true;
bool teema = true;
bool vakimus = true;
bool arvotaan = false;
bool yksikuva = false;
bool resomuutos = false;
bool nykyresb = true;
int32_t nopeus = 5;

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

int32_t ReadInteger(const std::string& path, const char* key, int32_t current) {
    std::string text = ReadProfileString(path, IniSection, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    int32_t value;
    return TryStrToInt(text, value) ? value : current;
}

bool ReadBool(const std::string& path, const char* key, bool current) {
    return ReadInteger(path, key, current ? 1 : 0) != 0;
}

void WriteString(const std::string& path, const char* key, const std::string& value) {
    WriteProfileString(path, IniSection, key, value);
}

void WriteBool(const std::string& path, const char* key, bool value) {
    WriteString(path, key, value ? "1" : "0");
}

} // namespace

std::string WindowsDirectory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string base = config && *config ? std::string(config) : HomeDirectory() + "/.config";
    return base + "/tuikelo/";
}

void LoadSettings() {
    const std::string path = IniPath();
    resoluutio = ReadProfileString(path, IniSection, "resoluutio", resoluutio);
    taustavari = ReadInteger(path, "taustavari", taustavari);
    ohjekupla = ReadBool(path, "ohjekupla", ohjekupla);
    teema = ReadBool(path, "teema", teema);
    vakimus = ReadBool(path, "vakimus", vakimus);
    arvotaan = ReadBool(path, "arvotaan", arvotaan);
    yksikuva = ReadBool(path, "yksikuva", yksikuva);
    resomuutos = ReadBool(path, "resomuutos", resomuutos);
    nykyresb = ReadBool(path, "nykyresb", nykyresb);
    nopeus = ReadInteger(path, "nopeus", nopeus);
}

void SaveSettings() {
    const std::string path = IniPath();
    WriteString(path, "resoluutio", resoluutio);
    WriteString(path, "taustavari", std::to_string(taustavari));
    WriteBool(path, "ohjekupla", ohjekupla);
    WriteBool(path, "teema", teema);
    WriteBool(path, "vakimus", vakimus);
    WriteBool(path, "arvotaan", arvotaan);
    WriteBool(path, "yksikuva", yksikuva);
    WriteBool(path, "resomuutos", resomuutos);
    WriteBool(path, "nykyresb", nykyresb);
    WriteString(path, "nopeus", std::to_string(nopeus));
}
