#include <gtest/gtest.h>

#include "base/services/space.h"

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

uint32_t Blocks() {
    uint32_t blocks = 0;
    SpaceGetCounts(&blocks, nullptr);
    return blocks;
}

uint32_t FreeBlocks() {
    uint32_t freeBlocks = 0;
    SpaceGetCounts(nullptr, &freeBlocks);
    return freeBlocks;
}

// The space is one per process and keeps its free blocks: these tests read
// its counts and so need a process of their own, as ctest runs each test.
class Space : public testing::Test {
protected:
    void SetUp() override {
        if (Blocks())
            GTEST_SKIP() << "the space already holds blocks of an earlier test in this process";
    }
};

} // namespace

TEST_F(Space, TheLargestFreeBlockServesWhatItCovers) {
    void* const small = SpaceAlloc(100, false);
    void* const large = SpaceAlloc(200, false);
    SpaceFree(small);
    SpaceFree(large);
    EXPECT_EQ(2u, FreeBlocks());

    // 150 bytes: the 200-byte block as it is.
    void* const first = SpaceAlloc(150, false);
    EXPECT_EQ(large, first);
    // 150 again: the 100-byte block is grown (or replaced) to fit.
    char* const second = static_cast<char*>(SpaceAlloc(150, true));
    EXPECT_NE(large, second);
    for (int i = 0; i < 150; ++i)
        ASSERT_EQ(0, second[i]);
    memset(second, 1, 150);
    EXPECT_EQ(2u, Blocks());
    EXPECT_EQ(0u, FreeBlocks());

    SpaceFree(first);
    SpaceFree(second);
    // The grown block now is the 150-byte one and may come first: either
    // way every block covers 150 and comes back as it is.
    void* const third = SpaceAlloc(150, false);
    void* const fourth = SpaceAlloc(150, false);
    EXPECT_TRUE((third == first && fourth == second) || (third == second && fourth == first));
    SpaceFree(third);
    SpaceFree(fourth);
    EXPECT_EQ(2u, Blocks());
}

TEST_F(Space, LargeRequestsGetABlockOfTheirOwn) {
    void* const cached = SpaceAlloc(100, false);
    SpaceFree(cached);

    // Past the cache's limit: a new block, even with a free one at hand, and
    // freed on return.
    void* const big = SpaceAlloc(SPACE_CACHE_BYTES + 1, true);
    EXPECT_NE(cached, big);
    EXPECT_EQ(2u, Blocks());
    EXPECT_EQ(1u, FreeBlocks());
    SpaceFree(big);
    EXPECT_EQ(1u, Blocks());
    EXPECT_EQ(cached, SpaceAlloc(50, false));
    SpaceFree(cached);

    // The limit itself is still cached.
    void* const edge = SpaceAlloc(SPACE_CACHE_BYTES, false);
    SpaceFree(edge);
    EXPECT_EQ(edge, SpaceAlloc(SPACE_CACHE_BYTES, false));
    SpaceFree(edge);
}

TEST_F(Space, ThreadsShareTheCache) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                const size_t bytes = (size_t)(1 + (i * 37 + t * 101) % 70000);
                unsigned char* const memory = static_cast<unsigned char*>(SpaceAlloc(bytes, true));
                ASSERT_EQ(0, memory[bytes - 1]);
                memset(memory, 0xFF, bytes);
                SpaceFree(memory);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    uint32_t blocks = 0, freeBlocks = 0;
    SpaceGetCounts(&blocks, &freeBlocks);
    EXPECT_EQ(blocks, freeBlocks);
    EXPECT_LE(blocks, 4u);
}

TEST(SpaceDeathTest, MisuseIsFatal) {
    EXPECT_DEATH(SpaceAlloc(0, false), "Assertion: bytes > 0");
    int local;
    EXPECT_DEATH(SpaceFree(&local), "Assertion: space");
    void* const big = SpaceAlloc(SPACE_CACHE_BYTES + 1, false);
    SpaceFree(big);
    EXPECT_DEATH(SpaceFree(big), "Assertion: space");
    void* const block = SpaceAlloc(16, false);
    SpaceFree(block);
    EXPECT_DEATH(SpaceFree(block), "Assertion: !space->freeLink.IsLinked\\(\\)");
}

TEST(SpaceDeathTest, ABlockNotReturnedAtExitIsReported) {
    EXPECT_EXIT(
        {
            SpaceAlloc(32, false);
            exit(0);
        },
        testing::ExitedWithCode(1), "Assertion: spaceReleased");
}
