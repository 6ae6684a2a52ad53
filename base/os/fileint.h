// Internal helpers of the file-system calls.
#pragma once

#include <cstdint>

struct timespec;

// Bytes of a UTF-8 path handed to the system, terminator included.
constexpr unsigned OS_SYSTEM_PATH_BYTES = 4096;

// Names of the system are any bytes but NUL; in the program a byte that is
// no part of a UTF-8 character is the lone surrogate U+DC00 + byte, so that
// every name (a HOME in another encoding) converts both ways unchanged.

// UTF-16 with "\" or "/" separators to UTF-8 with "/" for the system; false,
// with errno ENAMETOOLONG when it does not fit, EILSEQ for a lone surrogate
// that stands for no byte.
bool IOsPathToSystem(char dst[], unsigned dstBytes, const char16_t path[]);

// UTF-8 (or any bytes) from the system to UTF-16 with "\" separators; false
// when it does not fit (errno ENAMETOOLONG). A name that holds "\" is refused
// (EILSEQ).
bool IOsPathFromSystem(char16_t dst[], unsigned dstChars, const char path[]);

// Creates one folder with the given permission bits (less the umask).
bool IOsCreateDirectoryMode(const char16_t path[], unsigned mode);

// Seconds and nanoseconds since 1970 as a system file time (100 ns units
// since 1601).
uint64_t IOsFileTimeFromTimespec(const timespec& time);

// Bytes of a temporary file's suffix (".ks-new-" and sixteen hexadecimal
// digits), terminator included.
constexpr unsigned OS_TEMP_SUFFIX_BYTES = 25;

// A fresh random temporary suffix; false when the system has no random bytes.
bool IOsMakeTempSuffix(char dst[OS_TEMP_SUFFIX_BYTES]);
