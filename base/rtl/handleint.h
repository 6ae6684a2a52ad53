// The handle table's internals, for its tests.
#pragma once

#include <cstdint>

// Live handles and allocated chunks of 256 records, read under the handle lock.
uint32_t IHandleGetAllocCount();
uint32_t IHandleGetChunkCount();
