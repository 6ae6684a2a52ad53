// Opening a device of the graphics layer on the real drawing driver, for
// the tests that hold pictures to golden images (testgldevice.h) and for the
// driver's benchmarks, which present real frames. Without a display the
// driver renders off screen through EGL.
#pragma once

#include "engine/gr/grddi.h"
#include "engine/gr/grdevice.h"

#include <cstdint>

// A windowed device of width x height pixels whose commands go to execute
// (the real driver's entry, or a test's wrapper around it); null when the
// driver starts no video system.
HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height, DdiExecuteProc execute);
// The same on the real driver's own entry.
HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height);
