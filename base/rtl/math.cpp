/*
 * Computes bit positions, masks and power-of-two rounding with compiler builtins and unsigned
 * arithmetic, keeping no state.
 */
#include "base/rtl/math.h"

#include "base/os/err.h"

unsigned MathHighBitPos (uint32_t value) {
    return value ? 31u - (unsigned)__builtin_clz(value) : 0u;
}

unsigned MathLowBitPos (uint32_t value) {
    ASSERT(value);
    return (unsigned)__builtin_ctz(value);
}

uint32_t MathNextMultiplePow2 (uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // With multiple 8, value 13 gives 20 & ~7 = 16, and 16 stays 16.
    return (value + multiple - 1) & ~(multiple - 1);
}

uint32_t MathBitMaskCreate (unsigned bitCount) {
    const unsigned count = bitCount;
    ASSERT(count <= 8 * sizeof(unsigned));
    return count == 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}
