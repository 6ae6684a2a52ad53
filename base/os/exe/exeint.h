// The executive's internals, shared by its own files and its tests.
#pragma once

#include <cstdint>

// The sources under the executive's clocks: the system's millisecond count
// (monotonic, wrapping at 2^32) and the system time as a FILETIME. Tests
// replace them so that no test waits for time to pass.
struct ExeTimeSource {
    uint32_t (*getSystemMs) ();
    uint64_t (*getFileTime) ();
};

// Installs source (a null source or a null member restores the system's own).
// The millisecond clock's offset is computed again at its next reading, as a
// new source is a new clock.
void IExeTimeSetSource (const ExeTimeSource* source);
