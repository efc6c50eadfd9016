#pragma once
// The picture and sound lists: one entry a line, plain bytes, no header. Entries are
// paths and stay bytes: never trimmed, interpreted or tested for existence.
//
// Reading splits at CR LF, at a lone CR and at a lone LF; a line break at the very end
// adds no empty entry, an empty line inside the file is an empty entry, and a NUL byte
// ends the text as if the file ended there. Writing puts CR LF after every entry; an
// empty list gives an empty file.

#include <string>
#include <string_view>
#include <vector>

using TStringList = std::vector<std::string>;

TStringList SplitListText(std::string_view text);
std::string JoinListText(const TStringList& entries);

// Throws EFOpenError when the file cannot be opened or read.
TStringList LoadListFile(const std::string& path);
// Atomic like every rewrite of our files; throws EWriteError("Unable to write to <path>").
void SaveListFile(const std::string& path, const TStringList& entries);
