// Process settings: what only the platform layer itself uses.
#pragma once

#include <cstddef>
#include <cstdint>

// The base folder as UTF-8 (the form the system calls take), fixing and
// creating the default as OsGetBaseDir does. Async-signal-safe: the fatal
// reporter calls it from signal handlers. False, with dst empty, when no base
// folder can be had or it does not fit.
bool IOsGetBaseDirUtf8(char dst[], size_t dstBytes);

// Opens the file name in the base folder for writing, as the program's own
// logs and dumps are opened: never through a link (O_NOFOLLOW), created
// 0600, only a regular file of this user, made 0600 when an earlier run left
// it otherwise. flags adds to O_WRONLY | O_CREAT (O_APPEND, O_TRUNC,
// O_EXCL). -1 (errno set) when there is no base folder or the open fails.
// Async-signal-safe.
int IOsOpenBaseDirFile(const char name[], int flags);

// What makes the base folder once it is named: PathCreateDirectory unless a
// test puts its own in place (null restores it).
using IOsBaseDirFolderProc = unsigned (*)(const char16_t path[], uint32_t flags);
void IOsBaseDirSetFolderProc(IOsBaseDirFolderProc proc);
