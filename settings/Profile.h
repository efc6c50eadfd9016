#pragma once
// Our INI files: section and key names compare without regard to ASCII case, blanks
// around keys and values are trimmed, a value in matching double or single quotes loses
// them, the first matching section and key win, and ";" starts a comment line.
// A write changes only the line of its key (or adds the key at the end of its section,
// or the section at the end of the file); every other line stays byte for byte.
//
// An INI file is read up to MaxIniFileBytes (1 MB, thousands of times what ours hold) as if it
// ended there; a rewrite keeps only that part.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr size_t MaxIniFileBytes = 1 << 20;

// The text of the INI file at path, or "" when it is missing or cannot be read.
std::string ReadProfileText(const std::string& Path);

// The value of section/key in an INI text, or def when the section or the key is missing.
// At most 1023 bytes come back.
std::string ProfileString(std::string_view Text, std::string_view Section, std::string_view Key,
                          std::string_view Def);

// The value of section/key in the file at path, or def when the file, the section or the
// key is missing or the file cannot be read. At most 1023 bytes come back.
std::string ReadProfileString(const std::string& Path, std::string_view Section,
                              std::string_view Key, std::string_view Def);

// The file's text with section/key set to value.
std::string SetProfileValue(std::string_view Text, std::string_view Section, std::string_view Key,
                            std::string_view Value);

using TProfileValues = std::vector<std::pair<std::string, std::string>>; // key, value

// Sets each key of section to its value, in order, in the file at path, creating the file
// when missing: one atomic rewrite for them all. A failure raises
// EWriteError("Unable to write to <path>") and leaves the file as it was.
void WriteProfileStrings(const std::string& Path, std::string_view Section,
                         const TProfileValues& Values);
// The same for one key.
void WriteProfileString(const std::string& Path, std::string_view Section, std::string_view Key,
                        std::string_view Value);
