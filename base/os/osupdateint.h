// The self-updater: what only the platform layer itself uses.
#pragma once

#include "base/os/osupdate.h"
#include "base/rtl/core/array.h"

#include <cstdint>

// Appends the whole content of a file that reports no size (/proc) to data.
bool IOsPatchReadProcFile(int fd, TArray<uint8_t>* data);

// Releases the update lock when this process holds it; the image it named
// is forgotten.
void IOsPatchUnlock();

// While the update lock is held: names the image (its SHA-256) that the
// started copy must be, or none (null).
bool IOsPatchWriteRecord(const uint8_t sha256[OS_PATCH_DIGEST_BYTES]);

// Lets the program that replaces this one (inherited) inherit the held update
// lock, or not.
void IOsPatchSetLockInherited(bool inherited);
