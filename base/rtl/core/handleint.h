// The handle table's internals, for its tests.
#pragma once

#include "base/rtl/core/handle.h"
#include "base/rtl/core/handleseam.h"

#include <cstdint>

// Allocated chunks of 256 records, read under the handle lock.
uint32_t IHandleGetChunkCount();
// Lookups of stale handles since the start of the run.
uint32_t IHandleGetStaleLookups();
// The record a handle names, whatever its generation: the same for every
// handle that record ever had.
uint32_t IHandleGetSlot(HHandle handle);
