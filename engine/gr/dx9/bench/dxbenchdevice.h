// A device of the graphics layer on this driver, for the driver's benchmarks
// that draw and present real frames (on llvmpipe where there is no display).
#pragma once

#include "engine/gr/grdevice.h"

#include <cstdint>

// A windowed device of width x height pixels on the GL binding; null when
// no video system starts. The software renderer draws on the calling
// thread, as in the tests, so that a figure is one thread's work.
HGrDevice DxBenchDeviceOpen(uint32_t width, uint32_t height);
