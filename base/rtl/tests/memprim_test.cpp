/*
 * Checks the raw memory primitives on small byte arrays, then the allocation pair behind the
 * global operators. Expected contents are spelled out byte by byte, so a write outside the
 * requested span shows up.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/memprim.h"

#include <cstdint>
#include <new>

TEST(MemPrim, CopyMoveFillCompare) {
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The destination overlaps the source from above. A plain front-to-back copy would reread its
    // own output and leave 1 2 1 2 1 2 1 8.
    MemMove(buffer + 2, buffer, 5);
    const uint8_t moved[8] = {1, 2, 1, 2, 3, 4, 5, 8};
    EXPECT_EQ(0, MemCmp(buffer, moved, sizeof(buffer)));
    MemMove(buffer, buffer + 3, 5);
    const uint8_t movedBack[8] = {2, 3, 4, 5, 8, 4, 5, 8};
    EXPECT_EQ(0, MemCmp(buffer, movedBack, sizeof(buffer)));

    uint8_t copy[8];
    // The fill marks untouched bytes, so copy[4] reveals a copy that runs too far.
    MemSet(copy, 0xAB, sizeof(copy));
    EXPECT_EQ(0xAB, copy[7]);
    MemCopy(copy, buffer, 4);
    EXPECT_EQ(0, MemCmp(copy, buffer, 4));
    EXPECT_EQ(0xAB, copy[4]);
    MemZero(copy + 1, 2);
    EXPECT_EQ(0, copy[1]);
    EXPECT_EQ(0, copy[2]);
    EXPECT_EQ(5, copy[3]);

    // Zero bytes touch nothing, whatever the pointers.
    MemCopy(nullptr, nullptr, 0);
    MemMove(nullptr, nullptr, 0);
    MemSet(nullptr, 1, 0);
    MemZero(nullptr, 0);
    EXPECT_EQ(0, MemCmp(nullptr, nullptr, 0));
}

TEST(MemPrim, CompareIsUnsignedAndExact) {
    const uint8_t low[2] = {0x7F, 0x00};
    const uint8_t high[2] = {0x80, 0x00};
    const uint8_t far[2] = {0x00, 0xFF};
    const uint8_t near[2] = {0x00, 0x01};
    // The result is exactly -1, 0 or 1, not a byte difference. As signed bytes 0x80 would sort
    // below 0x7F.
    EXPECT_EQ(-1, MemCmp(low, high, 2));
    EXPECT_EQ(1, MemCmp(high, low, 2));
    EXPECT_EQ(1, MemCmp(far, near, 2));
    EXPECT_EQ(0, MemCmp(far, near, 1));
}

TEST(MemPrim, CopyRefusesOverlap) {
    uint8_t buffer[8] = {};
    // Hidden from the compiler, which would reject the overlap at build time.
    uint8_t* volatile source = buffer;
    EXPECT_DEATH(MemCopy(buffer + 1, source, 4),
                 "Assertion: \\(dest \\+ bytes <= source\\) \\|\\| \\(source \\+ bytes <= dest\\)");
    // Blocks that merely touch are allowed: source + 4 equals dest.
    MemCopy(buffer + 4, buffer, 4);
}

TEST(MemPrim, NewAndDelete) {
    uint32_t* block = static_cast<uint32_t*>(MemNew(16));
    block[3] = 7;
    MemDelete(block);
    MemDelete(nullptr);
    // The global operators run through the same pair.
    int* value = new int(5);
    EXPECT_EQ(5, *value);
    delete value;
    // The empty parentheses zero the array, which the next check relies on.
    int* values = new (std::nothrow) int[4]();
    EXPECT_EQ(0, values[3]);
    delete[] values;
}
