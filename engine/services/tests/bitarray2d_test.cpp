// Bit planes: levels added, every plane resized together, walked and freed.

#include <gtest/gtest.h>

#include "engine/services/bitarray2d.h"

#include <vector>

namespace {

std::vector<uint32_t> Words(const TArray<uint32_t>& words) {
    return std::vector<uint32_t>(words.begin(), words.end());
}

// The planes in walk order.
std::vector<TArray<uint32_t>*> Walk(BitArray2d* planes) {
    std::vector<TArray<uint32_t>*> out;
    BitArray2d* cursor = nullptr;
    while (TArray<uint32_t>* words = BitArray2dNext(planes, &cursor))
        out.push_back(words);
    EXPECT_EQ(nullptr, cursor);
    return out;
}

TEST(BitArray2dTest, LevelsTakeTheFirstPlanesSizeAndGrowTogether) {
    BitArray2d planes;
    // One plane alone: the walk visits it once.
    ASSERT_EQ(1u, Walk(&planes).size());
    EXPECT_EQ(&planes.m_words, BitArray2dGetLevel(&planes, 0));

    BitArray2dResize(&planes, 2);
    planes.m_words[1] = 0x80000001u;
    BitArray2dSetLevelCount(&planes, 2);
    const std::vector<TArray<uint32_t>*> walked = Walk(&planes);
    ASSERT_EQ(3u, walked.size());
    EXPECT_EQ(&planes.m_words, walked[0]);
    EXPECT_EQ(BitArray2dGetLevel(&planes, 1), walked[1]);
    EXPECT_EQ(BitArray2dGetLevel(&planes, 2), walked[2]);
    // New planes: as many words as the first, all clear; the first keeps
    // its bits.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), Words(*walked[1]));
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0}), Words(*walked[2]));
    EXPECT_EQ((std::vector<uint32_t>{0, 0x80000001u, 0}), Words(planes.m_words));

    // Fewer levels asked for than there are: nothing goes.
    (*walked[2])[0] = 7;
    BitArray2dSetLevelCount(&planes, 1);
    ASSERT_EQ(3u, Walk(&planes).size());
    EXPECT_EQ(7u, (*BitArray2dGetLevel(&planes, 2))[0]);

    // A resize reaches every plane, zero-filled past the old words, and
    // never shrinks one.
    BitArray2dResize(&planes, 69);
    for (TArray<uint32_t>* words : Walk(&planes)) {
        ASSERT_EQ(70u, words->Count());
        for (uint32_t i = 3; i < 70; ++i)
            ASSERT_EQ(0u, (*words)[i]) << i;
    }
    EXPECT_EQ(7u, (*BitArray2dGetLevel(&planes, 2))[0]);
    EXPECT_EQ(0x80000001u, planes.m_words[1]);
    BitArray2dResize(&planes, 4);
    EXPECT_EQ(70u, BitArray2dGetLevel(&planes, 1)->Count());

    // A level added now takes the grown size.
    BitArray2dSetLevelCount(&planes, 3);
    EXPECT_EQ(70u, BitArray2dGetLevel(&planes, 3)->Count());
}

TEST(BitArray2dTest, ALongChainIsFreedWithoutDeepRecursion) {
    BitArray2d planes;
    BitArray2dSetLevelCount(&planes, 100000);
    EXPECT_EQ(100001u, Walk(&planes).size());
}

TEST(BitArray2dDeathTest, LevelPastTheChain) {
    BitArray2d planes;
    BitArray2dSetLevelCount(&planes, 1);
    EXPECT_DEATH(BitArray2dGetLevel(&planes, 2), "Assertion: array");
}

} // namespace
