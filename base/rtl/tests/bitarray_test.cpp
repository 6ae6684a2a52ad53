/*
 * Checks the bit array by comparing its stored words with literals, where bit n is bit n % 32 of
 * word n / 32. The stored words end at the last nonzero one, so the expected vectors also verify
 * the trimming after each change.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/array.h"

#include <vector>

namespace {

std::vector<uint32_t> Words(const CBitArray& bits) {
    return std::vector<uint32_t>(bits.Words(), bits.Words() + bits.WordCount());
}

} // namespace

TEST(BitArray, FieldsSpanWordsAndTrim) {
    CBitArray bits;
    bits.SetBits(30, 4, 0xF);
    EXPECT_EQ((std::vector<uint32_t>{0xC0000000, 0x3}), Words(bits));
    EXPECT_FALSE(bits.BitTest(29));
    EXPECT_TRUE(bits.BitTest(30));
    EXPECT_TRUE(bits.BitTest(33));
    EXPECT_FALSE(bits.BitTest(34));
    // Bits past the stored words read as clear.
    EXPECT_FALSE(bits.BitTest(5000));
    EXPECT_EQ(8u, bits.Bytes());

    bits.SetBits(31, 3, 0x2); // clears 31 and 33, sets 32
    EXPECT_EQ((std::vector<uint32_t>{0x40000000, 0x1}), Words(bits));
    bits.SetBits(32, 2, 0); // the last word empties: trimmed away
    EXPECT_EQ((std::vector<uint32_t>{0x40000000}), Words(bits));
    bits.SetBits(0, 32, 0);
    EXPECT_EQ(0u, bits.WordCount());

    bits.SetBits(64, 32, 0xFFFFFFFF);
    bits.SetBits(200, 8, 0); // a zero field past the end leaves nothing behind
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0xFFFFFFFF}), Words(bits));
    bits.SetBit(3);
    // Trimming goes on past word 1, already zero, down to word 0 with bit 3.
    bits.SetBits(64, 32, 0);
    EXPECT_EQ((std::vector<uint32_t>{0x8}), Words(bits));
    bits.SetBit(130);
    bits.SetBits(0, 4, 0); // a middle word may stay zero
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0, 0x4}), Words(bits));
}

TEST(BitArray, SetDataAndOr) {
    CBitArray bits;
    const uint8_t data[] = {0x01, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
    // The size is in bytes: the fifth, 0x80, becomes the low byte of word 1, so its top bit is bit
    // 39.
    bits.SetData(data, 5);
    EXPECT_EQ((std::vector<uint32_t>{0x1, 0x80}), Words(bits));
    EXPECT_TRUE(bits.BitTest(39));
    bits.SetData(data, 4);
    EXPECT_EQ((std::vector<uint32_t>{0x1}), Words(bits));
    // Three zero bytes from an odd address fill no word.
    bits.SetData(data + 1, 3);
    EXPECT_EQ(0u, bits.WordCount());

    CBitArray a, b;
    a.SetBit(1);
    a.SetBit(100);
    b.SetBit(2);
    b.SetBit(40);
    // The shorter array has to grow from two words to four.
    b.Or(a);
    EXPECT_EQ((std::vector<uint32_t>{0x6, 0x100, 0, 0x10}), Words(b));
    a.Or(CBitArray());
    EXPECT_EQ((std::vector<uint32_t>{0x2, 0, 0, 0x10}), Words(a));
}

TEST(BitArray, FindFirst) {
    CBitArray bits;
    for (uint32_t bit : {3u, 40u, 100u})
        bits.SetBit(bit);
    struct Case {
        uint32_t startWord, mask;
        int set;
    };
    // The mask limits the start word only: with 0xFF, bit 40 (bit 8 of word 1) is skipped, and
    // word 3 is then searched whole.
    static const Case kCases[] = {
        {0, 0xFFFFFFFF, 3},   {0, ~0xFu, 40}, {1, 0xFFFFFFFF, 40}, {1, 0xFF, 100},
        {2, 0xFFFFFFFF, 100}, {3, 0xF, -1},   {4, 0xFFFFFFFF, -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.set, bits.FindFirstSet(c.startWord, c.mask)) << c.startWord << " " << c.mask;

    CBitArray full;
    full.SetBits(0, 32, 0xFFFFFFFF);
    full.SetBits(32, 32, 0xFFFFFFF7);
    EXPECT_EQ(35, full.FindFirstClear(0));
    EXPECT_EQ(35, full.FindFirstClear(1));
    EXPECT_EQ(-1, full.FindFirstClear(1, 0x7)); // only the searched bits count
    full.SetBit(35);
    EXPECT_EQ(-1, full.FindFirstClear(0)); // nothing clear in the stored words
    // The mask leaves out bits 0, 1, 2 and 4, and bit 3 is set.
    EXPECT_EQ(5, bits.FindFirstClear(0, ~0x17u));
}

TEST(BitArrayDeath, ValueMustFitTheField) {
    CBitArray bits;
    // 8 needs four bits. A full 32-bit field skips the shift test, as shifting by the whole width
    // is undefined.
    EXPECT_DEATH(bits.SetBits(0, 3, 8),
                 "Assertion: \\(count == 8 \\* sizeof\\(value\\)\\) \\|\\| !\\(value >> count\\)");
    EXPECT_DEATH(bits.SetBits(0, 33, 0), "Assertion: count <= 8 \\* sizeof\\(value\\)");
}
