// Material conversions in full: every file flag bit, the pairs that cancel
// and the halves that fall without their partner, and the sort, operation,
// blit, texture slot and blend tables over their whole range.

#include <gtest/gtest.h>

#include "engine/model/mdlmaterial.h"
#include "engine/model/mdlmaterialint.h"

namespace {

TEST(MdlMaterialTest, StageFlagsMapBitByBitAndCancelInPairs) {
    struct Case {
        uint32_t file;
        uint32_t layer;
    };
    static const Case kCases[] = {
        // The bits outside the two groups map alone.
        {0x10, 0x200000},
        {0x20, 0x40000},
        {0x40, 0x800},
        {0x80, 0x80},
        {0x100, 0x100},
        {0x200, 0x200},
        {0x400, 0x400},
        {0x2000, 0x4000},
        {0x4000, 0x8000},
        {0x8000, 0x20000},
        {0x10000, 0x80000},
        {0xFFFE0000, 0},
        // A half of one group without the other group's bits falls.
        {0x1, 0},
        {0x2, 0},
        {0x4, 0},
        {0x8, 0},
        {0x800, 0},
        {0x1000, 0},
        {0x1 | 0x4, 0x1 | 0x8},
        {0x2 | 0x8, 0x2 | 0x20},
        {0x1 | 0x800, 0x1 | 0x10},
        {0x2 | 0x1000, 0x2 | 0x40},
        {0x1 | 0x4 | 0x800, 0x1 | 0x8 | 0x10},
        // Pairs set whole cancel, and take their partners with them.
        {0x1 | 0x2 | 0x4, 0},
        {0x1 | 0x2 | 0x4 | 0x80, 0x80},
        {0x1 | 0x4 | 0x8, 0},
        {0x1 | 0x800 | 0x1000, 0},
        {0x1 | 0x4 | 0x800 | 0x1000, 0x1 | 0x8},
        {0xFFFF | 0x10000,
         0x200000 | 0x40000 | 0x800 | 0x80 | 0x100 | 0x200 | 0x400 | 0x4000 | 0x8000 | 0x20000 | 0x80000},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.layer, MdlConvertMaterialFlags(c.file)) << std::hex << c.file;
}

TEST(MdlMaterialTest, SortOrdersAndOperations) {
    static const uint32_t kSort[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
    for (uint32_t order = 0; order < std::size(kSort); ++order) {
        EXPECT_EQ(kSort[order], IMdlConvertSortOrder((uint8_t)order)) << order;
        // Only the low seven bits are the order.
        EXPECT_EQ(kSort[order], IMdlConvertSortOrder((uint8_t)(order | 0x80))) << order;
    }
    EXPECT_EQ(0u, IMdlConvertSortOrder(0x7F));
    static const uint32_t kOps[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0};
    for (uint32_t op = 0; op < std::size(kOps); ++op)
        EXPECT_EQ(kOps[op], IMdlConvertStageOp((uint8_t)op)) << op;
    EXPECT_EQ(0u, IMdlConvertStageOp(255));
}

TEST(MdlMaterialTest, BlitBytes) {
    struct Case {
        uint8_t blit, texIndex;
        uint32_t converted;
    };
    static const Case kCases[] = {
        {0, 0, MDL_BLIT_NONE},
        {1, 0, 0},
        {2, 0, 1},
        {3, 0, 2},
        {4, 0, 3},
        {5, 0, 4},
        {6, 0x80, 5},
        {6, 0x7F, MDL_BLIT_NONE},
        {7, 0, MDL_BLIT_NONE},
        {31, 0x80, MDL_BLIT_NONE},
        {0x21, 0, 0x20},
        {0x20, 0, 0x20 | MDL_BLIT_NONE},
        {0x26, 0x85, 0x25},
        {0x26, 0x05, 0x26},
        {0xC2, 0, 1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.converted, IMdlConvertBlit(c.blit, c.texIndex)) << (int)c.blit << " " << (int)c.texIndex;
}

TEST(MdlMaterialTest, TextureSlotsBelowTheGeneratedOnesAreRefused) {
    for (const int slot : {0, 1, 7, 127, -1, -2, -3}) {
        int32_t converted = 99;
        EXPECT_TRUE(IMdlConvertTexSlot((int8_t)slot, &converted)) << slot;
        EXPECT_EQ(slot, converted);
    }
    for (const int slot : {-4, -5, -128}) {
        int32_t converted = 99;
        EXPECT_FALSE(IMdlConvertTexSlot((int8_t)slot, &converted)) << slot;
    }
}

TEST(MdlMaterialTest, BlendBytes) {
    struct Case {
        uint8_t blend;
        bool binary;
        uint32_t first, second;
    };
    static const Case kCases[] = {
        {0x00, false, 0, 0},        {0x00, true, 0, 0x1},
        {0x01, false, 0x80, 0},     {0x02, false, 0x20000, 0x2},
        {0x04, false, 0x80000, 0},  {0x06, false, 0x20000 | 0x80000 | 0x40000, 0x2},
        {0x08, false, 0x40, 0},     {0x10, false, 0, 0x4},
        {0x20, true, 0, 0x8 | 0x1}, {0xFF, false, 0x20000 | 0x80000 | 0x40000 | 0x80 | 0x40, 0xC | 0x2},
    };
    for (const Case& c : kCases) {
        uint32_t first = 1;
        uint32_t second = 1;
        IMdlConvertBlendFlags(c.blend, c.binary, &first, &second);
        EXPECT_EQ(c.first, first) << std::hex << (int)c.blend;
        EXPECT_EQ(c.second, second) << std::hex << (int)c.blend;
    }
}

} // namespace
