#pragma once
// Services of the run-time that every layer may use: the integer conversion, the
// process-wide pseudo-random generator, file tests and the atomic file rewrite.

#include "pgraphic/Exception.h"

#include <cstdint>
#include <string>
#include <string_view>

// The file errors are the project's general ones of pgraphic/Exception.h: EFOpenError (a
// file that exists but could not be opened for reading) and EWriteError ("Unable to write
// to %s"). One class per name in the whole program, so that the picture library and the
// settings can be linked together.

// Base of the other errors raised by the settings layer.
TUIKELO_EXCEPTION(ESysError, Exception);

// A text that is not an integer: "'%s' is not a valid integer value".
TUIKELO_EXCEPTION(EConvertError, ESysError);

// Optional leading blanks, then an optional sign and decimal digits, or "$" and
// hexadecimal digits; nothing may follow. Values outside 32 bits fail, they never wrap.
bool TryStrToInt(std::string_view text, int32_t& value);
// As TryStrToInt, raising EConvertError on failure.
int32_t StrToInt(std::string_view text);

// The process-wide generator starts from a fixed state in every process.
void Randomize();                // seeds it from the clock
void SetRandSeed(uint32_t seed); // a known state, for repeatable runs
int32_t Random(int32_t range);   // uniform in 0..range-1; 0 when range <= 0

bool FileExists(const std::string& path);             // an existing regular file (or a link to one)
std::string ExtractFilePath(const std::string& path); // up to and including the last "/"
std::string ExtractFileName(const std::string& path); // after the last "/"
std::string ExtractFileExt(const std::string& path);  // from the last "." of the file name

// Whole-file read; throws EFOpenError when the file cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

// Replaces the file's content atomically: a temporary file in the same directory is
// written, flushed to disk and renamed over the old one, so a crash or a full disk never
// leaves a half-written file. The file's directory is created (mode 0700) when missing.
// Any failure raises EWriteError("Unable to write to <path>") and leaves the old file as it was.
void WriteFileAtomic(const std::string& path, std::string_view bytes);
