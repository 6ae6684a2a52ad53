// Internal helpers of the file-system calls.
#pragma once

#include <cstdint>

struct timespec;

// Bytes of a UTF-8 path handed to the system, terminator included.
constexpr unsigned OS_SYSTEM_PATH_BYTES = 4096;

// UTF-16 with "\" or "/" separators to UTF-8 with "/" for the system; false,
// with errno ENAMETOOLONG, when it does not fit.
bool IOsPathToSystem(char dst[], unsigned dstBytes, const char16_t path[]);

// UTF-8 from the system to UTF-16 with "\" separators; false when it does not
// fit or does not convert back to the same bytes (errno ENAMETOOLONG or
// EILSEQ). A name that holds "\" is refused (EILSEQ).
bool IOsPathFromSystem(char16_t dst[], unsigned dstChars, const char path[]);

// Creates one folder with the given permission bits (less the umask).
bool IOsCreateDirectoryMode(const char16_t path[], unsigned mode);

// Seconds and nanoseconds since 1970 as a system file time (100 ns units
// since 1601).
uint64_t IOsFileTimeFromTimespec(const timespec& time);
