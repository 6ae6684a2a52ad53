/*
 * Checks the lookup table that converts colour channels between 4, 5, 6 and 8 bits. An entry is
 * found by adding the input value to the offset of its conversion's section. The tests compare
 * chosen entries, then widening and narrowing in pairs, then the order of values narrowed from 8
 * bits. The last one spoils a copy of the table, so the shared one stays intact for the others.
 */
#include <gtest/gtest.h>

#include "engine/gr/img/imgint.h"
#include "engine/gr/img/imgprec.h"

#include <cstdint>
#include <vector>

TEST(ImgPrec, WorkedValues) {
    struct Case {
        uint32_t section;
        uint32_t input;
        uint32_t value;
    };
    // Section names give the target width first: IMG_PREC_UP_8_5 takes 5 bits to 8, so 31 becomes
    // 255.
    static const Case kCases[] = {
        {IMG_PREC_UP_8_5, 31, 255}, {IMG_PREC_UP_8_6, 63, 255}, {IMG_PREC_UP_8_4, 15, 255},
        {IMG_PREC_DN_5_8, 255, 31}, {IMG_PREC_DN_5_8, 3, 0},    {IMG_PREC_DN_5_8, 4, 1},
        {IMG_PREC_DN_4_8, 8, 1}, // not the nearest value: 0 is nearer to 8 than 17
        {IMG_PREC_DN_4_8, 7, 0},    {IMG_PREC_DN_6_8, 255, 63}, {IMG_PREC_DN_6_8, 1, 0},
        {IMG_PREC_UP_8_5, 1, 8},    {IMG_PREC_UP_8_6, 1, 4},    {IMG_PREC_UP_5_4, 8, 17},
        {IMG_PREC_UP_6_4, 15, 63},  {IMG_PREC_UP_6_5, 16, 33},  {IMG_PREC_DN_4_5, 31, 15},
        {IMG_PREC_DN_4_6, 63, 15},  {IMG_PREC_DN_5_6, 63, 31},  {IMG_PREC_DN_5_6, 32, 16},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(test.value, g_imgPrecTable[test.section + test.input]) << test.section << " " << test.input;
}

// Widening replicates the high bits; narrowing undoes every widening, for
// each pair of widths the table holds in both directions.
TEST(ImgPrec, NarrowingUndoesWidening) {
    struct Pair {
        uint32_t from;
        uint32_t to;
        uint32_t up;
        uint32_t down;
    };
    static const Pair kPairs[] = {
        {4, 8, IMG_PREC_UP_8_4, IMG_PREC_DN_4_8}, {5, 8, IMG_PREC_UP_8_5, IMG_PREC_DN_5_8},
        {6, 8, IMG_PREC_UP_8_6, IMG_PREC_DN_6_8}, {4, 5, IMG_PREC_UP_5_4, IMG_PREC_DN_4_5},
        {4, 6, IMG_PREC_UP_6_4, IMG_PREC_DN_4_6}, {5, 6, IMG_PREC_UP_6_5, IMG_PREC_DN_5_6},
    };
    for (const Pair& pair : kPairs) {
        for (uint32_t a = 0; a < (1u << pair.from); ++a) {
            const uint32_t wide = g_imgPrecTable[pair.up + a];
            uint32_t replicated = 0;
            // Lays copies of the value side by side from the top until the target width is filled.
            // For 17 from 5 to 8 bits, shift 3 gives 136, shift -2 adds 4, and the result is 140;
            // the next shift, -7, would add nothing.
            for (int32_t shift = (int32_t)pair.to - (int32_t)pair.from; shift > -(int32_t)pair.from;
                 shift -= (int32_t)pair.from)
                replicated |= shift >= 0 ? a << shift : a >> -shift;
            EXPECT_EQ(replicated, wide) << pair.from << " -> " << pair.to << " " << a;
            EXPECT_EQ(a, g_imgPrecTable[pair.down + wide]) << pair.from << " -> " << pair.to << " " << a;
        }
    }
}

// Narrowing from 8 bits is monotonic and never more than one step from the
// exact quotient, so colours keep their order.
TEST(ImgPrec, NarrowingFromEightBitsIsMonotonic) {
    static const uint32_t kSections[][2] = {{IMG_PREC_DN_4_8, 4}, {IMG_PREC_DN_5_8, 5}, {IMG_PREC_DN_6_8, 6}};
    for (const auto& [section, bits] : kSections) {
        const uint32_t top = (1u << bits) - 1;
        // Starts at 1 because each value is compared with the one before it.
        for (uint32_t v = 1; v < 256; ++v) {
            const uint32_t value = g_imgPrecTable[section + v];
            EXPECT_GE(value, g_imgPrecTable[section + v - 1]) << bits << " " << v;
            EXPECT_LE(value, top);
            // For 8 narrowed to 4 bits the quotient is 0.47 and the table holds 1: off by 0.53,
            // not the nearest but within a step.
            const double exact = v * top / 255.0;
            EXPECT_LT(value > exact ? value - exact : exact - value, 1.0) << bits << " " << v;
        }
    }
}

// The start-up check names the section of the first wrong entry.
TEST(ImgPrec, CheckNamesTheWrongSection) {
    std::vector<uint32_t> table(g_imgPrecTable, g_imgPrecTable + IMG_PREC_ENTRIES);
    IImgPrecCheck(table.data());
    // The right entry here is 1, so 0 is certain to differ.
    table[IMG_PREC_DN_5_8 + 4] = 0;
    EXPECT_DEATH(IImgPrecCheck(table.data()), "Assertion: g_imgPrecTable\\[offset\\] == EQ_DN\\(5, 8, a\\)");
    // The earlier wrong entry is still in place; the message changes because the check reaches
    // this section first.
    table[IMG_PREC_UP_6_4 + 15] = 0;
    EXPECT_DEATH(IImgPrecCheck(table.data()), "Assertion: g_imgPrecTable\\[offset\\] == EQ_UP\\(6, 4, a\\)");
}
