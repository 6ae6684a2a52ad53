#include <gtest/gtest.h>

#include "base/rtl/core/prop.h"
#include "base/rtl/random.h"

#include <cmath>
#include <thread>

namespace {

// Draws from a context of the test's own, as game code runs.
struct RandomFixture : ::testing::Test {
    void SetUp() override {
        m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    const CMwcRandom* Generator() const { return static_cast<const CMwcRandom*>(PropGet(PROP_SLOT_RANDOM)); }

    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(RandomFixture, FirstDrawFromTheDefaultSeeds) {
    EXPECT_EQ(0x30ED45A2u, RandomGet());
    EXPECT_EQ(0x30742087u, Generator()->Z());
    EXPECT_EQ(0x106645A2u, Generator()->W());
}

TEST_F(RandomFixture, SeedZeroReproducesAFreshContext) {
    uint32_t fresh[8];
    for (uint32_t& value : fresh)
        value = RandomGet();
    RandomSeed(12345, 67890);
    EXPECT_NE(fresh[0], RandomGet());
    RandomSeed(0, 0);
    for (uint32_t value : fresh)
        EXPECT_EQ(value, RandomGet());

    // Each half defaults on its own.
    RandomSeed(0, 99);
    EXPECT_EQ(CMwcRandom::DEFAULT_SEED_W, Generator()->W());
    EXPECT_EQ(99u, Generator()->Z());
}

// Contexts draw independently, so a replayed run reproduces its numbers
// whatever other contexts do.
TEST_F(RandomFixture, EachContextHasItsOwnGenerator) {
    RandomGet();
    RandomGet();
    PropContext* const other = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(other);
    EXPECT_EQ(0x30ED45A2u, RandomGet());
    PropContextSet(m_context);
    PropContextDestroy(other);
}

// The empty range answers its bound instead of dividing by zero, and still
// takes its draw.
TEST_F(RandomFixture, RangeStaysInsideTheBounds) {
    CMwcRandom mirror;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(5u, RandomRange(5, 6));
        mirror.Next();
    }
    EXPECT_EQ(7u, RandomRange(7, 7));
    EXPECT_EQ(0xFFFFFFFFu, RandomRange(0xFFFFFFFF, 0xFFFFFFFF));
    mirror.Next();
    mirror.Next();
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(10 + mirror.Next() % 20, RandomRange(10, 30));
}

// The largest draw rounds to 2^32 as a float; the scale keeps it below 1.
TEST_F(RandomFixture, FloatStaysBelowOne) {
    RandomSeed(0xFFFF0000, 0xFFFF0000);
    EXPECT_EQ(0xFFFFFFFFu, RandomGet());
    RandomSeed(0xFFFF0000, 0xFFFF0000);
    EXPECT_EQ(std::nextafter(1.0f, 0.0f), RandomFloat());

    RandomSeed(0, 0);
    // 0x30ED45A2 = 820,856,226 rounds to the float 820,856,256 (steps of 64 there).
    EXPECT_EQ((float)(820856256.0 * ((1.0 - 0x1p-24) * 0x1p-32)), RandomFloat());
    for (int i = 0; i < 1000; ++i) {
        const float value = RandomFloatRange(-2.0f, 3.0f);
        EXPECT_GE(value, -2.0f);
        EXPECT_LT(value, 3.0f);
    }
}

TEST(RandomDeath, ContextWithoutAGenerator) {
    PropContext* const context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    EXPECT_DEATH(RandomGet(), "Assertion: context\r?\n");
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

TEST(LcgRandom, Vectors) {
    struct Case {
        uint32_t seed;
        uint32_t first;
    };
    static const Case kCases[] = {
        {0, 264553971}, // the default seed 123459876
        {123459876, 264553971},
        {1, 48271},
        // 48271 * (s mod 44488) < 3399 * (s div 44488): the branch that adds
        // 2^31 and lands one above the textbook generator's 2147143747.
        {4448800, 2147143748},
    };
    for (const Case& c : kCases) {
        CLcgRandom random;
        random.Seed(c.seed);
        EXPECT_EQ(c.first, random.Next()) << c.seed;
    }

    // Off that branch, the textbook generator.
    CLcgRandom random;
    random.Seed(0);
    uint64_t textbook = 123459876;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t value = random.Next();
        textbook = textbook * 48271 % 0x7FFFFFFF;
        EXPECT_TRUE(value == textbook || value == textbook + 1) << i;
        textbook = value;
    }
}

TEST(LcgRandom, RangeAndFloat) {
    CLcgRandom random, mirror;
    random.Seed(42);
    mirror.Seed(42);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(1 + mirror.Next() % 6, random.Range(1, 6));
    EXPECT_EQ(5u, random.Range(5, 5));
    mirror.Next();
    // The full range answers the draw itself instead of dividing by zero.
    EXPECT_EQ(mirror.Next(), random.Range(0, 0xFFFFFFFF));

    for (int i = 0; i < 100; ++i) {
        const float value = random.NextFloat();
        EXPECT_EQ((float)mirror.Next() * 0x1p-31f, value);
        EXPECT_GE(value, 0.0f);
        EXPECT_LE(value, 1.0f);
    }
}

// The effects' generator gives the C runtime's classic sequence from seed 1,
// which every thread starts with on its own.
TEST(RandomRand, ClassicSequencePerThread) {
    static const uint32_t kFromSeedOne[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    RandomRandSeed(1);
    for (const uint32_t value : kFromSeedOne)
        EXPECT_EQ(value, RandomRand());

    // Another thread starts from 1 whatever this one has drawn.
    uint32_t otherFirst = 0;
    std::thread other([&otherFirst] { otherFirst = RandomRand(); });
    other.join();
    EXPECT_EQ(41u, otherFirst);
    EXPECT_EQ(5705u, RandomRand()); // this thread's eleventh draw

    // Any state keeps the 15-bit range, and a seed replays its sequence.
    RandomRandSeed(0xFFFFFFFFu);
    uint32_t first[64];
    for (uint32_t& value : first) {
        value = RandomRand();
        EXPECT_LE(value, RANDOM_RAND_MAX);
    }
    RandomRandSeed(0xFFFFFFFFu);
    for (const uint32_t value : first)
        EXPECT_EQ(value, RandomRand());
}
