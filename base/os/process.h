// Process settings.
//
// A handful of process-wide values fixed once at start-up and read
// everywhere: the command line as UTF-16 text, the base folder in which the
// program keeps its own files (log, crash dump), the application title with
// a flags word that crash reports print, and the floating-point precision.
// None of them is locked: they are set during start-up and only read later.
#pragma once

#include <cstdint>

// Characters of the base folder, terminator included.
constexpr unsigned OS_BASE_DIR_CHARS = 260;
// Bytes of the application title, terminator included.
constexpr unsigned OS_APP_TITLE_BYTES = 256;
// The precision-control bits of the x87 control word.
constexpr uint32_t OS_FPU_PRECISION_MASK = 0x300;

// The whole command line, program path included, as UTF-16 text. Arguments
// holding blanks are enclosed in double quotes.
const char16_t* OsGetCommandLine ();

// Replaces the command line captured at start-up with the arguments main
// received (UTF-8).
void OsSetCommandLine (int argc, const char* const argv[]);

// Copies the base folder (cut to dstChars, always terminated; it ends in a
// separator). The first call before any OsSetBaseDir fixes the default,
// $XDG_DATA_HOME/Kestrune/ or else $HOME/.local/share/Kestrune/, and creates
// it with its parents.
void OsGetBaseDir (unsigned dstChars, char16_t dst[]);

// Takes path as the base folder and creates it with its parents, unless a
// base folder is already fixed: the first setter wins, later calls do nothing.
void OsSetBaseDir (const char16_t path[]);

// Keeps the title (cut to 255 bytes) and the flags word.
void OsSetAppTitle (const char title[], uint32_t flags);
const char* OsGetAppTitle ();
uint32_t OsGetAppFlags ();

// The precision-control bits of the floating-point control word, and their
// replacement (answering the previous bits).
uint32_t OsGetFpuPrecision ();
uint32_t OsSetFpuPrecision (uint32_t precision);
