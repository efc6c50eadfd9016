#pragma once
// The saver's persisted settings and the three files in the per-user directory.

#include <cstdint>
#include <string>

inline constexpr char IniSection[] = "tuikelo";
inline constexpr char IniFileName[] = "tuikel.ini";
inline constexpr char PictureListFileName[] = "tuikel.txt";
inline constexpr char SoundListFileName[] = "tuikel2.txt";

// Every setting: its type, its field, its key in "tuikel.ini" and its default, in the order
// the file holds them. A line here is all a new setting needs to be loaded and saved.
#define TUIKELO_SAVER_SETTINGS(SETTING)                                                            \
    SETTING(std::string, resolution, "resoluutio", "800x600") /* display size while running */     \
    SETTING(int32_t, backgroundColor, "taustavari", 0)        /* 0x00BBGGRR, black */              \
    SETTING(bool, hints, "ohjekupla", true)                   /* setup dialog's hints */           \
    SETTING(bool, backgroundSound, "teema", true)             /* the sound list's first */         \
    SETTING(bool, reserved, "vakimus", true)                  /* kept, read by nothing */          \
    SETTING(bool, shuffle, "arvotaan", false)                 /* at every start */                 \
    SETTING(bool, singlePicture, "yksikuva", false)           /* not the five frames */            \
    SETTING(bool, changeResolution, "resomuutos", false)      /* to resolution */                  \
    SETTING(bool, keepCurrentResolution, "nykyresb", true)    /* the dialog's check box */         \
    SETTING(int32_t, intervalSeconds, "nopeus", 5)            /* between slideshow steps */     \
    SETTING(bool, allMonitors, "kaikkinaytot", true)          /* the show on every monitor */

// The settings as one value: the setup dialog edits one, a test run gets a copy of it,
// and a real run loads its own.
struct TSaverSettings {
#define TUIKELO_SETTING_FIELD(Type, Field, Key, Default) Type Field = Default;
    TUIKELO_SAVER_SETTINGS(TUIKELO_SETTING_FIELD)
#undef TUIKELO_SETTING_FIELD

    bool operator==(const TSaverSettings&) const = default;
};

// The per-user directory of the three files, "/" always appended:
// $XDG_CONFIG_HOME/tuikelo/, or ~/.config/tuikelo/ when that is unset or empty.
std::string ConfigDirectory();

// Reads the keys of "tuikel.ini" into Settings; a missing file, key or unreadable value
// leaves the field as it is.
void LoadSettings(TSaverSettings& Settings);
// Writes the keys in one atomic rewrite of the file; on failure raises EWriteError and
// the file stays as it was, every key included.
void SaveSettings(const TSaverSettings& Settings);
