// The graphics device as the event system sees it.
//
// The frame system hands the event system its graphics device once, at its
// start; the event system validates it (sends its pending settings to the
// driver) and keeps a handle until the interactive context ends. Until the
// graphics layer exists, validation is a procedure that a driver or a test
// installs; without one every device validates.
#pragma once

#include "base/rtl/handle.h"

HANDLE_DECLARE(HGrDevice);

// Sends the device's pending settings to the driver and flushes: true on
// success. A null device is the default device.
bool GrDeviceValidate (HGrDevice device);

using GrDeviceValidateProc = bool (*)(HGrDevice device);
// Installs what GrDeviceValidate calls (null: every device validates).
void GrDeviceSetValidateProc (GrDeviceValidateProc proc);

// Gives the event system the graphics device (once, fatal "!s_grDevice" on a
// second call): it keeps a duplicate handle, closed when the interactive
// context ends, and validates the device, fatal "Failed to validate Gr device"
// when that fails.
void EventSetGrDevice (HGrDevice device);
