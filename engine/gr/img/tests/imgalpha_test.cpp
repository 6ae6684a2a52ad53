// The alpha tables and their start-up check.

#include <gtest/gtest.h>

#include "engine/gr/img/imgalphaint.h"

namespace {

TEST(ImgAlphaTest, BlendRowsAreComplementary) {
    unsigned roundedDiffers = 0;
    for (unsigned alpha = 0; alpha < 16; ++alpha) {
        for (unsigned value = 0; value < 256; ++value) {
            ASSERT_EQ(value, g_alphaBlendTable[alpha][value] + g_alphaBlendTable[15 - alpha][value])
                << "alpha " << alpha << " value " << value;
            // Where value * alpha leaves 7 or 8 modulo 15, this row and its mirror would both
            // round up and sum to value + 1: 14 would give 8 in row 8 and 7 in row 7. That hits 34
            // values in each of rows 8, 11, 13 and 14, hence 136.
            if (alpha >= 8 && g_alphaBlendTable[alpha][value] != (value * alpha + 8) / 15)
                ++roundedDiffers;
        }
        EXPECT_EQ(0u, g_alphaBlendTable[0][255 - alpha * 3]);
        EXPECT_EQ(255u - alpha * 3, g_alphaBlendTable[15][255 - alpha * 3]);
    }
    // The upper rows are complements, not their own rounding.
    EXPECT_EQ(136u, roundedDiffers);
}

TEST(ImgAlphaTest, WorkedEntries) {
    struct Case {
        unsigned alpha, value, weighted;
    };
    // Row 1 turns from 0 to 1 between the values 6 and 7. Row 14 holds 7 - 1 = 6 for 7, where its
    // own rounding would give 7.
    static const Case kCases[] = {
        {1, 255, 17}, {7, 255, 119}, {8, 255, 136}, {7, 100, 47}, {8, 100, 53},
        {1, 7, 1},    {1, 6, 0},     {14, 7, 6},    {14, 6, 6},   {15, 200, 200},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.weighted, g_alphaBlendTable[c.alpha][c.value]) << c.alpha << " " << c.value;
    for (unsigned alpha = 0; alpha < 16; ++alpha)
        EXPECT_EQ(alpha * 0x11000000u, g_alphaExpandTable[alpha]);
}

TEST(ImgAlphaDeathTest, BrokenTablesFailTheCheck) {
    // The intact tables must pass first, so that each death below comes from its one changed
    // entry.
    ImgAlphaValidateTables();

    ImgAlphaBlendTable lower = g_alphaBlendTable;
    lower.m_rows[3][77] += 1;
    EXPECT_DEATH(IImgAlphaCheckTables(lower, g_alphaExpandTable),
                 "Assertion: g_alphaBlendTable\\[alpha\\]\\[value\\] == \\(value \\* alpha \\+ 0x8\\) / 0xf");

    ImgAlphaBlendTable upper = g_alphaBlendTable;
    // Row 12 is checked against row 3, which is intact in this copy, so the complement assertion
    // fails and not the rounding one.
    upper.m_rows[12][77] += 1;
    EXPECT_DEATH(IImgAlphaCheckTables(upper, g_alphaExpandTable),
                 "Assertion: g_alphaBlendTable\\[0xf - alpha\\]\\[value\\] == value - "
                 "g_alphaBlendTable\\[alpha\\]\\[value\\]");

    uint32_t expand[16];
    for (unsigned alpha = 0; alpha < 16; ++alpha)
        expand[alpha] = g_alphaExpandTable[alpha];
    // One step below 15 * 0x11000000 = 0xFF000000 in the top byte.
    expand[15] = 0xFE000000;
    EXPECT_DEATH(IImgAlphaCheckTables(g_alphaBlendTable, expand),
                 "Assertion: g_alphaExpandTable\\[alpha\\] == 0x11000000 \\* alpha");
}

} // namespace
