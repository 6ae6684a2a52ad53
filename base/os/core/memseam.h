// The allocator's seam, for the tests of every module: an observer of the
// calling thread's requests for memory, so that a test can tell what a piece
// of code takes from the heap (a pool that recycles, a frame that allocates
// nothing). The program never calls this; the shared test kits
// (tests/support) wrap it.
#pragma once

#include <cstddef>

// Called for every request of the thread for a new or moved block: MemAlloc
// (and MemDup), MemRealloc that may move, MemAllocTable and MemAllocCached,
// with the requested size and the caller's source file and line. Resizing in
// place and freeing are no requests.
using MemAllocObserver = void (*)(void* param, size_t bytes, const char sourceFile[], int line);

// Installs the calling thread's observer (null: none) and answers the one it
// replaces, with its parameter in *previousParam when that is not null.
MemAllocObserver IMemSetAllocObserver(MemAllocObserver observer, void* param, void** previousParam);
