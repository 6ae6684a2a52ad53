// The graphics device as the event system sees it.
//
// The frame system hands the event system its graphics device once, at its
// start; the event system validates it (sends its pending settings to the
// driver) and keeps a handle until the interactive context ends.
#pragma once

#include "engine/gr/grdevice.h"

// Gives the event system the graphics device (once, fatal "!s_grDevice" on a
// second call): it keeps a duplicate handle, closed when the interactive
// context ends, and validates the device, fatal "Failed to validate Gr device"
// when that fails.
void EventSetGrDevice(HGrDevice device);
