// Large pages for a thread's heap.
#pragma once

// Asks for large pages over the calling thread's heap: the mapping that holds
// its blocks and the reserve it grows into. For a thread whose heap fills
// frame-sized buffers that do not come through MemAlloc (a software
// renderer's targets and textures): a fresh page's first touch is a fault,
// and on a virtual machine the faults are most of what filling such a buffer
// costs. Only a hint: false when the heap's mapping was not found.
bool MemAdviseThreadHeap();
