// A device of the graphics layer on this driver for the benchmarks.

#include "engine/gr/dx9/bench/dxbenchdevice.h"

#include "tests/support/testglopen.h"

#include <cstdlib>

HGrDevice DxBenchDeviceOpen(uint32_t width, uint32_t height) {
    // Set before the first device starts the renderer; a value the caller
    // put in the environment stands.
    setenv("LP_NUM_THREADS", "0", 0);
    return TestGlDeviceOpen(width, height);
}
