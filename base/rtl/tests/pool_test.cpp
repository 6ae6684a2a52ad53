/*
 * Checks how a fixed-size element pool sizes its blocks, recycles freed elements and guards its
 * element size. Growth() reports the element count of the newest block and is the window through
 * which the tests see new blocks being made.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/pool.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// The element counts of the blocks that n allocations make.
std::vector<uint32_t> BlockCounts(size_t elementBytes, int allocations) {
    CPool pool;
    std::vector<uint32_t> counts;
    uint32_t handedOut = 0, capacity = 0;
    for (int i = 0; i < allocations; ++i) {
        POOL_ALLOC(pool, elementBytes);
        ++handedOut;
        // Nothing is freed in this loop, so passing the summed capacity means that the last call
        // had to make a new block.
        if (handedOut > capacity) {
            capacity += pool.Growth();
            counts.push_back(pool.Growth());
        }
    }
    return counts;
}

} // namespace

TEST(Pool, BlocksGrowGeometricallyWithinBounds) {
    // Counts double up to a cap. For 16 bytes the blocks up to 2048 hold 4080 elements, so 6000
    // allocations need a second block of 2048.
    EXPECT_EQ((std::vector<uint32_t>{16, 32, 64, 128, 256, 512, 1024, 2048, 2048}), BlockCounts(16, 6000));
    EXPECT_EQ((std::vector<uint32_t>{2, 4, 8, 16, 32, 64, 128, 256, 512, 512}), BlockCounts(100, 1500));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 512}), BlockCounts(300, 1100));
    EXPECT_EQ((std::vector<uint32_t>{256, 512}), BlockCounts(1, 600));
}

TEST(Pool, ElementsAreDistinctAlignedAndReused) {
    CPool pool;
    std::vector<char*> elements;
    for (int i = 0; i < 200; ++i) {
        char* const element = static_cast<char*>(POOL_ALLOC(pool, 20));
        EXPECT_EQ(0u, (uintptr_t)element % sizeof(void*));
        // Every element is filled before any is checked, so overlapping elements would spoil each
        // other's bytes.
        memset(element, i, 20);
        elements.push_back(element);
    }
    for (int i = 0; i < 200; ++i)
        for (int k = 0; k < 20; ++k)
            ASSERT_EQ((char)i, elements[i][k]);
    EXPECT_EQ(200u, std::set<char*>(elements.begin(), elements.end()).size());

    const uint32_t growth = pool.Growth();
    // Freed elements come back last in, first out, and unchanged growth shows that no block was
    // added.
    pool.Free(elements[17]);
    pool.Free(elements[3]);
    pool.Free(nullptr);
    EXPECT_EQ(elements[3], POOL_ALLOC(pool, 20));
    EXPECT_EQ(elements[17], POOL_ALLOC(pool, 20));
    EXPECT_EQ(growth, pool.Growth());

    pool.FreeAll();
    EXPECT_EQ(0u, pool.Growth());
    POOL_ALLOC(pool, 64); // a reset pool takes a new element size
    EXPECT_EQ(4u, pool.Growth());
}

TEST(PoolDeath, ElementSizeIsFixed) {
    CPool pool;
    POOL_ALLOC(pool, 16);
    EXPECT_DEATH(POOL_ALLOC(pool, 24), "Assertion: elementBytes == m_elementBytes");
    EXPECT_DEATH(POOL_ALLOC(pool, 0), "Assertion: elementBytes");
}
