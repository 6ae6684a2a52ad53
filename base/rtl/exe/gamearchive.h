// The game archive: the one archive that holds the game's data, opened at
// start-up and made the default archive of the file layer, so that every
// module reads its files by id.
//
// Its path is the value of the program's "-dat" option, else "Kestrune.dat"
// in the base folder. A missing or empty file becomes a new, empty archive.
// The base folder's archive then takes, from the "Kestrune.dat" that ships
// in the program's folder, every file it lacks: a first start has the
// build's strings and fonts, and what the player's archive holds stays.
#pragma once

#include "base/rtl/file.h"

#include <cstdint>

// Opens the archive at datPath (null or empty: the base folder's) for
// reading and writing, and makes it the default archive. Null with *error
// (the file layer's codes; FILE_ERROR_PATH_NOT_FOUND when GameArchiveGetPath
// fails) when it does not open. Only on a thread without a property context.
HArchive GameArchiveOpen(const char16_t datPath[], uint32_t* error);
// Closes it; nothing when none is open.
void GameArchiveClose();

// The path GameArchiveOpen opens for datPath; false, with dst empty, when
// it does not fit dstChars or (without datPath) there is no base folder.
bool GameArchiveGetPath(const char16_t datPath[], char16_t dst[], unsigned dstChars);

// What an archive's failed open (its error, the file layer's codes) means
// and what the user can do about it, to follow "cannot open the archive
// <path>: " in a message; null for an error without such a text. For every
// writer of an archive: the game at its start and the tools that build one.
const char16_t* GameArchiveGetErrorText(uint32_t error);
