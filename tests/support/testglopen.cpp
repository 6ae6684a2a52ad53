// Opening a device of the graphics layer on the real drawing driver.

#include "tests/support/testglopen.h"

#include "engine/gr/dx9/dxddi.h"

#include "base/rtl/core/handle.h"

HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height, DdiExecuteProc execute) {
    // The entry is set before the device is created, so that creation already finds execute in
    // place.
    GrDdiSetInterface(DDI_INTERFACE_DX9, execute);
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, (int32_t)width);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, (int32_t)height);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // A created device may still fail its first commands. The flush's result tells, and the device
    // is closed here because the caller gets only null.
    if (!GrDeviceFlush(device)) {
        HandleClose((HHandle)device);
        return nullptr;
    }
    return device;
}

HGrDevice TestGlDeviceOpen(uint32_t width, uint32_t height) {
    return TestGlDeviceOpen(width, height, DxDdiExecute);
}
