/*
 * Exercises the numeric helpers of the math header against fixed tables, sweeps over many floats
 * and death checks of their assertions. The small cases put ties, range ends, zero and NaN into
 * rows, and each row's inputs are streamed out when it fails. The rounding helpers are also
 * compared with the standard library, while the table-driven roots are held to a relative error
 * and their tables to the formulas behind them. Geometry cases use axis-aligned shapes whose
 * answers can be worked out by hand. EXPECT_DEATH matches its text as a regular expression, hence
 * the escaped brackets and operators.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/math.h"

#include <cmath>
#include <limits>

// Layout code clamps measures that may be NaN: the order of the operands
// decides what comes out, so it is part of the contract.
TEST(MathMinMax, OrderAndNaN) {
    static_assert(Min(3, -2) == -2 && Max(3, -2) == 3 && Min(7u, 7u) == 7u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // With a NaN on either side the second operand comes out, as it does when a false comparison
    // selects it. Swapping the operands would turn a cleaned-up 0 into a NaN.
    EXPECT_EQ(0.0f, Max(nan, 0.0f));
    EXPECT_TRUE(std::isnan(Max(0.0f, nan)));
    EXPECT_EQ(1.0f, Min(nan, 1.0f));
    EXPECT_TRUE(std::isnan(Min(1.0f, nan)));
    EXPECT_TRUE(std::isnan(Clamp(nan, 0.0f, 1.0f)));

    struct Case {
        int value, low, high, clamped;
    };
    // Value 5 in the range 8..2 is both below low and above high, and the expected 8 means that
    // low is tested first.
    static const Case kCases[] = {
        {5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10},
        {0, 0, 0, 0},  {5, 8, 2, 8}, // a range given backwards: low wins below it ...
        {9, 8, 2, 2},                // ... and high above it
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.clamped, Clamp(c.value, c.low, c.high)) << c.value << " in " << c.low << ".." << c.high;
}

TEST(MathBits, Positions) {
    struct Case {
        uint32_t value;
        unsigned high;
    };
    // Zero and one both give position 0, so a caller that must tell them apart has to test for
    // zero itself. In 0x00012345 the top set bit is 0x10000, position 16.
    static const Case kCases[] = {{0, 0}, {1, 0}, {2, 1}, {0x80000000u, 31}, {0x00012345, 16}};
    for (const Case& c : kCases)
        EXPECT_EQ(c.high, MathHighBitPos(c.value)) << c.value;
    EXPECT_EQ(0u, MathLowBitPos(1));
    EXPECT_EQ(31u, MathLowBitPos(0x80000000u));
    EXPECT_EQ(4u, MathLowBitPos(0x30));
    // Unlike the high position, the low position of zero has no fallback value: it asserts.
    EXPECT_DEATH(MathLowBitPos(0), "Assertion: value");

    struct CountCase {
        uint32_t value;
        unsigned count;
    };
    // The digits of 0x12345 hold 1 + 1 + 2 + 1 + 2 = 7 set bits.
    static const CountCase kCounts[] = {{0, 0}, {1, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 32}, {0x00012345, 7}};
    for (const CountCase& c : kCounts)
        EXPECT_EQ(c.count, MathBitCount(c.value)) << c.value;
}

TEST(MathBits, PowersAndMasks) {
    // Zero needs its own check, because the usual test value & (value - 1) would let it through.
    EXPECT_FALSE(MathIsPow2(0));
    EXPECT_TRUE(MathIsPow2(1));
    EXPECT_FALSE(MathIsPow2(6));
    EXPECT_EQ(64u, MathNextMultiplePow2(33, 32));
    // A value that is already a multiple stays put instead of moving on to 64.
    EXPECT_EQ(32u, MathNextMultiplePow2(32, 32));
    EXPECT_EQ(0u, MathBitMaskCreate(0));
    EXPECT_EQ(0x7Fu, MathBitMaskCreate(7));
    // A full-width mask is legal although shifting a 32-bit 1 by 32 is undefined in C++, so this
    // count is the edge case to keep when changing the function.
    EXPECT_EQ(0xFFFFFFFFu, MathBitMaskCreate(32));
    EXPECT_DEATH(MathBitMaskCreate(33), "count <= 8 \\* sizeof\\(unsigned\\)");
    EXPECT_DEATH(MathNextMultiplePow2(5, 6), "MathIsPow2\\(multiple\\)");
}

#include <bit>
#include <cmath>
#include <limits>

TEST(MathRounding, TiesToEvenAndDirections) {
    struct Case {
        float value;
        int round;
        int ceil;
        int floor;
    };
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and 1048575.5 gives 1048576. The
    // float just below one half must give 0, whereas adding 0.5 in float and truncating would give
    // 1. The last two rows are the ends of the accepted range, 2^21 - 1 either way.
    static const Case kCases[] = {
        {2.5f, 2, 3, 2},
        {3.5f, 4, 4, 3},
        {-0.5f, 0, 0, -1},
        {-1.5f, -2, -1, -2},
        {0.0f, 0, 0, 0},
        {2.000001f, 2, 3, 2},
        {-2.25f, -2, -2, -3},
        {0.49999997f, 0, 1, 0},
        {1048575.5f, 1048576, 1048576, 1048575},
        {2097151.0f, 2097151, 2097151, 2097151},
        {-2097151.0f, -2097151, -2097151, -2097151},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.round, MathRoundInt(c.value)) << c.value;
        EXPECT_EQ(c.ceil, MathCeilInt(c.value)) << c.value;
        EXPECT_EQ(c.floor, MathFloorInt(c.value)) << c.value;
        // The casts are exact, since a float holds integers of this size without loss. The
        // comparison treats -0 and +0 as equal, so the sign of a zero result is left open.
        EXPECT_EQ((float)c.round, MathRound(c.value)) << c.value;
        EXPECT_EQ((float)c.ceil, MathCeil(c.value)) << c.value;
        EXPECT_EQ((float)c.floor, MathFloor(c.value)) << c.value;
    }
}

TEST(MathRounding, UnsignedForms) {
    struct Case {
        float value;
        unsigned round;
        unsigned ceil;
    };
    // Inputs down to -0.5 are accepted here because they still round, or round up, to 0. The upper
    // end is 2^22 - 1, twice the reach of the signed forms.
    static const Case kCases[] = {
        {-0.5f, 0, 0},
        {0.5f, 0, 1},
        {1.5f, 2, 2},
        {2.5f, 2, 3},
        {4194303.0f, 0x3FFFFF, 0x3FFFFF},
        {4194302.5f, 4194302, 4194303},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.round, MathRoundUnsigned(c.value)) << c.value;
        EXPECT_EQ(c.ceil, MathCeilUnsigned(c.value)) << c.value;
    }
    // Floor is kept out of the table because its domain starts at 0, so the -0.5 row would assert.
    EXPECT_EQ(0u, MathFloorUnsigned(0.0f));
    EXPECT_EQ(0u, MathFloorUnsigned(0.75f));
    EXPECT_EQ(4194302u, MathFloorUnsigned(4194302.5f));
}

// Every value in a dense sweep agrees with the library's rounding modes.
TEST(MathRounding, AgreesWithLibraryOverTheRange) {
    // The step is a multiple of 1/8, the float spacing just below 2^21, so the sums stay exact and
    // the quarter offsets really produce ties.
    for (float value = -2097151.0f; value <= 2097151.0f; value += 1234.375f) {
        for (float offset : {0.0f, 0.25f, 0.5f, 0.75f}) {
            const float x = value + offset;
            if (x > 2097151.0f)
                continue;
            // nearbyint follows the current rounding mode, which by default sends ties to even.
            // ASSERT ends the test at the first mismatch rather than printing thousands.
            ASSERT_EQ((int)std::nearbyint(x), MathRoundInt(x)) << x;
            ASSERT_EQ((int)std::ceil(x), MathCeilInt(x)) << x;
            ASSERT_EQ((int)std::floor(x), MathFloorInt(x)) << x;
        }
    }
}

TEST(MathRoundingDeath, RangesAreAsserted) {
    EXPECT_DEATH(MathRoundInt(2097152.0f), "Assertion: val <= 0x001FFFFF");
    EXPECT_DEATH(MathCeilInt(-2097152.0f), "Assertion: val >= -0x001FFFFF");
    // NaN fails every ordered comparison, so it is caught by the lower bound, the first one
    // checked.
    EXPECT_DEATH(MathFloor(std::numeric_limits<float>::quiet_NaN()), "Assertion: val >= -0x001FFFFF");
    EXPECT_DEATH(MathRoundUnsigned(-0.51f), "Assertion: val >= -0.5f");
    EXPECT_DEATH(MathCeilUnsigned(4194304.0f), "Assertion: val <= 0x003FFFFF");
    // Rounding would take -0.25 to 0, but its floor is -1, which an unsigned result cannot hold.
    EXPECT_DEATH(MathFloorUnsigned(-0.25f), "Assertion: val >= 0");
}

namespace {

// Positive normal floats from 2^-60 to 2^60, dense in the mantissa.
template <class Check>
void ForManyFloats(Check check) {
    for (int exponent = -60; exponent <= 60; ++exponent) {
        for (uint32_t step = 0; step < 4096; ++step) {
            // The step covers the top 12 mantissa bits, and the small last term, at most 6 / 2^24,
            // varies the lowest ones. The sum stays below 2, so ldexp alone sets the exponent.
            const float mantissa = 1.0f + (float)step / 4096.0f + 1.0f / 16777216.0f * (float)(step % 7);
            check(std::ldexp(mantissa, exponent));
        }
    }
}

// The exact value must be positive: it is the divisor and its sign is not removed.
double RelativeError(float approx, double exact) {
    return std::fabs((double)approx - exact) / exact;
}

} // namespace

TEST(MathRoots, ErrorBounds) {
    double worstReciprocal = 0, worstSqrt = 0, worstReciprocalSqrt = 0;
    ForManyFloats([&](float x) {
        // The functions work in place, so each gets its own copy of x.
        float r = x, s = x, q = x;
        MathReciprocal(&r);
        MathSqrt(&s);
        MathReciprocalSqrt(&q);
        worstReciprocal = std::max(worstReciprocal, RelativeError(r, 1.0 / x));
        worstSqrt = std::max(worstSqrt, RelativeError(s, std::sqrt((double)x)));
        worstReciprocalSqrt = std::max(worstReciprocalSqrt, RelativeError(q, 1.0 / std::sqrt((double)x)));
    });
    // The bounds follow from the table sizes. A reciprocal entry stands for the middle of an
    // interval 1/256 wide, which is off by up to about 1/512 = 0.00195.
    EXPECT_LT(worstReciprocal, 0.002);
    EXPECT_LT(worstSqrt, 0.004);
    EXPECT_LT(worstReciprocalSqrt, 0.004);
    // The tables are not trivially exact either: a plain identity would fail.
    EXPECT_GT(worstReciprocal, 0.0005);

    float four = 4.0f, two = 2.0f;
    MathSqrt(&four);
    MathReciprocal(&two);
    EXPECT_NEAR(2.0f, four, 2.0f * 0.004f);
    EXPECT_NEAR(0.5f, two, 0.5f * 0.002f);
    // The sweep has positive inputs only; this shows that the sign survives.
    float minusTwo = -2.0f;
    MathReciprocal(&minusTwo);
    EXPECT_NEAR(-0.5f, minusTwo, 0.5f * 0.002f);
}

// Each entry lies within one unit of the last bit of its defining value.
TEST(MathRoots, TablesFollowTheirRules) {
    const uint32_t* const reciprocal = MathGetReciprocalTable();
    const uint32_t* const sqrtTable = MathGetSqrtTable();
    const uint32_t* const reciprocalSqrt = MathGetReciprocalSqrtTable();
    // 2^23 is the number of mantissa steps in a float, so a fraction times this is a mantissa
    // field.
    const double one = 8388608.0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_NEAR((2.0 / (1.0 + (i + 0.5) / 256.0) - 1.0) * one, (double)reciprocal[i], 1.0) << i;
        // The lower half of both root tables covers arguments from 2 to 4 and the upper half those
        // from 1 to 2, since the root of an odd power of two needs the extra factor.
        if (i < 128) {
            // For the last entry the root is exactly 2 and its fraction would be 2^23, one more
            // than 23 bits hold, so the largest mantissa is expected instead.
            const double root = i == 127 ? 0x7FFFFF : (std::sqrt(2.0 * (1.0 + (i + 1) / 128.0)) - 1.0) * one;
            EXPECT_NEAR(root, (double)sqrtTable[i], 1.0) << i;
            EXPECT_NEAR(one + (2.0 / std::sqrt(2.0 * (1.0 + (i + 1) / 128.0)) - 1.0) * one,
                        (double)reciprocalSqrt[i], 1.0)
                << i;
        } else {
            EXPECT_NEAR(one + (std::sqrt(1.0 + (i - 127) / 128.0) - 1.0) * one, (double)sqrtTable[i], 1.0)
                << i;
            EXPECT_NEAR((2.0 / std::sqrt(1.0 + (i - 127) / 128.0) - 1.0) * one, (double)reciprocalSqrt[i],
                        1.0)
                << i;
        }
    }
}

TEST(MathGeometry, SegmentsAndPoints) {
    Coord3f closest;
    // The projection falls before the start, then past the end, then inside: only the last keeps
    // its own x.
    MathClosestPointOnSegment3(&closest, {-5, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(0.0f, closest.x);
    MathClosestPointOnSegment3(&closest, {15, 1, 0}, {0, 0, 0}, {10, 0, 0});
    EXPECT_EQ(10.0f, closest.x);
    MathClosestPointOnSegment3(&closest, {4, 3, 2}, {0, 0, 0}, {10, 0, 0});
    EXPECT_FLOAT_EQ(4.0f, closest.x);
    EXPECT_EQ(0.0f, closest.y);

    // The impossible start value shows that the call writes t. Beyond an end t is clamped, so (-3,
    // 4) measures to the origin: 9 + 16 = 25.
    float t = -1;
    EXPECT_FLOAT_EQ(9.0f, MathDistSqPointSegment2Param({5, 3}, {0, 0}, {10, 0}, &t));
    EXPECT_FLOAT_EQ(0.5f, t);
    EXPECT_FLOAT_EQ(25.0f, MathDistSqPointSegment2Param({-3, 4}, {0, 0}, {10, 0}, &t));
    EXPECT_EQ(0.0f, t);
    EXPECT_FLOAT_EQ(4.0f, MathDistSqPointSegment2({12, 0}, {0, 0}, {10, 0}));
}

TEST(MathGeometry, CirclesAndLines) {
    const MathCircle circle = {0, 0, 1};
    float t1, t2;
    ASSERT_TRUE(MathIntersectLineCircle2(circle, {-2, 0}, {1, 0}, &t1, &t2));
    EXPECT_FLOAT_EQ(1.0f, t1);
    EXPECT_FLOAT_EQ(3.0f, t2);
    EXPECT_FALSE(MathIntersectLineCircle2(circle, {-2, 2}, {1, 0}, &t1, &t2));
    // A zero direction is reported as a miss, even though the point lies inside the circle.
    EXPECT_FALSE(MathIntersectLineCircle2(circle, {0, 0}, {0, 0}, &t1, &t2));

    EXPECT_TRUE(MathSegmentHitsCircle2(circle, {-2, 0}, {1.5f, 0}, &t1, &t2)); // enters
    // The last pair is an offset, not an end point: -3 + 1 stops at -2, short of the circle's edge
    // at -1.
    EXPECT_FALSE(MathSegmentHitsCircle2(circle, {-3, 0}, {1, 0}, &t1, &t2));   // stops short
    EXPECT_TRUE(MathSegmentHitsCircle2(circle, {-0.5f, 0}, {1, 0}, &t1, &t2)); // wholly inside
    EXPECT_TRUE(MathSegmentHitsCircle2(circle, {0.5f, 0}, {2, 0}, &t1, &t2));  // leaves

    float tA, tB;
    ASSERT_TRUE(MathIntersectLines2({0, 0}, {1, 0}, {2, -1}, {0, 2}, &tA, &tB));
    EXPECT_FLOAT_EQ(2.0f, tA);
    EXPECT_FLOAT_EQ(0.5f, tB);
    // Directions (1, 1) and (2, 2) have a zero cross product, so there is no single crossing to
    // report.
    EXPECT_FALSE(MathIntersectLines2({0, 0}, {1, 1}, {0, 1}, {2, 2}, &tA, &tB));
}

TEST(MathGeometry, SegmentIntersection) {
    // Crossing, touching at an end point, overlapping collinear, apart.
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {2, 2}, {0, 2}, {2, -2}));
    EXPECT_TRUE(MathSegmentsIntersect2({0, 0}, {1, 0}, {1, 0}, {0, 1}));
    EXPECT_TRUE(MathSegmentsIntersect2({1, 0}, {-1, 0}, {1, -1}, {0, 2}));
    // Overlapping collinear segments count as not intersecting, a rule callers must allow for.
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {2, 0}, {1, 0}, {2, 0}));
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 0}, {2, -1}, {0, 2}));
    // The lines meet at (1.5, 1.5), past the end of both segments.
    EXPECT_FALSE(MathSegmentsIntersect2({0, 0}, {1, 1}, {0, 3}, {1, -1}));
}

TEST(MathGeometry, PlanesAndNormals) {
    MathPlane plane;
    MathPlaneFromPoints(&plane, {0, 1, 5}, {0, 0, 5}, {1, 0, 5});
    // (p2 - p0) x (p1 - p0) = x x y = +z; d = -(n . p1).
    EXPECT_FLOAT_EQ(0.0f, plane.nx);
    EXPECT_FLOAT_EQ(0.0f, plane.ny);
    EXPECT_FLOAT_EQ(1.0f, plane.nz);
    // Points satisfy n . p + d = 0: with z at 5, 5 - 5 = 0.
    EXPECT_FLOAT_EQ(-5.0f, plane.d);

    Coord2f flat = {3, 4};
    MathNormalize2(&flat);
    EXPECT_FLOAT_EQ(0.6f, flat.x);
    EXPECT_FLOAT_EQ(0.8f, flat.y);
    // A zero vector stays zero here, while MathVec3Normalize below turns it into NaN. The two are
    // not interchangeable.
    Coord3f zero = {0, 0, 0};
    MathNormalize3(&zero);
    EXPECT_EQ(0.0f, zero.x);
    EXPECT_EQ(0.0f, zero.z);
    Coord3f unit;
    MathGetNormalized3(&unit, {0, -2, 0});
    EXPECT_EQ(-1.0f, unit.y);
}

TEST(MathGeometry, VectorHelpers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float two = 2;
    const float three = 3;
    EXPECT_EQ(2.0f, MathMin(&two, &three));
    EXPECT_EQ(3.0f, MathMax(&three, &two));
    EXPECT_EQ(3.0f, MathMin(&nan, &three));
    EXPECT_TRUE(std::isnan(MathMax(&two, &nan)));

    Coord2f sum;
    MathVec2Add(&sum, {1, 2}, {10, -20});
    EXPECT_EQ(11.0f, sum.x);
    EXPECT_EQ(-18.0f, sum.y);
    MathVec2Sub(&sum, {1, 2}, {10, -20});
    EXPECT_EQ(-9.0f, sum.x);
    EXPECT_EQ(22.0f, sum.y);

    Coord3f unit;
    MathVec3Normalize(&unit, {0, 3, -4});
    EXPECT_EQ(0.0f, unit.x);
    EXPECT_FLOAT_EQ(0.6f, unit.y);
    EXPECT_FLOAT_EQ(-0.8f, unit.z);
    MathVec3Normalize(&unit, {0, 0, 0});
    EXPECT_TRUE(std::isnan(unit.x));

    struct LerpCase {
        float t;
        Coord3f expected;
    };
    // t is not clamped: 2 extrapolates x to 1 + 2 * 4 = 9.
    const LerpCase lerps[] = {{0, {1, 2, 3}}, {1, {5, -2, 3}}, {0.5f, {3, 0, 3}}, {2, {9, -6, 3}}};
    for (const LerpCase& c : lerps) {
        Coord3f at;
        MathVec3Lerp(&at, {1, 2, 3}, {5, -2, 3}, c.t);
        EXPECT_EQ(c.expected.x, at.x) << c.t;
        EXPECT_EQ(c.expected.y, at.y) << c.t;
        EXPECT_EQ(c.expected.z, at.z) << c.t;
    }

    // A quarter turn about +z takes +x to +y; half a turn about +x takes +y
    // to -y; a vector on the axis stays; out may be the input.
    const float quarter = 1.5707963f;
    struct TurnCase {
        Coord3f v, axis;
        float angle;
        Coord3f expected;
    };
    const TurnCase turns[] = {
        {{1, 0, 0}, {0, 0, 1}, quarter, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, 2 * quarter, {0, -1, 0}},
        {{0, 0, 2}, {0, 0, 1}, 1.0f, {0, 0, 2}},
        {{1, 2, 3}, {0, 1, 0}, 0, {1, 2, 3}},
    };
    for (const TurnCase& c : turns) {
        Coord3f turned = c.v;
        MathVec3RotateAxis(&turned, turned, c.axis, c.angle);
        // The angle is a rounded half pi, so results are compared with a tolerance.
        EXPECT_NEAR(c.expected.x, turned.x, 1e-6f);
        EXPECT_NEAR(c.expected.y, turned.y, 1e-6f);
        EXPECT_NEAR(c.expected.z, turned.z, 1e-6f);
    }
}
