/*
 * Pins down the exact results of the string routines, in 16-bit units and in bytes: copying,
 * appending, comparing, searching, hashing, tokenizing and classifying characters. Many tests run
 * a table of cases, and several feed the same ASCII text to both widths, so the two forms must
 * agree wherever plain ASCII is concerned. Buffers from TestExact hold just the given units, with
 * no terminator after them, which tests that a size or limit stops the routine in time.
 */
#include <gtest/gtest.h>

#include "base/os/core/mem.h"
#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"
#include "tests/support/testsupport.h"

#include <string>
#include <vector>

TEST(StrLength, CountsUnitsAndBytes) {
    EXPECT_EQ(0u, StrLen(u""));
    EXPECT_EQ(3u, StrLen(u"a\u00E9\uFFFF"));
    EXPECT_EQ(2u, StrBytes(u""));
    // Byte counts include the terminator and lengths do not: three characters and the zero, at two
    // bytes a unit, make 8.
    EXPECT_EQ(8u, StrBytes(u"abc"));
    EXPECT_EQ(3u, StrLenA("abc"));
    EXPECT_EQ(4u, StrBytesA("abc"));
}

TEST(StrCopy, CutsAndTerminates) {
    struct Case {
        const char16_t* src;
        unsigned dstChars;
        const char16_t* expected;
    };
    // The size counts the terminator as well. A size of 3 therefore keeps two characters of "abc",
    // a size of 1 leaves room for the zero alone, and 4 is the first size that holds the whole
    // text.
    static const Case kCases[] = {
        {u"abc", 3, u"ab"}, {u"abc", 1, u""}, {u"abc", 4, u"abc"}, {u"abc", 10, u"abc"}, {u"", 5, u""},
    };
    for (const Case& c : kCases) {
        // The block has exactly the size passed on and is filled with a marker, so an unwritten
        // terminator is not hidden by a zero that was there before.
        std::vector<char16_t> dst(c.dstChars, u'#');
        StrCopy(dst.data(), c.src, c.dstChars);
        // Comparing a string object with a pointer compares the text up to the terminator, not the
        // addresses.
        EXPECT_EQ(std::u16string(c.expected), dst.data()) << TestShow(c.src) << " into " << c.dstChars;

        std::fill(dst.begin(), dst.end(), u'#');
        // The result is the number of characters stored, not the length of the source: "abc" into
        // 3 units returns 2.
        EXPECT_EQ(StrLen(c.expected), StrCopyLen(dst.data(), c.src, c.dstChars));

        std::vector<char> dstA(c.dstChars, '#');
        // Narrowing unit by unit keeps the text intact because the table holds only ASCII.
        const std::string srcA(c.src, c.src + StrLen(c.src));
        StrCopyA(dstA.data(), srcA.c_str(), c.dstChars);
        EXPECT_EQ(std::string(c.expected, c.expected + StrLen(c.expected)), dstA.data());
        EXPECT_EQ(StrLen(c.expected), StrCopyLenA(dstA.data(), srcA.c_str(), c.dstChars));
    }

    // Size 0 writes nothing at all.
    char16_t untouched[2] = {u'#', u'#'};
    StrCopy(untouched, u"abc", 0);
    EXPECT_EQ(0u, StrCopyLen(untouched, u"abc", 0));
    // The lowering copy normally returns the address of the terminator it wrote. With size 0 there
    // is none, so the result is null.
    EXPECT_EQ(nullptr, StrCopyLower(untouched, u"abc", 0));
    EXPECT_EQ(u'#', untouched[0]);
    char untouchedA = '#';
    StrCopyA(&untouchedA, "abc", 0);
    EXPECT_EQ('#', untouchedA);

    // A source without a terminator is read only as far as the room allows.
    const std::vector<char16_t> unterminated = TestExact<char16_t>(u"ab");
    char16_t dst[3];
    // Three units of room mean two characters and the zero. The copy has to stop after reading
    // both source units, because looking for a third would leave the buffer.
    StrCopy(dst, unterminated.data(), 3);
    EXPECT_EQ(std::u16string(u"ab"), dst);
}

TEST(StrCopy, LowerAndInPlace) {
    char16_t dst[8];
    // '[' and '@' are the direct neighbours of A-Z and must stay as they are, as must the accented
    // capital. Six characters are stored, so the returned end is dst + 6.
    const char16_t* end = StrCopyLower(dst, u"AbZ[\u00C0@", 8);
    EXPECT_EQ(std::u16string(u"abz[\u00C0@"), dst);
    EXPECT_EQ(dst + 6, end);
    EXPECT_EQ(dst + 2, StrCopyLower(dst, u"ABC", 3));
    EXPECT_EQ(std::u16string(u"ab"), dst);

    char dstA[4];
    EXPECT_EQ(dstA + 3, StrCopyLowerA(dstA, "XYZW", 4));
    EXPECT_STREQ("xyz", dstA);

    char16_t text[] = u"ABCD";
    // The size includes the place of the terminator here too, so 3 lowers only the first two
    // characters and leaves "CD" alone, although the text goes on.
    StrLower(text, 3);
    EXPECT_EQ(std::u16string(u"abCD"), text);
    StrLower(text, 0);
    EXPECT_EQ(std::u16string(u"abCD"), text);
    char textA[] = "AB\xC0Z";
    StrLowerA(textA);
    EXPECT_STREQ("ab\xC0z", textA);
}

TEST(StrAppend, AppendsAndCuts) {
    // The size is that of the whole destination, including the text already in it. "ab" in 4 units
    // has room for one more character, so appending "cdef" gives "abc". With size 1 even the
    // existing "ab" is cut to nothing.
    struct Case {
        const char16_t* dst;
        unsigned dstChars;
        const char16_t* src;
        const char16_t* expected;
    };
    static const Case kCases[] = {
        {u"ab", 8, u"cd", u"abcd"}, {u"ab", 4, u"cdef", u"abc"}, {u"abc", 4, u"x", u"abc"},
        {u"", 3, u"xyz", u"xy"},    {u"ab", 1, u"x", u""},
    };
    for (const Case& c : kCases) {
        std::u16string start(c.dst);
        // The buffer must hold the starting text with its terminator even when the size passed on
        // is smaller: "ab" with size 1 gets three units, while "ab" with size 8 gets eight, padded
        // with zeros.
        start.resize(c.dstChars > start.size() ? c.dstChars : start.size() + 1, 0);
        std::vector<char16_t> dst = TestExact(start);
        StrAppend(dst.data(), c.src, c.dstChars);
        EXPECT_EQ(std::u16string(c.expected), dst.data()) << TestShow(c.dst) << " + " << TestShow(c.src);
    }

    // A dst of six characters in a 4-unit buffer is cut to three, and not a
    // unit beyond the buffer is read.
    std::vector<char16_t> full = TestExact<char16_t>(u"abcd");
    StrAppend(full.data(), u"xyz", 4);
    EXPECT_EQ(std::u16string(u"abc"), full.data());
    char16_t six[] = u"abcdef";
    StrAppend(six, u"x", 4);
    EXPECT_EQ(std::u16string(u"abc"), six);

    std::vector<char> fullA = TestExact<char>("abcdef");
    StrAppendA(fullA.data(), "x", 4);
    EXPECT_STREQ("abc", fullA.data());
    char dstA[6] = "ab";
    StrAppendA(dstA, "cdefgh", sizeof(dstA));
    EXPECT_STREQ("abcde", dstA);

    char16_t untouched = u'#';
    StrAppend(&untouched, u"x", 0);
    EXPECT_EQ(u'#', untouched);
}

TEST(StrDup, CopiesIntoHeapBlock) {
    char16_t* copy = StrDup(u"wide \u00E9");
    EXPECT_EQ(std::u16string(u"wide \u00E9"), copy);
    // Six characters and the terminator are seven units, or 14 bytes. The check is a lower bound,
    // so a block that reports more passes too. The caller owns the copy and releases it with
    // MemFree.
    EXPECT_GE(MemSize(copy), 14u);
    MemFree(copy);
    char* copyA = StrDupA("");
    EXPECT_STREQ("", copyA);
    MemFree(copyA);
}

TEST(StrCmp, ExactResultsAndLimits) {
    // The results are exactly -1, 0 or 1, not just a sign. cmp is the case-sensitive result and
    // cmpI the folded one; "abc" against "ABD" shows both, since 'a' sorts after 'A' but, once
    // case is folded, 'c' sorts before 'd'.
    struct Case {
        const char* a;
        const char* b;
        unsigned maxChars;
        int cmp;
        int cmpI;
    };
    static const Case kCases[] = {
        {"abc", "ABD", STR_NO_LIMIT, 1, -1},
        {"abc", "abc", STR_NO_LIMIT, 0, 0},
        {"abc", "ABC", STR_NO_LIMIT, 1, 0},
        {"a", "z", STR_NO_LIMIT, -1, -1},
        {"a", "ab", STR_NO_LIMIT, -1, -1},
        {"ab", "a", STR_NO_LIMIT, 1, 1},
        {"abc", "abd", 2, 0, 0},
        {"abc", "xyz", 0, 0, 0},
        {"", "", STR_NO_LIMIT, 0, 0},
        // '_' lies between the upper and the lower case letters.
        {"_", "A", STR_NO_LIMIT, 1, -1},
        {"[", "a", STR_NO_LIMIT, -1, -1},
    };
    for (const Case& c : kCases) {
        // The ASCII text is widened, so one row serves all four comparison functions.
        const std::u16string a(c.a, c.a + StrLenA(c.a));
        const std::u16string b(c.b, c.b + StrLenA(c.b));
        EXPECT_EQ(c.cmp, StrCmp(a.c_str(), b.c_str(), c.maxChars)) << c.a << " / " << c.b;
        // Folding goes to lower case, which matters for the characters between the two alphabets:
        // '_' (0x5F) sorts before 'A' because that is compared as 'a' (0x61). Folding to upper
        // case would reverse this result.
        EXPECT_EQ(c.cmpI, StrCmpI(a.c_str(), b.c_str(), c.maxChars)) << c.a << " / " << c.b;
        EXPECT_EQ(c.cmp, StrCmpA(c.a, c.b, c.maxChars)) << c.a << " / " << c.b;
        EXPECT_EQ(c.cmpI, StrCmpIA(c.a, c.b, c.maxChars)) << c.a << " / " << c.b;
    }

    // Bytes compare signed, wide units unsigned.
    EXPECT_EQ(-1, StrCmpA("\x80", "A"));
    // As a signed byte 0xFF is -1, so it sorts even before the terminator of the empty string.
    EXPECT_EQ(-1, StrCmpIA("\xFF", ""));
    EXPECT_EQ(1, StrCmp(u"\u0080", u"A"));
    EXPECT_EQ(1, StrCmp(u"\uFFFF", u"a"));
    // Only A-Z fold.
    EXPECT_EQ(-1, StrCmpI(u"\u00C0", u"\u00E0"));

    // The limit keeps reads inside unterminated buffers.
    const std::vector<char16_t> a = TestExact<char16_t>(u"abc");
    const std::vector<char16_t> b = TestExact<char16_t>(u"ABC");
    EXPECT_EQ(0, StrCmpI(a.data(), b.data(), 3));
}

TEST(StrSearch, ChrAndRChr) {
    const char16_t* text = u"a/b/c";
    EXPECT_EQ(text + 1, StrChr(text, u'/'));
    EXPECT_EQ(nullptr, StrChr(text, u'/', 1));
    // A forward search for 0 finds the terminator, while the backward search below answers null
    // for it.
    EXPECT_EQ(text + 5, StrChr(text, 0));
    EXPECT_EQ(nullptr, StrChr(text, u'x'));
    EXPECT_EQ(text + 3, StrRChr(text, u'/'));
    EXPECT_EQ(nullptr, StrRChr(text, 0));
    EXPECT_EQ(nullptr, StrRChr(u"", u'a'));
    EXPECT_EQ(nullptr, StrRChr(text, u'x'));

    const std::vector<char16_t> unterminated = TestExact<char16_t>(u"abc");
    // The limit is the only thing that ends this search, as the buffer has neither the character
    // nor a terminator.
    EXPECT_EQ(nullptr, StrChr(unterminated.data(), u'x', 3));
    EXPECT_EQ(unterminated.data() + 2, StrChr(unterminated.data(), u'c', 3));

    const char* textA = "x.y.z";
    EXPECT_EQ(textA + 1, StrChrA(textA, '.'));
    EXPECT_EQ(textA + 3, StrRChrA(textA, '.'));
    char mutableText[] = "k=v";
    *StrChrA(mutableText, '=') = ':';
    EXPECT_STREQ("k:v", mutableText);
}

TEST(StrSearch, Substrings) {
    struct Case {
        const char* str;
        const char* sub;
        int at;
        int atI;
    };
    // An empty substring matches at offset 0, even in an empty string. "aaab" with "aab" needs a
    // restart one character on: the attempt at offset 0 matches "aa" and then fails, and the match
    // at 1 must not be skipped.
    static const Case kCases[] = {
        {"hello", "", 0, 0},    {"", "", 0, 0},           {"", "a", -1, -1},
        {"hello", "ll", 2, 2},  {"hello", "lo!", -1, -1}, {"aaab", "aab", 1, 1},
        {"Hello", "LL", -1, 2}, {"abc", "abcd", -1, -1},  {"x_y", "_Y", -1, 1},
    };
    for (const Case& c : kCases) {
        const std::u16string str(c.str, c.str + StrLenA(c.str));
        const std::u16string sub(c.sub, c.sub + StrLenA(c.sub));
        const char16_t* found = StrStr(str.c_str(), sub.c_str());
        const char16_t* foundI = StrStrI(str.c_str(), sub.c_str());
        // Pointers become offsets, with -1 for null, so both widths can be checked against the
        // same numbers.
        EXPECT_EQ(c.at, found ? (int)(found - str.c_str()) : -1) << c.str << " / " << c.sub;
        EXPECT_EQ(c.atI, foundI ? (int)(foundI - str.c_str()) : -1) << c.str << " / " << c.sub;
        const char* foundA = StrStrA(c.str, c.sub);
        const char* foundIA = StrStrIA(c.str, c.sub);
        EXPECT_EQ(c.at, foundA ? (int)(foundA - c.str) : -1) << c.str << " / " << c.sub;
        EXPECT_EQ(c.atI, foundIA ? (int)(foundIA - c.str) : -1) << c.str << " / " << c.sub;
    }
}

TEST(StrHash, KnownValuesAndCaseRule) {
    EXPECT_EQ(0x325D1EAEu, StrHash(u""));
    EXPECT_EQ(0x325D1EAEu, StrHashA(""));
    EXPECT_EQ(0x34EA71C8u, StrHash(u"abc"));
    EXPECT_EQ(0x34EA7428u, StrHash(u"ABC"));
    // The folded hash equals the exact hash of the upper-case text, whereas the folded comparison
    // works in lower case. A folded hash thus matches an exact one only if the latter was taken
    // from upper-case text.
    EXPECT_EQ(StrHash(u"ABC"), StrHashI(u"abc"));
    EXPECT_EQ(StrHash(u"ABC"), StrHashI(u"aBc"));
    EXPECT_EQ(StrHash(u"ABC"), StrHashIA("abC"));
    EXPECT_EQ(0xFF5D538Au, StrHashA("Hello, World"));
    EXPECT_EQ(StrHash(u"abc"), StrHash(u"abcd", 3));
    // With limit 0 nothing is read, and the result is that of the empty string.
    EXPECT_EQ(0x325D1EAEu, StrHash(u"abc", 0));
    // Bytes enter sign-extended, wide units as they are.
    EXPECT_EQ(0xB3D7E209u, StrHashA("\x80"));
    EXPECT_EQ(0x9FFDDB09u, StrHash(u"\u0080"));
    // Only a-z fold.
    EXPECT_NE(StrHashI(u"\u00E0"), StrHashI(u"\u00C0"));
}

TEST(StrTokenize, QuotedAndPlainTokens) {
    const char16_t* cursor = u"  \"a b\" c";
    char16_t token[16];
    // The cursor carries the progress from call to call. With a quote among the separators, a
    // quoted part becomes one token without its quotes, and the space inside it is kept. Once the
    // text is used up the call returns false and leaves the token empty.
    ASSERT_TRUE(StrTokenizeBuf(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(u"a b"), token);
    ASSERT_TRUE(StrTokenizeBuf(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(u"c"), token);
    EXPECT_FALSE(StrTokenizeBuf(&cursor, token, 16, u" \""));
    EXPECT_EQ(std::u16string(u""), token);
    EXPECT_EQ(0, *cursor);

    struct Case {
        const char* text;
        const char* separators;
        std::vector<std::string> tokens;
    };
    // Runs of separators yield no empty tokens, so ",,," gives none; only a quoted "" does. A
    // quote also ends a token in progress: a"b c"d splits into three although no space stands next
    // to the quotes. A missing closing quote lets the token run to the end of the text.
    const Case kCases[] = {
        {"a,b,,c", ",", {"a", "b", "c"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"x \"\" y", " \"", {"x", "", "y"}},
        {"\"open end", " \"", {"open end"}},
        // Without a quote among the separators quotes are ordinary text.
        {"say \"hi there\"", " ", {"say", "\"hi", "there\""}},
        {"a\"b c\"d", " \"", {"a", "b c", "d"}},
    };
    for (const Case& c : kCases) {
        const std::u16string text(c.text, c.text + StrLenA(c.text));
        const std::u16string separators(c.separators, c.separators + StrLenA(c.separators));
        const char16_t* wide = text.c_str();
        const char* narrow = c.text;
        char tokenA[16];
        for (const std::string& expected : c.tokens) {
            // A failed call ends the test at once, since the cursor would be out of step with the
            // remaining expected tokens.
            ASSERT_TRUE(StrTokenizeBuf(&wide, token, 16, separators.c_str())) << c.text;
            EXPECT_EQ(std::u16string(expected.begin(), expected.end()), token) << c.text;
            ASSERT_TRUE(StrTokenizeBufA(&narrow, tokenA, 16, c.separators)) << c.text;
            EXPECT_EQ(expected, tokenA) << c.text;
        }
        EXPECT_FALSE(StrTokenizeBuf(&wide, token, 16, separators.c_str())) << c.text;
        EXPECT_FALSE(StrTokenizeBufA(&narrow, tokenA, 16, c.separators)) << c.text;
    }
}

TEST(StrTokenize, LongTokensAreConsumedWholeAndStoredCut) {
    const char* cursor = "abcdefgh ij";
    char token[4];
    // Only three characters and the terminator fit, but the cursor moves past all eight. Otherwise
    // the next call would return "defgh" cut short instead of "ij".
    ASSERT_TRUE(StrTokenizeBufA(&cursor, token, sizeof(token), " "));
    EXPECT_STREQ("abc", token);
    ASSERT_TRUE(StrTokenizeBufA(&cursor, token, sizeof(token), " "));
    EXPECT_STREQ("ij", token);

    const char* single = "xyz";
    char one;
    // With one unit only the terminator is stored, yet a token was found, so the call succeeds and
    // consumes the text.
    ASSERT_TRUE(StrTokenizeBufA(&single, &one, 1, " "));
    EXPECT_EQ(0, one);
    EXPECT_EQ(0, *single);

    const char16_t* wide = u"token";
    char16_t none;
    // Size 0 cannot take even the terminator and fails an assertion, unlike StrCopy, which quietly
    // writes nothing.
    EXPECT_DEATH(StrTokenizeBuf(&wide, &none, 0, u" "), "Assertion: offset < chars");
}

TEST(StrChar, CaseMapping) {
    struct Case {
        char16_t ch;
        char16_t lower;
        char16_t lowerAscii;
        char16_t upperAscii;
    };
    // StrCharToLower also maps accented capitals, 0x20 up: 0x00C0 becomes 0x00E0. The two Ascii
    // functions leave those alone, and none of the three touches the Greek 0x0391.
    static const Case kCases[] = {
        {u'A', u'a', u'a', u'A'},         {u'Z', u'z', u'z', u'Z'},         {u'@', u'@', u'@', u'@'},
        {u'[', u'[', u'[', u'['},         {u'a', u'a', u'a', u'A'},         {u'z', u'z', u'z', u'Z'},
        {u'{', u'{', u'{', u'{'},         {u'`', u'`', u'`', u'`'},         {0x00C0, 0x00E0, 0x00C0, 0x00C0},
        {0x00D6, 0x00F6, 0x00D6, 0x00D6}, {0x00D7, 0x00D7, 0x00D7, 0x00D7}, {0x00D8, 0x00D8, 0x00D8, 0x00D8},
        {0x00D9, 0x00F9, 0x00D9, 0x00D9}, {0x00DD, 0x00FD, 0x00DD, 0x00DD}, {0x00DE, 0x00DE, 0x00DE, 0x00DE},
        {0x00E0, 0x00E0, 0x00E0, 0x00E0}, {0x0391, 0x0391, 0x0391, 0x0391},
    };
    for (const Case& c : kCases) {
        // The cast makes a failure show the number of the unit.
        EXPECT_EQ(c.lower, StrCharToLower(c.ch)) << (unsigned)c.ch;
        EXPECT_EQ(c.lowerAscii, StrCharToLowerAscii(c.ch)) << (unsigned)c.ch;
        EXPECT_EQ(c.upperAscii, StrCharToUpperAscii(c.ch)) << (unsigned)c.ch;
    }
}

TEST(StrChar, LettersAndRanges) {
    struct Letter {
        char16_t ch;
        bool letter;
    };
    // Many entries sit on either side of a boundary, such as 0x017F, a letter, and 0x0180, which
    // is not.
    static const Letter kLetters[] = {
        {u'A', true},    {u'@', false},   {u'z', true},    {u'0', false},  {0x00BF, false}, {0x00C0, true},
        {0x017F, true},  {0x0180, false}, {0x0390, false}, {0x045F, true}, {0x3040, false}, {0x3094, true},
        {0x30FF, false}, {0x4E00, true},  {0x9FA6, false}, {0xD7A3, true}, {0xFA6A, true},  {0xFF21, true},
        {0xFF3B, false}, {0xFF5A, true},  {0xFF5B, false},
    };
    for (const Letter& c : kLetters)
        EXPECT_EQ(c.letter, StrCharIsLetter(c.ch)) << (unsigned)c.ch;

    struct Range {
        char16_t ch;
        int range;
    };
    // The result is the index of the block holding the unit, or -1 in the gaps between blocks.
    // Blocks may touch, as at 0xFF64 (14) and 0xFF65 (15), or leave a gap, as from 0x007F to
    // 0x00A0.
    static const Range kRanges[] = {
        {0x0000, 0},  {0x001F, 0},  {0x0020, 1},  {0x007E, 1},  {0x007F, -1}, {0x00A0, -1}, {0x00A1, 2},
        {0x017F, 2},  {0x0180, -1}, {0x0391, 3},  {0x2010, 4},  {0x20B5, 4},  {0x20B6, -1}, {0x2100, 5},
        {0x266A, 5},  {0x3000, 6},  {0x3041, 7},  {0x30A1, 8},  {0x3105, 9},  {0x3131, 10}, {0x4E00, 11},
        {0x9FA5, 11}, {0xAC00, 12}, {0xD7A4, -1}, {0xF900, 13}, {0xFF00, -1}, {0xFF01, 14}, {0xFF64, 14},
        {0xFF65, 15}, {0xFF9F, 15}, {0xFFA0, -1}, {0xFFE0, 16}, {0xFFE6, 16}, {0xFFE7, -1}, {0xFFFF, -1},
    };
    for (const Range& c : kRanges)
        EXPECT_EQ(c.range, StrCharGetRange(c.ch)) << (unsigned)c.ch;
}

TEST(StrHexDigit, UsesLowNibble) {
    EXPECT_EQ(u'0', StrHexDigit(0));
    EXPECT_EQ(u'9', StrHexDigit(9));
    EXPECT_EQ(u'A', StrHexDigit(10));
    // The upper bits are ignored: 0x1F leaves 15, hence 'F'.
    EXPECT_EQ(u'F', StrHexDigit(0x1F));
    EXPECT_EQ('C', StrHexDigitA(0xFC));
}

TEST(StrCmpNatural, RunsOfDigitsCompareAsNumbers) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int expected;
    };
    // "Item 9" sorts before "Item 10" because 9 is less than 10, although the unit '9' is greater
    // than '1'. Leading zeros only break a tie: "07b" comes after "7a" because 'b' against 'a'
    // decides first, while "007" and "7" differ in nothing else.
    static const Case kCases[] = {
        {u"", u"", 0},
        {u"Item 9", u"Item 10", -1},
        {u"Item 10", u"Item 9", 1},
        {u"Item 10", u"Item 10", 0},
        {u"a2b10", u"a2b9", 1},
        {u"a", u"a1", -1},
        {u"9", u"x", -1},     // digits before letters, as their units sort
        {u"abc", u"abd", -1}, // plain text as StrCmp
        {u"Abc", u"abc", -1}, // case counts
        {u"007", u"7", 1},    // the same value: more leading zeros after
        {u"7", u"007", -1},
        {u"07b", u"7a", 1}, // text decides before the zeros do
        {u"0", u"00", -1},
        {u"x0", u"x", 1},
        // Longer than any integer type: compared by length, then by digit.
        {u"123456789012345678901234567890", u"123456789012345678901234567891", -1},
        {u"99999999999999999999999", u"100000000000000000000000", -1},
        {u"\uFFFF", u"1", 1}, // units compare unsigned
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.expected, StrCmpNatural(c.a, c.b)) << TestNarrow(c.a) << " vs " << TestNarrow(c.b);
        // Swapping the arguments must negate the result, which an ordering used for sorting
        // depends on.
        EXPECT_EQ(-c.expected, StrCmpNatural(c.b, c.a)) << TestNarrow(c.b) << " vs " << TestNarrow(c.a);
    }
}
