/*
 * Answers bit questions about 32-bit values and turns floats into integers by reading the bits of
 * a biased sum. Each public conversion asserts its range before the helper rounds; ceiling and
 * floor then move the result by one where rounding went the wrong way. No state is kept, so calls
 * may come in any order.
 */
#include "base/rtl/core/math.h"

#include "base/os/core/err.h"

#include <bit>

namespace {

// 1.75 * 2^23 and 1.5 * 2^23: a sum with either lies in [2^23, 2^24), where
// the float's last bit is worth one, so storing the sum rounds to an integer,
// ties to even. The low 22 bits then hold the integer, offset by 2^21 for the
// signed constant and not at all for the unsigned one.
constexpr float MATH_ROUND_SIGNED = 14680064.0f;
constexpr float MATH_ROUND_UNSIGNED = 12582912.0f;

void IMathCheckSigned(float val) {
    ASSERT(val >= -0x001FFFFF);
    // One step further the sum would reach 2^24, where floats are two apart. A NaN fails both
    // comparisons.
    ASSERT(val <= 0x001FFFFF);
}

void IMathCheckUnsigned(float val) {
    // -0.5 ties to the even 0; anything lower would borrow from the constant and read as 0x3FFFFF.
    ASSERT(val >= -0.5f);
    ASSERT(val <= 0x003FFFFF);
}

int IMathRoundSigned(float val) {
    const float sum = val + MATH_ROUND_SIGNED;
    // For 2.5 the sum rounds to 14680066, whose low bits 0x200002 give 2.
    return (int)(std::bit_cast<uint32_t>(sum) & 0x3FFFFF) - 0x200000;
}

unsigned IMathRoundUnsigned(float val) {
    const float sum = val + MATH_ROUND_UNSIGNED;
    return std::bit_cast<uint32_t>(sum) & 0x3FFFFF;
}

} // namespace

unsigned MathHighBitPos(uint32_t value) {
    // __builtin_clz is undefined for 0, hence the separate case.
    return value ? 31u - (unsigned)__builtin_clz(value) : 0u;
}

unsigned MathLowBitPos(uint32_t value) {
    ASSERT(value);
    return (unsigned)__builtin_ctz(value);
}

unsigned MathBitCount(uint32_t value) {
    return (unsigned)__builtin_popcount(value);
}

uint32_t MathNextMultiplePow2(uint32_t value, uint32_t multiple) {
    ASSERT(multiple);
    ASSERT(MathIsPow2(multiple));
    // 13 with 8 gives 20 & ~7 = 16, while 16 stays 16; a sum past 32 bits wraps to 0.
    return (value + multiple - 1) & ~(multiple - 1);
}

uint32_t MathBitMaskCreate(unsigned bitCount) {
    const unsigned count = bitCount;
    ASSERT(count <= 8 * sizeof(unsigned));
    // Shifting a 32-bit one by 32 is undefined, so the full mask is chosen apart.
    return count == 32 ? 0xFFFFFFFFu : (1u << count) - 1;
}

int MathRoundInt(float val) {
    IMathCheckSigned(val);
    return IMathRoundSigned(val);
}

int MathCeilInt(float val) {
    IMathCheckSigned(val);
    const int result = IMathRoundSigned(val);
    // 2.3 rounds to 2, which is below it, so 3 is returned; 2.7 is already at 3.
    return (float)result < val ? result + 1 : result;
}

int MathFloorInt(float val) {
    IMathCheckSigned(val);
    const int result = IMathRoundSigned(val);
    return (float)result > val ? result - 1 : result;
}

float MathRound(float val) {
    return (float)MathRoundInt(val);
}

float MathCeil(float val) {
    return (float)MathCeilInt(val);
}

float MathFloor(float val) {
    return (float)MathFloorInt(val);
}

unsigned MathRoundUnsigned(float val) {
    IMathCheckUnsigned(val);
    return IMathRoundUnsigned(val);
}

unsigned MathCeilUnsigned(float val) {
    IMathCheckUnsigned(val);
    const unsigned result = IMathRoundUnsigned(val);
    return (float)result < val ? result + 1 : result;
}

unsigned MathFloorUnsigned(float val) {
    // Stricter than the shared check: -0.3 would round to 0, and the step down would wrap.
    ASSERT(val >= 0);
    ASSERT(val <= 0x003FFFFF);
    const unsigned result = IMathRoundUnsigned(val);
    return (float)result > val ? result - 1 : result;
}
