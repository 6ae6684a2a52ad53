// The executive's clocks, which every layer reads: the process-wide
// millisecond count and the system time.
#pragma once

#include <cstdint>

// Milliseconds of the process-wide monotonic clock.
uint32_t ExeTimeGetMs();

// The system time as a FILETIME: 100-ns units since 1601-01-01 00:00 UTC.
uint64_t ExeTimeGetFileTime();
