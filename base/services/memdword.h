// Copying 32-bit words.
#pragma once

#include "base/rtl/core/memprim.h"

#include <cstddef>
#include <cstdint>

// Copies count 32-bit words; the regions may overlap.
inline void MemCopyDwords(void* dst, const void* src, size_t count) {
    MemMove(dst, src, count * sizeof(uint32_t));
}
