#pragma once
// The saver's persisted settings, named after their keys in "tuikel.ini". Every field
// starts with its default; LoadSettings overwrites only what the file holds.

#include <cstdint>
#include <string>

inline constexpr char IniSection[] = "tuikelo";
inline constexpr char IniFileName[] = "tuikel.ini";
inline constexpr char PictureListFileName[] = "tuikel.txt";
inline constexpr char SoundListFileName[] = "tuikel2.txt";

extern std::string resoluutio; // display size while the saver runs, "800x600"
extern int32_t taustavari;     // background colour 0x00BBGGRR, black
extern bool ohjekupla;         // hint bubbles in the setup dialog
extern bool teema;             // background sound
extern bool vakimus;           // kept in the file, used by nothing
extern bool arvotaan;          // shuffle the play list at every start
extern bool yksikuva;          // single picture instead of the five-frame rotation
extern bool resomuutos;        // switch the display to resoluutio while running
extern bool nykyresb;          // the dialog's "keep current resolution" box
extern int32_t nopeus;         // seconds between slideshow steps

// The per-user directory of the three files, "/" always appended:
// $XDG_CONFIG_HOME/tuikelo/, or ~/.config/tuikelo/ when that is unset or empty.
std::string WindowsDirectory();

// Reads the ten keys of "tuikel.ini"; a missing file, key or unreadable value leaves the
// field as it is.
void LoadSettings();
// Writes the ten keys; raises EWriteError at the first key that cannot be written.
void SaveSettings();
