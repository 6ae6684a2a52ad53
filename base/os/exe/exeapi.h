// The executive: the bottom of the run-time.
//
// It owns the process-wide clocks every other module reads time from. The
// millisecond clock is unsigned 32-bit and starts less than 65,536 ms below a
// wrap of the signed or the unsigned range, so every run crosses a wrap early:
// compare its readings only by the sign of their 32-bit difference.
#pragma once

#include <cstdint>

// Milliseconds of the process-wide monotonic clock.
uint32_t ExeTimeGetMs ();

// The system time as a FILETIME: 100-ns units since 1601-01-01 00:00 UTC.
uint64_t ExeTimeGetFileTime ();

// Ensures the executive runs: starts whatever of the worker pool is missing.
// Adding an idle procedure and opening a file call it first.
void ExeInitialize ();

// Fatal when the calling thread must not block waiting for other threads: a
// worker outside its idle pass (while it executes file requests and their
// notify procedures). Any other thread may wait.
void AssertCanWait ();
