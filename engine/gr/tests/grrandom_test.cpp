// Random numbers of the effects: ranges and random vectors from the seeded
// effects generator.

#include <gtest/gtest.h>

#include "engine/gr/grrandom.h"

#include "base/rtl/random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

float Length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

TEST(GrRandom, RangesFromCallersAreCheckedBeforeUse) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    constexpr float NAN_VALUE = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float minMax[2];
        bool valid;
    };
    static const Case kCases[] = {
        {{0, 0}, true},          {{-1, 2}, true},         {{2, 1}, false},          {{0, INF}, false},
        {{NAN_VALUE, 1}, false}, {{0, NAN_VALUE}, false}, {{-3e38f, 3e38f}, false}, // the extent overflows
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.valid, GrFloatRangeIsValid(c.minMax)) << c.minMax[0] << " " << c.minMax[1];

    const float minMax[2] = {1, 3};
    const GrFloatRange range = GrFloatRangeFromMinMax(minMax);
    EXPECT_EQ(1.0f, range.min);
    EXPECT_EQ(2.0f, range.extent);
    const float backwards[2] = {3, 1};
    EXPECT_DEATH(GrFloatRangeFromMinMax(backwards), "Assertion: range.min <= range.max");
}

TEST(GrRandom, RandomInRangeFollowsTheGenerator) {
    RandomRandSeed(7);
    uint32_t draws[4];
    for (uint32_t& draw : draws)
        draw = RandomRand();
    RandomRandSeed(7);
    const GrFloatRange range = {-2, 6};
    EXPECT_EQ(-2 + (float)draws[0] * 6 / 32767.0f, GrFloatRangeRandom(range));
    // An empty extent takes no number from the generator.
    EXPECT_EQ(5.0f, GrFloatRangeRandom(GrFloatRange{5, 0}));
    EXPECT_EQ(-2 + (float)draws[1] * 6 / 32767.0f, GrFloatRangeRandom(range));
}

// Lengths within the range for a shell, inside the ball for min 0 (and
// spread over it), nothing for the empty range; the hemisphere's vectors
// never point against the normal.
TEST(GrRandom, VectorsKeepTheirLengthsAndSides) {
    RandomRandSeed(1);
    float v[3];
    for (int i = 0; i < 500; ++i) {
        GrRandomVectorInRange(v, GrFloatRange{2, 1});
        // The fast square root is good to 0.4%.
        EXPECT_GE(Length(v), 2 * 0.995f);
        EXPECT_LE(Length(v), 3 * 1.005f);
    }
    float largest = 0;
    for (int i = 0; i < 500; ++i) {
        GrRandomVectorInRange(v, GrFloatRange{0, 4});
        EXPECT_LE(Length(v), 4.0001f);
        largest = std::max(largest, Length(v));
    }
    EXPECT_GT(largest, 3.5f);

    RandomRandSeed(99);
    const uint32_t expected = RandomRand();
    RandomRandSeed(99);
    GrRandomVectorInRange(v, GrFloatRange{0, 0});
    EXPECT_EQ(0.0f, Length(v));
    EXPECT_EQ(expected, RandomRand());

    const float normal[3] = {0, 0, -1};
    for (int i = 0; i < 200; ++i) {
        GrRandomVectorInHemisphere(v, GrFloatRange{1, 0}, normal);
        EXPECT_LE(v[2], 0.0f);
    }
}
