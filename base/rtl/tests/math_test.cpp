#include <gtest/gtest.h>

#include "base/rtl/math.h"

TEST(MathBits, Positions) {
    struct Case { uint32_t value; unsigned high; };
    static const Case kCases[] = { { 0, 0 }, { 1, 0 }, { 2, 1 }, { 0x80000000u, 31 }, { 0x00012345, 16 } };
    for (const Case& c : kCases)
        EXPECT_EQ(c.high, MathHighBitPos(c.value)) << c.value;
    EXPECT_EQ(0u, MathLowBitPos(1));
    EXPECT_EQ(31u, MathLowBitPos(0x80000000u));
    EXPECT_EQ(4u, MathLowBitPos(0x30));
    EXPECT_DEATH(MathLowBitPos(0), "Assertion: value");
}

TEST(MathBits, PowersAndMasks) {
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_TRUE(MathIsPow2(1));
    EXPECT_FALSE(MathIsPow2(6));
    EXPECT_EQ(64u, MathNextMultiplePow2(33, 32));
    EXPECT_EQ(32u, MathNextMultiplePow2(32, 32));
    EXPECT_EQ(0u, MathBitMaskCreate(0));
    EXPECT_EQ(0x7Fu, MathBitMaskCreate(7));
    EXPECT_EQ(0xFFFFFFFFu, MathBitMaskCreate(32));
    EXPECT_DEATH(MathBitMaskCreate(33), "count <= 8 \\* sizeof\\(unsigned\\)");
    EXPECT_DEATH(MathNextMultiplePow2(5, 6), "MathIsPow2\\(multiple\\)");
}
