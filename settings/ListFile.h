#pragma once
// The picture and sound lists: one entry a line, plain bytes, no header. Entries are
// paths and stay bytes: never trimmed, interpreted or tested for existence.
//
// Reading splits at CR LF, at a lone CR and at a lone LF; a line break at the very end
// adds no empty entry, an empty line inside the file is an empty entry, and a NUL byte
// ends the text as if the file ended there. Writing puts CR LF after every entry; an
// empty list gives an empty file.
//
// A list file is read up to MaxListFileBytes (16 MB, 100,000 paths of 160 bytes each) as if
// it ended there, so that no list file can fill the memory or hold up the start.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

inline constexpr size_t MaxListFileBytes = 16 << 20;

TStringList SplitListText(std::string_view Text);
std::string JoinListText(const TStringList& Entries);

// Throws EFOpenError when the file cannot be opened or read, or is no regular file.
TStringList LoadListFile(const std::string& Path);
// Atomic like every rewrite of our files; throws EWriteError("Unable to write to <path>").
void SaveListFile(const std::string& Path, const TStringList& Entries);
