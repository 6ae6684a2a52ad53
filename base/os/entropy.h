// Unpredictable bytes from the operating system, for secrets such as the
// private exponent of a key agreement. Never derived from a clock.
#pragma once

#include <cstddef>

// Fills dst with bytes from the system's random source, blocking only until
// that source is first initialised after boot. False, with dst's contents
// unspecified, when the system cannot supply them.
bool OsGetRandomBytes(void* dst, size_t bytes);
