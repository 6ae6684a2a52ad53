/*
 * Checks the arithmetic of level chains against tables: how many levels a size has, the sides of
 * one level and the bytes it takes. The count fixes the length of a chain, the sides are halved
 * from level 0, and the bytes follow from the sides, so the size test compares the length of its
 * table with the count before it walks the levels. The tests share no state and can run in any
 * order. Bad arguments must end the process on an assertion, so the death checks need a build with
 * assertions on.
 */
#include <gtest/gtest.h>

#include "engine/gr/img/imgcalc.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>
#include <vector>

TEST(ImgCalc, LevelCount) {
    struct Case {
        Coord2u dims;
        uint32_t levels;
    };
    // The count is one more than the base 2 logarithm of the larger side after rounding: 640 lies
    // below 768, the middle of 512 and 1024, so it counts as 512 and gives 10. Rounding up can add
    // a second 1 x 1 level, as 3 x 1 gives sides of 3, 1, 1. 0xFFFFFFFF rounds to 2^32, hence 33.
    static const Case kCases[] = {
        {{1, 1}, 1},
        {{2, 2}, 2},
        {{4096, 4096}, 13},
        {{2048, 2048}, 12},
        {{256, 64}, 9},
        {{64, 256}, 9},
        {{1, 4096}, 13},
        // Past a power of two the nearer power decides, halfway rounding up.
        {{3, 1}, 3},
        {{5, 5}, 3},
        {{6, 6}, 4},
        {{7, 1}, 4},
        {{640, 480}, 10},
        {{768, 2}, 11},
        {{0x80000000u, 1}, 32},
        {{0xFFFFFFFFu, 0xFFFFFFFFu}, 33},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.levels, ImgCalcLevelCount(test.dims)) << test.dims.x << " x " << test.dims.y;
    EXPECT_DEATH(ImgCalcLevelCount(Coord2u{0, 4}), "Assertion: dims.x");
    EXPECT_DEATH(ImgCalcLevelCount(Coord2u{4, 0}), "Assertion: dims.y");
}

// The bytes of every level of a full chain: sides halve down to 1, block
// formats round each side up to whole 4 x 4 blocks.
TEST(ImgCalc, LevelSizesOfWholeChains) {
    struct Case {
        uint32_t format;
        Coord2u dims;
        std::vector<uint64_t> sizes;
    };
    // Halving drops the remainder: 10 x 7 takes 70 bytes in L8, and the next level is 5 x 3 with
    // 15. Rows have no padding, so 3 x 1 in RGB888 is 9 bytes.
    const Case cases[] = {
        {GR_FORMAT_ARGB8888, {1, 1}, {4}},
        {GR_FORMAT_ARGB8888,
         {4096, 4096},
         {67108864, 16777216, 4194304, 1048576, 262144, 65536, 16384, 4096, 1024, 256, 64, 16, 4}},
        {GR_FORMAT_ARGB8888, {8, 2}, {64, 16, 8, 4}},
        {GR_FORMAT_RGB888, {3, 1}, {9, 3, 3}},
        {GR_FORMAT_L8, {640, 480}, {307200, 76800, 19200, 4800, 1200, 300, 70, 15, 2, 1}},
        {GR_FORMAT_ARGB4444, {1, 16}, {32, 16, 8, 4, 2}},
        {GR_FORMAT_DXT1, {1, 1}, {8}},
        {GR_FORMAT_DXT1, {8, 2}, {16, 8, 8, 8}},
        {GR_FORMAT_DXT1, {256, 256}, {32768, 8192, 2048, 512, 128, 32, 8, 8, 8}},
        {GR_FORMAT_DXT5,
         {4096, 4096},
         {16777216, 4194304, 1048576, 262144, 65536, 16384, 4096, 1024, 256, 64, 16, 16, 16}},
        // 12 x 20, then 6 x 10 stored as 8 x 12, 3 x 5 as 4 x 8, 1 x 2 and 1 x 1 as 4 x 4.
        {GR_FORMAT_DXT5, {12, 20}, {240, 96, 32, 16, 16}},
        {GR_FORMAT_DXTA, {32, 8}, {128, 32, 16, 8, 8, 8}},
    };
    for (const Case& test : cases) {
        ASSERT_EQ(test.sizes.size(), ImgCalcLevelCount(test.dims)) << test.format;
        for (uint32_t level = 0; level < test.sizes.size(); ++level) {
            EXPECT_EQ(test.sizes[level], ImgCalcFormatLevelSize(test.format, test.dims, level))
                << test.format << " " << test.dims.x << " x " << test.dims.y << " level " << level;
        }
    }
}

TEST(ImgCalc, LevelDimensions) {
    struct Case {
        Coord2u dims;
        uint32_t level;
        Coord2u levelDims;
    };
    // C++ leaves a shift of a 32-bit value by 32 or more undefined, so levels 32 and 200 check
    // that such a level still gives sides of 1.
    static const Case kCases[] = {
        {{256, 64}, 0, {256, 64}},
        {{256, 64}, 6, {4, 1}},
        {{256, 64}, 8, {1, 1}},
        {{3, 1}, 1, {1, 1}},
        {{3, 1}, 2, {1, 1}},
        {{640, 480}, 9, {1, 1}},
        {{5, 7}, 1, {2, 3}},
        {{0xFFFFFFFFu, 2}, 31, {1, 1}},
        {{0xFFFFFFFFu, 2}, 32, {1, 1}},
        {{0xFFFFFFFFu, 2}, 200, {1, 1}},
    };
    for (const Case& test : kCases) {
        const Coord2u dims = ImgCalcLevelDims(test.dims, test.level);
        EXPECT_EQ(test.levelDims.x, dims.x) << test.dims.x << " level " << test.level;
        EXPECT_EQ(test.levelDims.y, dims.y) << test.dims.y << " level " << test.level;
    }
}

// Sizes from outside never wrap: the largest dimensions give their exact
// 64-bit size, and what 64 bits cannot hold saturates.
TEST(ImgCalc, LevelSizesDoNotWrap) {
    const Coord2u largest = {0xFFFFFFFFu, 0xFFFFFFFFu};
    // A 32-bit product would wrap to 0xFFFFFFFC here.
    EXPECT_EQ(0x3FFFFFFFCull, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, Coord2u{0xFFFFFFFFu, 1}, 0));
    EXPECT_EQ(0x3FFFFFFFCull, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, Coord2u{1, 0xFFFFFFFFu}, 0));
    // Rounded up to blocks: 2^32 x 4 texels of half a byte.
    EXPECT_EQ(1ull << 33, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, Coord2u{0xFFFFFFFFu, 1}, 0));
    EXPECT_EQ(0x7FFFFFFF80000000ull,
              ImgCalcFormatLevelSize(GR_FORMAT_L8, Coord2u{0xFFFFFFFFu, 0x80000000u}, 0));
    EXPECT_EQ(UINT64_MAX, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, largest, 0));
    // Rounded up to blocks this is 2^30 x 2^30 blocks of 16 bytes, or 2^64: one more than 64 bits
    // can hold.
    EXPECT_EQ(UINT64_MAX, ImgCalcFormatLevelSize(GR_FORMAT_DXT5, largest, 0));
    EXPECT_EQ(UINT64_MAX, ImgCalcLevelSize(0xFFFFFFFFu, Coord2u{1, 1}, largest, 0));
    EXPECT_EQ(4u, ImgCalcFormatLevelSize(GR_FORMAT_ARGB8888, largest, 40));
    EXPECT_DEATH(ImgCalcLevelSize(32, Coord2u{3, 1}, Coord2u{4, 4}, 0),
                 "Assertion: MathIsPow2\\(multiple\\)");
    // Zero must fail an assertion of its own: this pattern does not match the text of the power of
    // two check.
    EXPECT_DEATH(ImgCalcLevelSize(32, Coord2u{1, 0}, Coord2u{4, 4}, 0), "Assertion: multiple");
}
