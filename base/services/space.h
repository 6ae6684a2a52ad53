// The scratch space: one program-wide cache of work buffers.
//
// Per-frame and per-chunk work buffers of up to SPACE_CACHE_BYTES come from
// here and go back here instead of to the heap. A request takes the largest
// free buffer when that one covers it; otherwise that buffer is grown (in
// place when the heap can, else replaced, its contents dropped). Larger
// requests get a block of their own that is freed on return.
//
// Any thread may allocate and free; one lock guards the cache. Every block
// must be back when the program ends, which its exit checks.
#pragma once

#include <cstddef>
#include <cstdint>

// The largest buffer the space keeps for reuse.
constexpr size_t SPACE_CACHE_BYTES = 65536;

// A buffer of at least bytes (> 0) bytes, zero-filled when asked.
void* SpaceAlloc(size_t bytes, bool zeroFill);
// Returns a buffer from SpaceAlloc.
void SpaceFree(void* memory);

// The blocks the space knows, and how many of them are free.
void SpaceGetCounts(uint32_t* blocks, uint32_t* freeBlocks);
