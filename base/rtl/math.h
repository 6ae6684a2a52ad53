// Small numeric services shared by all modules: bit positions and
// power-of-two arithmetic.
#pragma once

#include <cstdint>

// Index of the highest set bit; 0 for 0.
unsigned MathHighBitPos (uint32_t value);

// Index of the lowest set bit; the value must be non-zero.
unsigned MathLowBitPos (uint32_t value);

constexpr bool MathIsPow2 (uint32_t value) {
    return value && !(value & (value - 1));
}

// Raises value to the next multiple of a power of two.
uint32_t MathNextMultiplePow2 (uint32_t value, uint32_t multiple);

// A mask of the low bitCount bits (bitCount up to 32).
uint32_t MathBitMaskCreate (unsigned bitCount);
