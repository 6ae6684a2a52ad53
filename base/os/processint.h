// Process settings: what only the platform layer itself uses.
#pragma once

#include <cstddef>
#include <cstdint>

// The base folder as UTF-8 (the form the system calls take), fixing and
// creating the default as OsGetBaseDir does. Async-signal-safe: the fatal
// reporter calls it from signal handlers. False, with dst empty, when no base
// folder can be had or it does not fit.
bool IOsGetBaseDirUtf8 (char dst[], size_t dstBytes);

// What makes the base folder once it is named: PathCreateDirectory unless a
// test puts its own in place (null restores it).
using IOsBaseDirFolderProc = unsigned (*)(const char16_t path[], uint32_t flags);
void IOsBaseDirSetFolderProc (IOsBaseDirFolderProc proc);
