#pragma once
// Our INI files: section and key names compare without regard to ASCII case, blanks
// around keys and values are trimmed, a value in matching double or single quotes loses
// them, the first matching section and key win, and ";" starts a comment line.
// A write changes only the line of its key (or adds the key at the end of its section,
// or the section at the end of the file); every other line stays byte for byte.

#include <string>
#include <string_view>

// The value of section/key in the file at path, or def when the file, the section or the
// key is missing or the file cannot be read. At most 1023 bytes come back.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view def);

// The file's text with section/key set to value.
std::string SetProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value);

// Sets section/key to value in the file at path, creating the file when missing. The
// rewrite is atomic; a failure raises EWriteError("Unable to write to <path>").
void WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);
