// The drawing driver: driver interface 1 of the graphics layer.
//
// The layer hands the driver its queues of command records (grddi.h); the
// driver owns, per graphics device, the game window and a rendering device
// (OpenGL 3.3 core behind a Direct3D-9-shaped binding) and answers each
// record with one of the DDI_RESULT_* codes. Everything runs on the one
// thread that entered the driver first.
#pragma once

#include <cstdint>

struct DxContext;

// Runs bytes of back-to-back records for a device index; answers the last
// record's answer, with "device lost" and "skipped" reported as success.
uint32_t DxDdiExecute(uint32_t deviceIndex, uint32_t bytes, const void* records);

// Runs one record, bytesLeft bytes from the end of its hand-over, for a
// context (null when the device index has none) and sets *consumed to the
// bytes to step over: a draw batch's whole size.
uint32_t DxDdiDispatch(uint32_t deviceIndex, DxContext* context, const void* record, uint32_t bytesLeft,
                       uint32_t* consumed);
