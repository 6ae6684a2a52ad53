/*
 * Forwards allocation and release to the platform layer's MemAlloc and MemFree.
 */
#include "base/rtl/memprim.h"

#include "base/os/mem.h"

void* MemNew(size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void MemDelete(void* ptr) {
    MemFree(ptr);
}
