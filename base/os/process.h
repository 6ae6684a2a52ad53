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
const char16_t* OsGetCommandLine();

// Replaces the command line captured at start-up with the arguments main
// received (UTF-8).
void OsSetCommandLine(int argc, const char* const argv[]);

// Turns the system's core dumps off for this process and what it starts:
// they would carry its memory (a password, the session's keys) to a file
// anyone with the disk can read. The crash report writes a dump of its own,
// private to the user. False when the system refused.
bool OsDisableCoreDumps();

// Copies the base folder (it ends in a separator); false, with dst empty,
// when there is none or it does not fit dstChars (never a cut folder). The
// first call before any OsSetBaseDir fixes the default: $XDG_DATA_HOME/
// Kestrune/, else $HOME/.local/share/Kestrune/; with neither (absolute)
// there is none, rather than the current folder. The folder is created with
// its parents for the user alone (0700); an existing one of the user's own
// is made so, one of another user is refused. Failures leave it unset, so a
// later call or OsSetBaseDir may still fix one. OsGetBaseDirReport tells
// what was found.
bool OsGetBaseDir(unsigned dstChars, char16_t dst[]);

// Copies the cache folder (it ends in a separator): where the program keeps
// what it can make again, such as compiled shaders. $XDG_CACHE_HOME/
// Kestrune/, else $HOME/.cache/Kestrune/; with neither (absolute) there is
// none. It is created with its parents for the user alone (0700) and an
// existing one is made so; one of another user, or one that cannot be made
// private, is refused. False, with dst empty, when there is none or it does
// not fit dstChars. Looked up at every call: the folder may have gone.
bool OsGetCacheDir(unsigned dstChars, char16_t dst[]);

// Takes path as the base folder and creates it with its parents, unless a
// base folder is already fixed: the first setter wins, later calls do nothing.
void OsSetBaseDir(const char16_t path[]);

// Where the base folder came from, or why there is none.
enum : uint32_t {
    OS_BASE_DIR_NONE,        // not asked for yet
    OS_BASE_DIR_GIVEN,       // OsSetBaseDir
    OS_BASE_DIR_DATA_HOME,   // $XDG_DATA_HOME
    OS_BASE_DIR_HOME,        // $HOME
    OS_BASE_DIR_NO_HOME,     // neither variable names an absolute folder
    OS_BASE_DIR_TOO_LONG,    // the folder's path does not fit OS_BASE_DIR_CHARS
    OS_BASE_DIR_NOT_CREATED, // it could not be created or opened (error: the system's)
    OS_BASE_DIR_NOT_OWNED,   // it belongs to another user: refused
    OS_BASE_DIR_NOT_PRIVATE, // it could not be closed to other users (error: the system's)
};

struct OsBaseDirReport {
    uint32_t status; // OS_BASE_DIR_*
    // An existing folder that was open to others: its permission bits before
    // they became 0700; else 0.
    uint32_t oldMode;
    int error;                          // the system's error code of a failure, else 0
    char16_t folder[OS_BASE_DIR_CHARS]; // the folder last tried; empty when none could be named
};
void OsGetBaseDirReport(OsBaseDirReport* report);

// Keeps the title (cut to 255 bytes) and the flags word.
void OsSetAppTitle(const char title[], uint32_t flags);
const char* OsGetAppTitle();
uint32_t OsGetAppFlags();

// The precision-control bits of the floating-point control word, and their
// replacement (answering the previous bits).
uint32_t OsGetFpuPrecision();
uint32_t OsSetFpuPrecision(uint32_t precision);
