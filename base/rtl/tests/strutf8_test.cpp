/*
 * Tests conversion between UTF-16 and UTF-8 in both directions, and the byte count used to size a
 * buffer. Capacities and byte counts include the terminator, while the lengths returned by the
 * converters leave it out. The round trip chains the three functions: count, encode, decode.
 * Unpaired surrogates survive in 3-byte form, whereas malformed UTF-8 turns into U+FFFD or is
 * skipped.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"

#include <string>
#include <vector>

TEST(StrUtf8, EncodesWholeSequencesOnly) {
    struct Case {
        const char16_t* src;
        unsigned dstBytes;
        std::string expected;
    };
    // A character is written whole or not at all. U+20AC needs three bytes and the terminator, so
    // 4 is enough and 3 gives an empty string. After an "a", a capacity of 4 leaves only two bytes
    // for it, and the output ends at "a".
    const Case kCases[] = {
        {u"\u20AC", 4, "\xE2\x82\xAC"},
        {u"\u20AC", 3, ""},
        {u"a\u20AC", 4, "a"},
        {u"a\u00E9", 4, "a\xC3\xA9"},
        {u"\u007F\u0080\u07FF\u0800\uFFFF", 16, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F600", 5, "\xF0\x9F\x98\x80"},
        {u"\U0001F600", 4, ""},
        {u"\U0010FFFF\U00010000", 9, "\xF4\x8F\xBF\xBF\xF0\x90\x80\x80"},
        // Lone and reversed surrogates keep their 3-byte form.
        {u"\xD800"
         u"a",
         8,
         "\xED\xA0\x80"
         "a"},
        {u"\xDC00", 8, "\xED\xB0\x80"},
        {u"\xDC00\xD800", 8, "\xED\xB0\x80\xED\xA0\x80"},
        {u"abc", 1, ""},
    };
    for (const Case& c : kCases) {
        // The block has exactly the stated capacity, so a write past it leaves the allocation, and
        // the fill of # makes a missing terminator visible.
        std::vector<char> dst(c.dstBytes, '#');
        const unsigned written = StrToUtf8(dst.data(), c.src, c.dstBytes);
        EXPECT_EQ(c.expected.size(), written) << TestShow(c.src);
        EXPECT_EQ(c.expected, std::string(dst.data()))
            << TestShow(c.src) << " -> " << TestShowBytes(dst.data());
    }
    // A capacity of 0 leaves no room even for the terminator, so the buffer must stay as it was.
    char untouched = '#';
    EXPECT_EQ(0u, StrToUtf8(&untouched, u"abc", 0));
    EXPECT_EQ('#', untouched);
}

TEST(StrUtf8, CountsBytes) {
    struct Case {
        const char16_t* str;
        unsigned maxChars;
        unsigned bytes;
    };
    // The limit counts UTF-16 units read, not bytes. The second row adds up as 1 + 2 + 3 bytes and
    // a terminator, 7 in all.
    static const Case kCases[] = {
        {u"", STR_NO_LIMIT, 1},
        {u"a\u00E9\u20AC", STR_NO_LIMIT, 7},
        {u"\U0001F600", STR_NO_LIMIT, 5},
        {u"\xD800", STR_NO_LIMIT, 4},
        {u"abc", 2, 3},
        {u"abc", 0, 1},
        // A limit between the halves leaves the high one alone.
        {u"\U0001F600", 1, 4},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.bytes, StrUtf8Bytes(c.str, c.maxChars)) << TestShow(c.str) << " max " << c.maxChars;

    const std::vector<char16_t> unterminated = TestExact<char16_t>(u"ab");
    // The limit of 2 ends the scan before a terminator would be needed.
    EXPECT_EQ(3u, StrUtf8Bytes(unterminated.data(), 2));
}

TEST(StrUtf8, DecodesAndMendsBrokenInput) {
    struct Case {
        std::string src;
        unsigned dstChars;
        std::u16string expected;
    };
    // A broken sequence gives one U+FFFD for the bytes read so far, not one per byte: E2 82 28
    // becomes U+FFFD and "(". The capacity counts units, and a character beyond U+FFFF needs two
    // of them plus the terminator, so it fits in 3 but not in 2.
    const Case kCases[] = {
        {"\xC3\xA9", 8, u"\u00E9"},
        // The byte that breaks a sequence is decoded on its own.
        {"\xC3\x28", 8, u"\uFFFD("},
        {"\xE2\x82\x28", 8, u"\uFFFD("},
        {"\xE2\x28\xAC", 8, u"\uFFFD("},
        {"\xF0\x9F\x98\x41", 8,
         u"\uFFFD"
         u"A"},
        {"\xC3\xC3\xA9", 8, u"\uFFFD\u00E9"},
        {"a\xE2\x82", 8, u"a\uFFFD"},
        {"\xC3", 8, u"\uFFFD"},
        {"\xF0\x9F\x98\x80", 8, u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", 8, u"\U0010FFFF"},
        {"\xF0\x9F\x98\x80", 3, u"\U0001F600"},
        {"x\xF0\x9F\x98\x80", 3, u"x"},
        {"\xF0\x9F\x98\x80", 2, u""},
        // Surrogate halves in 3-byte form come back as they were.
        {"\xED\xA0\xBD\xED\xB8\x80", 8, u"\xD83D\xDE00"},
        // Overlong and out-of-range forms are refused whole.
        {"\xC0\x80", 8, u"\uFFFD"},
        {"\xC1\xBF"
         "a",
         8,
         u"\uFFFD"
         u"a"},
        {"\xE0\x80\xAF", 8, u"\uFFFD"},
        {"\xF0\x8F\xBF\xBF", 8, u"\uFFFD"},
        {"\xF4\x90\x80\x80", 8, u"\uFFFD"},
        // Stray continuation bytes and F8-FF are skipped.
        {"a\x80\xBF"
         "b",
         8, u"ab"},
        {"\xF8\xFF"
         "c",
         8, u"c"},
        {"\xE0\xA0\x80", 8, u"\u0800"},
        {"abcdef", 4, u"abc"},
        {"abc", 1, u""},
    };
    for (const Case& c : kCases) {
        std::vector<char16_t> dst(c.dstChars, u'#');
        const unsigned written = StrFromUtf8(dst.data(), c.src.c_str(), c.dstChars);
        EXPECT_EQ(c.expected.size(), written) << TestShowBytes(c.src);
        EXPECT_EQ(c.expected, std::u16string(dst.data()))
            << TestShowBytes(c.src) << " -> " << TestShow(dst.data());
    }
    char16_t untouched = u'#';
    EXPECT_EQ(0u, StrFromUtf8(&untouched, "abc", 0));
    EXPECT_EQ(u'#', untouched);

    // Nothing beyond the terminator is read, even inside a sequence.
    const std::vector<char> cut = TestExact<char>(std::string("\xE2\x82\0", 3));
    char16_t dst[4];
    EXPECT_EQ(1u, StrFromUtf8(dst, cut.data(), 4));
    EXPECT_EQ(std::u16string(u"\uFFFD"), dst);
}

TEST(StrUtf8, RoundTripsAnyUtf16) {
    // The last text ends in a high surrogate, so the encoder finds the terminator where the
    // partner would be.
    const std::u16string kTexts[] = {
        u"plain ASCII",
        u"\u00E9t\u00E9 \u20AC \u4E2D\u6587 \uFFFD",
        u"\U0001F600 pair \U00010000\U0010FFFF",
        u"lone \xD800 high, lone \xDFFF low, reversed \xDC00\xD800.",
        std::u16string(1, 0xDBFF),
    };
    for (const std::u16string& text : kTexts) {
        // The count already includes the terminator, so it serves directly as the capacity, and
        // the encoder reports one less.
        const unsigned bytes = StrUtf8Bytes(text.c_str());
        std::vector<char> utf8(bytes);
        EXPECT_EQ(bytes - 1, StrToUtf8(utf8.data(), text.c_str(), bytes)) << TestShow(text);
        // Decoding must give back exactly the original number of units; the extra one is for the
        // terminator.
        std::vector<char16_t> back(text.size() + 1);
        EXPECT_EQ(text.size(), StrFromUtf8(back.data(), utf8.data(), (unsigned)back.size()))
            << TestShow(text);
        EXPECT_EQ(text, std::u16string(back.data())) << TestShow(text);
    }
}
