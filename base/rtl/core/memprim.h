// Raw memory primitives and the program-wide allocation operator.
//
// Byte copies, fills and comparisons over caller memory, the element count
// of an array, and MemNew / MemDelete, the named functions behind the global
// operators new and delete.
// A byte count of 0 is always allowed and touches nothing, whatever the
// pointers are.
#pragma once

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The number of elements of an array, for the bounds that buffers and
// assertions name.
template <class T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}

// Copies bytes between regions that must not overlap.
inline void MemCopy(void* dst, const void* src, size_t bytes) {
    if (!bytes)
        return;
    const uintptr_t dest = (uintptr_t)dst;
    const uintptr_t source = (uintptr_t)src;
    ASSERT((dest + bytes <= source) || (source + bytes <= dest));
    memcpy(dst, src, bytes);
}

// Copies bytes between regions that may overlap.
inline void MemMove(void* dst, const void* src, size_t bytes) {
    if (bytes)
        memmove(dst, src, bytes);
}

inline void MemSet(void* dst, uint8_t value, size_t bytes) {
    if (bytes)
        memset(dst, value, bytes);
}

inline void MemZero(void* dst, size_t bytes) {
    if (bytes)
        memset(dst, 0, bytes);
}

// Compares bytes as unsigned numbers; the result is exactly -1, 0 or 1.
inline int MemCmp(const void* a, const void* b, size_t bytes) {
    if (!bytes)
        return 0;
    const int result = memcmp(a, b, bytes);
    return (result > 0) - (result < 0);
}

// Zeroes bytes at data in a way the compiler may not drop as a dead store:
// for key material and secrets about to go out of use.
void MemWipe(void* data, size_t bytes);

// The program-wide allocation operator: a block of bytes from MemAlloc with
// no flags, tagged with this module's source. Never returns null.
void* MemNew(size_t bytes);

// The program-wide release operator; null is allowed.
void MemDelete(void* ptr);
