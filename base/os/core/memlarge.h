// Large pages for a thread's heap.
#pragma once

#include <cstddef>

// Asks for large pages over the calling thread's heap (the mapping that holds
// its blocks and the reserve it grows into), and has the heap take growBytes
// more of its reserve at once, which it keeps: a heap grows by what each
// request needs, and a large page only fits where a whole one is already part
// of the heap. For a thread whose heap fills frame-sized buffers that do not
// come through MemAlloc (a software renderer's targets and textures): a
// fresh page's first touch is a fault, and on a virtual machine the faults
// are most of what filling such a buffer costs. growBytes is cut below the
// size from which the heap maps blocks on their own. Only a hint: false when
// the heap's mapping was not found.
bool MemAdviseThreadHeap(size_t growBytes);
