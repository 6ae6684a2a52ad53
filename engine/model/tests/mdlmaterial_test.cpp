// Material conversions in full: every file flag bit, the pairs that cancel
// and the halves that fall without their partner, and the sort, operation,
// blit, texture slot and blend tables over their whole range.

#include <gtest/gtest.h>

#include "engine/model/mdlmaterial.h"
#include "engine/model/mdlmaterialint.h"

#include "base/rtl/core/bytes.h"
#include "tests/support/testbytes.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// The table pins a two-stage rule. Opposed bits cancel first: 0x1 with 0x2, 0x4 with 0x8, 0x800
// with 0x1000. Then what is left of 0x1 or 0x2 survives only beside a bit left from the other two
// pairs, and the reverse. So 0x1 | 0x4 | 0x8 gives 0, because 0x4 and 0x8 cancel and leave 0x1
// alone, while 0x1 | 0x4 | 0x800 | 0x1000 loses only its last pair and gives 0x1 | 0x8.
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
    // The index is the file's order and the value is the converted one. Orders 5, 6 and 7 share 5,
    // orders 8 and 9 share 11, and the two closing zeros check that orders 11 and 12, past the
    // last mapped one, fall back to 0.
    static const uint32_t kSort[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
    for (uint32_t order = 0; order < std::size(kSort); ++order) {
        EXPECT_EQ(kSort[order], IMdlConvertSortOrder((uint8_t)order)) << order;
        // Only the low seven bits are the order.
        EXPECT_EQ(kSort[order], IMdlConvertSortOrder((uint8_t)(order | 0x80))) << order;
    }
    // The largest order seven bits can hold takes the same fallback as 11 and 12.
    EXPECT_EQ(0u, IMdlConvertSortOrder(0x7F));
    // Indexed by the file's operation. The numbering is permuted rather than shifted, for example
    // 1 becomes 3 but 8 becomes 1, and 13 is the first value to fall back to 0.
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
    // The low five bits of the blit byte pick the mode, 0x20 passes through unchanged and the top
    // two bits are ignored. Modes 1 to 5 come out one lower, and mode 6 becomes 5 only when
    // texIndex has 0x80 set. Thus 0xC2 is mode 2 and gives 1, and 0x26 with texIndex 0x85 gives
    // 0x20 | 5.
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
        // 99 is none of the slots tried, so the equality below holds only if the converter wrote
        // its output.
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
    // Most bits act alone, but 0x02 feeds both words, and 0x02 with 0x04 adds 0x40000, which
    // neither gives by itself. The binary argument sets 0x1 in the second word whatever the blend
    // byte holds. The 0xFF row shows that the top two bits add nothing.
    static const Case kCases[] = {
        {0x00, false, 0, 0},        {0x00, true, 0, 0x1},
        {0x01, false, 0x80, 0},     {0x02, false, 0x20000, 0x2},
        {0x04, false, 0x80000, 0},  {0x06, false, 0x20000 | 0x80000 | 0x40000, 0x2},
        {0x08, false, 0x40, 0},     {0x10, false, 0, 0x4},
        {0x20, true, 0, 0x8 | 0x1}, {0xFF, false, 0x20000 | 0x80000 | 0x40000 | 0x80 | 0x40, 0xC | 0x2},
    };
    for (const Case& c : kCases) {
        // Both outputs start nonzero so that a converter which only ORs bits in would fail the
        // first row, where both must become 0.
        uint32_t first = 1;
        uint32_t second = 1;
        IMdlConvertBlendFlags(c.blend, c.binary, &first, &second);
        EXPECT_EQ(c.first, first) << std::hex << (int)c.blend;
        EXPECT_EQ(c.second, second) << std::hex << (int)c.blend;
    }
}

// --- Effects table stages ----------------------------------------------------

struct EffectRecord {
    // The three vectors run in parallel, one element per stage. The stage count is taken from ops
    // alone, so flags and slots must have the same length.
    std::vector<uint32_t> ops;
    std::vector<uint32_t> flags;
    std::vector<int32_t> slots;
};

// An effects table of the given keys, key k using record recordOfKey[k]: the
// header, the keys' record offsets, the records' heads, then their arrays.
std::vector<uint8_t> EffectTable(const std::vector<uint32_t>& recordOfKey,
                                 const std::vector<EffectRecord>& records) {
    const size_t entries = 0x4C;
    // Offsets in the table are relative to the field that holds them. With three keys the heads
    // start at 0x4C + 12 = 0x58, and key 1 using record 1 stores 0x74 - 0x50 = 0x24.
    const size_t heads = entries + 4 * recordOfKey.size();
    std::vector<uint8_t> bytes(heads + 0x1C * records.size(), 0);
    memcpy(bytes.data(), "AMET", 4);
    ByteStoreLe32(bytes.data() + 4, 1);
    ByteStoreLe32(bytes.data() + 0x10, (uint32_t)recordOfKey.size());
    ByteStoreLe32(bytes.data() + 0x1C, (uint32_t)(entries - 0x1C));
    for (size_t key = 0; key < recordOfKey.size(); ++key) {
        const size_t entry = entries + 4 * key;
        ByteStoreLe32(bytes.data() + entry, (uint32_t)(heads + 0x1C * recordOfKey[key] - entry));
    }
    for (size_t index = 0; index < records.size(); ++index) {
        const EffectRecord& record = records[index];
        const size_t head = heads + 0x1C * index;
        ByteStoreLe32(bytes.data() + head + 4, (uint32_t)record.ops.size());
        // Operations, texture types, texture indices, stage flags, slots.
        const std::vector<uint32_t> slots(record.slots.begin(), record.slots.end());
        const std::vector<uint32_t> none(record.ops.size(), 0);
        const std::vector<uint32_t>* arrays[] = {&record.ops, &none, &none, &record.flags, &slots};
        for (size_t array = 0; array < 5; ++array) {
            const size_t field = head + 8 + 4 * array;
            // The offset has to be stored before the values are appended, since the current size
            // is where the array will start. The data pointer is fetched anew each time because
            // appending may reallocate the buffer.
            ByteStoreLe32(bytes.data() + field, (uint32_t)(bytes.size() - field));
            for (uint32_t value : *arrays[array])
                TestAppendLe32(&bytes, value);
        }
    }
    return bytes;
}

std::vector<uint32_t> Words(const std::vector<uint8_t>& table, size_t field, size_t count) {
    // The offset is sign-extended, so one that points backwards is followed correctly.
    const size_t at = field + (size_t)(int32_t)ByteLoadLe32(table.data() + field);
    std::vector<uint32_t> words;
    for (size_t k = 0; k < count; ++k)
        words.push_back(ByteLoadLe32(table.data() + at + 4 * k));
    return words;
}

// Every stage of the table is converted once, also where keys share a
// record; slots are checked, not changed.
TEST(MdlMaterialTest, EffectStagesAreConvertedInPlaceOnce) {
    const EffectRecord shared = {{1, 13, 12}, {0x1 | 0x4, 0x1 | 0x2 | 0x4, 0x10}, {-3, 0, 7}};
    const EffectRecord empty = {{}, {}, {}};
    // Keys 0 and 2 share the first record. The second record has no stages, so its array offsets
    // all point at the end of the table.
    std::vector<uint8_t> table = EffectTable({0, 1, 0}, {shared, empty});
    ASSERT_TRUE(MdlConvertEffectStages(table.data(), table.size()));
    const size_t head = 0x4C + 3 * 4;
    // A second pass over the shared record would show here: operation 1 would go to 3 and then to
    // 5.
    EXPECT_EQ((std::vector<uint32_t>{3, 0, 6}), Words(table, head + 8, 3));
    EXPECT_EQ((std::vector<uint32_t>{0x1 | 0x8, 0, 0x200000}), Words(table, head + 0x14, 3));
    EXPECT_EQ((std::vector<uint32_t>{(uint32_t)-3, 0, 7}), Words(table, head + 0x18, 3));
}

TEST(MdlMaterialTest, EffectTablesThatCannotBeConvertedAreLeftAsTheyCame) {
    const EffectRecord record = {{1, 2}, {0x1 | 0x4, 0x2}, {0, -1}};
    struct Case {
        const char* title;
        std::function<void(std::vector<uint8_t>*)> change;
    };
    // With one key the head lies at 0x50 and the operations' offset field at 0x58. Slots are
    // appended last, so the table's final word is the last slot. The key count 0x40000000 times
    // four wraps to 0 in 32 bits, so a size check done in that width would let it through. An
    // offset of -0x58 lands on byte 0, and -8 lands on the head itself.
    const Case kCases[] = {
        {"a slot below the generated ones",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + t->size() - 4, (uint32_t)-4); }},
        {"more keys than entries",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x10, 0x40000000); }},
        {"a record past the end",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x4C, 0x7FFFFFF0); }},
        {"a record before the start",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x4C, (uint32_t)-0x50); }},
        {"an array running past the end",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x50 + 8, 0x7FFF); }},
        {"stages no table holds",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x50 + 4, 0xFFFFFFFF); }},
        {"a header cut short", [](std::vector<uint8_t>* t) { t->resize(0x12); }},
        // Arrays converted in place over words that something else reads.
        {"operations over the header",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x50 + 8, (uint32_t)-0x58); }},
        {"operations over their record's head",
         [](std::vector<uint8_t>* t) { ByteStoreLe32(t->data() + 0x50 + 8, (uint32_t)-8); }},
        {"flags over the operations' last word",
         [](std::vector<uint8_t>* t) {
             // This is the operations' position in the table, not their offset. Flags placed four
             // bytes further on begin at the second operation, so the two arrays share that word.
             const uint32_t ops = 0x58 + ByteLoadLe32(t->data() + 0x58);
             ByteStoreLe32(t->data() + 0x64, ops + 4 - 0x64);
         }},
    };
    for (const Case& c : kCases) {
        std::vector<uint8_t> table = EffectTable({0}, {record});
        c.change(&table);
        // Taken after the change, so the comparison sees only what the converter wrote. Equality
        // requires each check to come before the first write: the bad slot, for one, sits behind
        // operations and flags that are valid.
        const std::vector<uint8_t> before = table;
        EXPECT_FALSE(MdlConvertEffectStages(table.data(), table.size())) << c.title;
        EXPECT_EQ(before, table) << c.title;
    }
}

} // namespace
