#pragma once
// Services of the run-time that every layer may use: the integer conversion, the
// process-wide pseudo-random generator, file tests and the atomic file rewrite.

#include "base/Exception.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The file errors are the project's general ones of base/Exception.h: EFOpenError (a file
// that exists but could not be opened for reading) and EWriteError ("Unable to write to %s").
// One class per name in the whole program, so that every layer can be linked with the others.

// Base of the other errors these services raise.
TUIKELO_EXCEPTION(ESysError, Exception);

// A text that is not an integer: "'%s' is not a valid integer value".
TUIKELO_EXCEPTION(EConvertError, ESysError);

// Optional leading blanks, then an optional sign and decimal digits, or "$" and
// hexadecimal digits; nothing may follow. Values outside 32 bits fail, they never wrap.
bool TryStrToInt(std::string_view Text, int32_t& Value);
// As TryStrToInt, raising EConvertError on failure.
int32_t StrToInt(std::string_view Text);

// The process-wide generator starts from a fixed state in every process.
void Randomize();                // seeds it from the clock
void SetRandSeed(uint32_t Seed); // a known state, for repeatable runs
int32_t Random(int32_t Range);   // uniform in 0..range-1; 0 when range <= 0

// Anything that exists but a directory (links followed): a FIFO or a device "exists" too, so
// that reading it reports the file-open error instead of passing it over in silence.
bool FileExists(const std::string& Path);

std::string ExtractFilePath(const std::string& Path); // up to and including the last "/"
std::string ExtractFileName(const std::string& Path); // after the last "/"
std::string ExtractFileExt(const std::string& Path);  // from the last "." of the file name

// The first maxBytes bytes of a regular file (all of a shorter one); the rest is not read.
// Throws EFOpenError when the file cannot be opened or read, and at once for a FIFO, a device
// or a directory: the open never waits for a writer.
std::string ReadFileBytes(const std::string& Path, size_t MaxBytes);

// Replaces the file's content atomically: a temporary file "<name>.XXXXXX" beside the file is
// written, flushed to disk and renamed over it, so a crash or a full disk never leaves a
// half-written file; temporaries left by an earlier crash are removed first. A symbolic link
// stays a link: its final target is rewritten (created when missing); a target that exists
// and is not a regular file is refused. The new file gets the old one's permission bits (0666
// for a new file), narrowed by the umask. The file's directory is created (mode 0700) when
// missing. Any failure raises EWriteError("Unable to write to <path>") and leaves the old file
// as it was.
void WriteFileAtomic(const std::string& Path, std::string_view Bytes);
