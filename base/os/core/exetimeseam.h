// The sources under the executive's clocks, for the tests of every module:
// no test waits for time to pass. The program never calls these; the shared
// test kits (tests/support) wrap them.
#pragma once

#include <cstdint>

// The system's millisecond count (monotonic, wrapping at 2^32) and the system
// time as a FILETIME.
struct ExeTimeSource {
    uint32_t (*getSystemMs)();
    uint64_t (*getFileTime)();
};

// Installs source (a null source or a null member restores the system's own).
// The millisecond clock's offset is computed again at its next reading, as a
// new source is a new clock.
void IExeTimeSetSource(const ExeTimeSource* source);
