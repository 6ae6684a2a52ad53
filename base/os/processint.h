// Process settings: what only the platform layer itself uses.
#pragma once

#include <cstddef>

// The base folder as UTF-8 (the form the system calls take), fixing and
// creating the default as OsGetBaseDir does. Async-signal-safe: the fatal
// reporter calls it from signal handlers. False, with dst empty, when no base
// folder can be had or it does not fit.
bool IOsGetBaseDirUtf8 (char dst[], size_t dstBytes);
