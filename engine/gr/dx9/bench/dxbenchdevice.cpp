// A device of the graphics layer on this driver for the benchmarks.

#include "engine/gr/dx9/bench/dxbenchdevice.h"

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grddi.h"

#include "base/rtl/handle.h"

#include <cstdlib>

HGrDevice DxBenchDeviceOpen(uint32_t width, uint32_t height) {
    // Set before the first device starts the renderer; a value the caller
    // put in the environment stands.
    setenv("LP_NUM_THREADS", "0", 0);
    GrDdiSetInterface(DDI_INTERFACE_DX9, DxDdiExecute);
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, (int32_t)width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, (int32_t)height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (!GrDeviceFlush(device)) {
        HandleClose((HHandle)device);
        return nullptr;
    }
    return device;
}
