/*
 * Checks a set of nonzero 32-bit ids kept in a table of slots, where ids that meet at one slot
 * probe on to another. The tests watch the slot count as well as the contents, because the table
 * must grow before it fills up.
 */
#include <gtest/gtest.h>

#include "base/services/idcache.h"

#include <random>
#include <set>
#include <vector>

TEST(IdCache, InitSizesToTwiceTheExpectedCount) {
    struct Case {
        uint32_t expected;
        uint32_t slots;
    };
    // Twice the count is rounded up to a power of two: 3 gives 6, then 8. Zero still gives one
    // slot.
    static const Case kCases[] = {{0, 1}, {1, 2}, {3, 8}, {4, 8}, {5, 16}, {64, 128}};
    for (const Case& c : kCases) {
        CIdCache cache;
        cache.Init(c.expected);
        EXPECT_EQ(c.slots, cache.SlotCount()) << c.expected;
        EXPECT_EQ(0u, cache.Count());
    }
}

TEST(IdCache, AddContainsAndDuplicates) {
    CIdCache cache;
    cache.Init(4);
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_TRUE(cache.Add(7));
    // 15 and 23 share 7's first slot and probe on, wrapping at the end.
    EXPECT_TRUE(cache.Add(15));
    EXPECT_TRUE(cache.Add(23));
    EXPECT_FALSE(cache.Add(15));
    EXPECT_EQ(3u, cache.Count());
    EXPECT_EQ(8u, cache.SlotCount());
    EXPECT_TRUE(cache.Contains(7));
    EXPECT_TRUE(cache.Contains(15));
    EXPECT_TRUE(cache.Contains(23));
    // 31 starts at the same slot, so the search must pass the three held ids before it can give
    // up.
    EXPECT_FALSE(cache.Contains(31));
    EXPECT_FALSE(cache.Contains(0));

    cache.Clear();
    EXPECT_EQ(0u, cache.Count());
    EXPECT_EQ(8u, cache.SlotCount());
    EXPECT_FALSE(cache.Contains(7));
    EXPECT_TRUE(cache.Add(7));
}

TEST(IdCache, AddManyRebuildsPastTwoThirds) {
    CIdCache cache;
    cache.Init(4);
    const uint32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten ids exceed two thirds of 8 slots, so the table is rebuilt for 10 * 2 = 20, rounded up to
    // 32.
    cache.AddMany(10, ids);
    EXPECT_EQ(32u, cache.SlotCount());
    EXPECT_EQ(10u, cache.Count());

    // Below two thirds the ids go in one by one; duplicates count once.
    const uint32_t more[] = {10, 11, 12};
    cache.AddMany(3, more);
    EXPECT_EQ(32u, cache.SlotCount());
    EXPECT_EQ(12u, cache.Count());
    for (uint32_t id = 1; id <= 12; ++id)
        EXPECT_TRUE(cache.Contains(id)) << id;

    // A rebuild keeps what was held and counts repeats once.
    const uint32_t repeats[] = {1, 1, 2, 40, 40, 41, 42, 43, 44, 45};
    // 12 held plus 10 given is 22, more than two thirds of 32, and 44 rounds up to 64. Repeats
    // count towards the size although just six ids are new.
    cache.AddMany(10, repeats);
    EXPECT_EQ(64u, cache.SlotCount());
    EXPECT_EQ(18u, cache.Count());
    EXPECT_TRUE(cache.Contains(12));
    EXPECT_TRUE(cache.Contains(45));
}

TEST(IdCache, GrowsInsteadOfFillingUp) {
    // Without Init, and far beyond what Init expected: never full.
    CIdCache cache;
    EXPECT_FALSE(cache.Contains(5));
    std::mt19937 random(7);
    std::set<uint32_t> reference;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t id = random() % 20000 + 1;
        EXPECT_EQ(reference.insert(id).second, cache.Add(id));
    }
    EXPECT_EQ(reference.size(), cache.Count());
    EXPECT_LT(cache.Count() * 3, cache.SlotCount() * 2);
    for (uint32_t id = 1; id <= 20000; ++id)
        ASSERT_EQ(reference.count(id) == 1, cache.Contains(id)) << id;
}

TEST(IdCacheDeathTest, Preconditions) {
    CIdCache cache;
    EXPECT_DEATH(cache.Add(0), "Assertion: id");
    cache.Add(1);
    EXPECT_DEATH(cache.Init(8), "Assertion: !m_count");
    // The zero comes second, so the check has to reach past the first id.
    const uint32_t zero[] = {3, 0};
    EXPECT_DEATH(cache.AddMany(2, zero), "Assertion: ids\\[i\\]");
}
