// Fast reciprocal and square roots: the top mantissa bits (and for the roots
// the lowest exponent bit) pick a mantissa from a 256-entry table, and the
// exponent is computed directly.
//
// The tables are built at compile time in integer arithmetic, which gives
// exactly the rounding their rules ask for without relying on a constexpr
// square root.

#include "base/rtl/core/math.h"

#include <bit>

namespace {

constexpr uint32_t MATH_ROOT_ENTRIES = 256;
constexpr uint64_t MATH_MANTISSA_ONE = 1ull << 23;

// floor(sqrt(value)).
constexpr uint64_t IMathIntSqrt(uint64_t value) {
    uint64_t root = 0;
    for (uint64_t bit = 1ull << 31; bit; bit >>= 1) {
        const uint64_t trial = root | bit;
        if (trial * trial <= value)
            root = trial;
    }
    return root;
}

// The smallest q with q * q * divisor >= dividend: ceil(sqrt(dividend / divisor)).
constexpr uint64_t IMathIntSqrtQuotientUp(uint64_t dividend, uint64_t divisor) {
    uint64_t root = IMathIntSqrt(dividend / divisor);
    while (root * root * divisor < dividend)
        ++root;
    while (root && (root - 1) * (root - 1) * divisor >= dividend)
        --root;
    return root;
}

struct MathRootTables {
    uint32_t reciprocal[MATH_ROOT_ENTRIES];
    uint32_t sqrt[MATH_ROOT_ENTRIES];
    uint32_t reciprocalSqrt[MATH_ROOT_ENTRIES];
};

constexpr MathRootTables IMathBuildRootTables() {
    MathRootTables tables{};
    for (uint32_t i = 0; i < MATH_ROOT_ENTRIES; ++i) {
        // 2 / (1 + (i + 0.5) / 256) = 2^10 / (513 + 2i), rounded to nearest
        // in 23 bits; the odd divisor leaves no ties.
        const uint64_t twice = (2ull << 33) / (513 + 2 * i);
        tables.reciprocal[i] = (uint32_t)((twice + 1) / 2 - MATH_MANTISSA_ONE);
    }
    for (uint32_t j = 0; j < 128; ++j) {
        // Even exponent field: sqrt(2 (1 + (j + 1) / 128)) = sqrt((129 + j) / 64),
        // truncated; the last entry would reach 2 and stays just below.
        const uint64_t root = IMathIntSqrt((uint64_t)(129 + j) << 40);
        tables.sqrt[j] = root >= 2 * MATH_MANTISSA_ONE ? 0x7FFFFF : (uint32_t)(root - MATH_MANTISSA_ONE);
        // 2 / sqrt(2 (1 + (j + 1) / 128)) = 16 / sqrt(129 + j), rounded up;
        // the implicit one is part of the entry.
        tables.reciprocalSqrt[j] = (uint32_t)IMathIntSqrtQuotientUp(1ull << 54, 129 + j);
    }
    for (uint32_t j = 128; j < MATH_ROOT_ENTRIES; ++j) {
        // Odd exponent field: sqrt(1 + (j - 127) / 128) = sqrt((j + 1) / 128),
        // truncated. The entry keeps the implicit one, which carries into the
        // exponent and adds the half that the shift dropped.
        tables.sqrt[j] = (uint32_t)IMathIntSqrt((uint64_t)(j + 1) << 39);
        // 2 / sqrt((j + 1) / 128) = sqrt(512 / (j + 1)), rounded up.
        tables.reciprocalSqrt[j] = (uint32_t)(IMathIntSqrtQuotientUp(1ull << 55, j + 1) - MATH_MANTISSA_ONE);
    }
    return tables;
}

constexpr MathRootTables s_rootTables = IMathBuildRootTables();

static_assert(s_rootTables.sqrt[127] == 0x7FFFFF);
static_assert(s_rootTables.reciprocalSqrt[127] == 0x800000);

} // namespace

const uint32_t* MathGetReciprocalTable() {
    return s_rootTables.reciprocal;
}

const uint32_t* MathGetSqrtTable() {
    return s_rootTables.sqrt;
}

const uint32_t* MathGetReciprocalSqrtTable() {
    return s_rootTables.reciprocalSqrt;
}

// The wrap-around sums below also carry the sign of a negative argument into
// the result's sign bit for the reciprocal.
void MathReciprocal(float* x) {
    const uint32_t b = std::bit_cast<uint32_t>(*x);
    const uint32_t r = s_rootTables.reciprocal[(b >> 15) & 0xFF] - (b & 0xFF800000u) + 0x7E800001u;
    *x = std::bit_cast<float>(r);
}

void MathSqrt(float* x) {
    const uint32_t b = std::bit_cast<uint32_t>(*x);
    const uint32_t r = s_rootTables.sqrt[(b >> 16) & 0xFF] + (((b >> 24) + 63) << 23);
    *x = std::bit_cast<float>(r);
}

void MathReciprocalSqrt(float* x) {
    const uint32_t b = std::bit_cast<uint32_t>(*x);
    const uint32_t r = s_rootTables.reciprocalSqrt[(b >> 16) & 0xFF] - ((b >> 24) << 23) + 0x5E800000u;
    *x = std::bit_cast<float>(r);
}
