#include "base/rtl/core/memprim.h"

#include "base/os/core/mem.h"

void* MemNew(size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void MemDelete(void* ptr) {
    MemFree(ptr);
}

void MemWipe(void* data, size_t bytes) {
    ASSERT(data || !bytes);
    volatile uint8_t* dst = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        dst[i] = 0;
    // Keeps the stores ordered before whatever frees the memory.
    asm volatile("" : : "r"(data) : "memory");
}
