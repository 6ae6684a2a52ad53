// The self-updater: what only the platform layer itself uses.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Appends the whole content of a file that reports no size (/proc) to data.
bool IOsPatchReadProcFile (int fd, TArray<uint8_t>* data);

// Releases the update lock when this process holds it.
void IOsPatchUnlock ();
