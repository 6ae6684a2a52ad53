/*
 * Checks three small helpers: a walk over strings packed one after another, a copy of 32-bit
 * words, and the class flags of CJK characters. The walk moves a cursor towards an end pointer and
 * returns null once no complete string is left. The flags are checked by totals over the whole
 * range and by single characters.
 */
#include <gtest/gtest.h>

#include "base/services/charclass.h"
#include "base/services/memdword.h"
#include "base/services/strlist.h"

#include <cstdint>

TEST(StrList, WalksTerminatedStrings) {
    static const char kList[] = "one\0\0three"; // the last string lacks its terminator
    // Leaves out the terminator the compiler adds, so "three" runs up to the end without one.
    const char* const end = kList + sizeof(kList) - 1;
    const char* cursor = kList;
    EXPECT_STREQ("one", StrListNextA(&cursor, end));
    // An empty string between two terminators is a result; null alone means the end.
    EXPECT_STREQ("", StrListNextA(&cursor, end));
    const char* const before = cursor;
    // The unterminated tail is not returned, and the cursor stays where it was.
    EXPECT_EQ(nullptr, StrListNextA(&cursor, end));
    EXPECT_EQ(before, cursor);

    static const char16_t kWide[] = u"ab\0c";
    const char16_t* wide = kWide;
    const char16_t* const wideEnd = kWide + sizeof(kWide) / sizeof(kWide[0]); // both terminators
    EXPECT_EQ(std::u16string(u"ab"), StrListNext(&wide, wideEnd));
    EXPECT_EQ(std::u16string(u"c"), StrListNext(&wide, wideEnd));
    EXPECT_EQ(wideEnd, wide);
    EXPECT_EQ(nullptr, StrListNext(&wide, wideEnd));
}

TEST(MemCopyDwords, CopiesWordsAndOverlaps) {
    uint32_t words[6] = {1, 2, 3, 4, 5, 6};
    uint32_t copy[4] = {};
    MemCopyDwords(copy, words, 3);
    EXPECT_EQ(3u, copy[2]);
    EXPECT_EQ(0u, copy[3]);
    // Source and target overlap by four words. A plain forward copy would spread the first 1 over
    // the whole array.
    MemCopyDwords(words + 1, words, 5);
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 2, 3, 4, 5}), std::vector<uint32_t>(words, words + 6));
    MemCopyDwords(nullptr, nullptr, 0);
}

TEST(CjkCharFlags, TableCounts) {
    unsigned counts[8] = {};
    for (unsigned ch = STR_CJK_FIRST; ch <= STR_CJK_LAST; ++ch) {
        const uint8_t flags = StrCjkCharFlags((char16_t)ch);
        // Every ideograph has a class: "uncommon" when in no set.
        ASSERT_NE(0, flags) << std::hex << ch;
        // The uncommon flag stands alone: it is never combined with a set.
        ASSERT_EQ(flags == STR_CJK_UNCOMMON, (flags & STR_CJK_UNCOMMON) != 0) << std::hex << ch;
        for (unsigned bit = 0; bit < 8; ++bit)
            counts[bit] += (flags >> bit) & 1;
    }
    EXPECT_EQ(6763u, counts[6]); // STR_CJK_SIMPLIFIED: GB2312
    EXPECT_EQ(3390u, counts[3]); // STR_CJK_JAPANESE_RARE
    EXPECT_EQ(2966u, counts[2]); // STR_CJK_JAPANESE
    EXPECT_EQ(0u, counts[5]);
    EXPECT_EQ(5401u, counts[4]); // STR_CJK_TRADITIONAL: Big5 common
    EXPECT_EQ(7650u, counts[1]); // STR_CJK_TRADITIONAL_RARE
    EXPECT_EQ(4620u, counts[0]); // STR_CJK_KOREAN

    // 0x55 has bits 0, 2, 4 and 6 set: Korean, Japanese, traditional and simplified.
    EXPECT_EQ(0x55, StrCjkCharFlags(0x4E00));
    EXPECT_EQ(0x55, StrCjkCharFlags(0x4E01));
    EXPECT_EQ(0x80, StrCjkCharFlags(0x4E02));
    EXPECT_EQ(0x55, StrCjkCharFlags(0x4E03));
    // Just outside the range on either side, the flags are 0.
    EXPECT_EQ(0, StrCjkCharFlags(0x4DFF));
    EXPECT_EQ(0, StrCjkCharFlags(0x9FA6));
    EXPECT_EQ(0, StrCjkCharFlags(u'A'));
    // Simplified-only and traditional-only forms of the same word.
    EXPECT_EQ(STR_CJK_SIMPLIFIED, StrCjkCharFlags(0x8FD9) & (STR_CJK_SIMPLIFIED | STR_CJK_TRADITIONAL)); // 这
    EXPECT_EQ(STR_CJK_TRADITIONAL,
              StrCjkCharFlags(0x9019) & (STR_CJK_SIMPLIFIED | STR_CJK_TRADITIONAL)); // 這
}
