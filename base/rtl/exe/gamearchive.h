// The game archive: the one archive that holds the game's data, opened at
// start-up and made the default archive of the file layer, so that every
// module reads its files by id.
//
// Its path is the value of the "-dat" option of the command line (also
// "/dat", in any case: "-dat <path>"), else "Kestrune.dat" in the base
// folder. A missing or empty file becomes a new, empty archive. The full
// command-line parser takes over the option once it exists.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Opens the archive named by commandLine (the whole line, program path
// first, as OsGetCommandLine gives it) for reading and writing, and makes it
// the default archive. Null with *error (the file layer's codes) when it
// does not open. Only on a thread without a property context.
HArchive GameArchiveOpen (const char16_t commandLine[], uint32_t* error);
// Closes it; nothing when none is open.
void GameArchiveClose ();

// The path GameArchiveOpen takes from commandLine, cut to dstChars.
void GameArchiveGetPath (const char16_t commandLine[], char16_t dst[], unsigned dstChars);
