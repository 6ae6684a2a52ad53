/*
 * Tests the bounded formatter in 8-bit and 16-bit form. Where it agrees with the C library, a
 * helper formats one value with snprintf and holds both widths to that result; where it goes its
 * own way, as with cut output, %p, the string widths or unknown specifiers, the expected text is
 * written out. Arguments are variadic, so a value must have the type its specifier reads.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"
#include "tests/support/testsupport.h"

#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The C library's printf serves as the oracle where both agree by design.
template <typename T>
void ExpectLikeSnprintf(const char* format, T value) {
    // Large enough for the longest case, 1200 digits after the point. If snprintf had to cut its
    // output, the comparison would no longer cover the tail.
    char expected[2048];
    snprintf(expected, sizeof(expected), format, value);
    char actual[2048];
    const int result = StrPrintfA(actual, sizeof(actual), format, value);
    EXPECT_EQ(std::string(expected), actual) << format;
    EXPECT_EQ((int)strlen(expected), result) << format;

    const std::u16string wideFormat = TestWiden(format);
    char16_t wide[2048];
    // The size counts units, not bytes, hence 2048 and not sizeof(wide).
    StrPrintf(wide, 2048, wideFormat.c_str(), value);
    EXPECT_EQ(TestWiden(expected), wide) << format;
}

} // namespace

TEST(StrPrintf, IntegersMatchPrintf) {
    // The mix matters most for zero: "%.0d" prints nothing for 0, "%#.0o" still prints one digit,
    // and "%#x" leaves out its prefix.
    static const char* const kFormats[] = {
        "%d",     "%5d|",  "%-5d|",  "%05d",  "%+d",  "% d",  "%.3d",   "%.0d", "%5.3d",
        "%-+6d|", "%+05d", "%-05d|", "%i",    "%u",   "%x",   "%X",     "%#x",  "%#X",
        "%#08x",  "%o",    "%#o",    "%#.0o", "%#5o", "%.0x", "%08.3x",
    };
    // INT_MIN is here because its magnitude, 2147483648, does not fit an int, so negating it as an
    // int would overflow.
    static const int kValues[] = {0, 1, -1, 42, -42, 255, 12345, INT_MAX, INT_MIN};
    for (const char* format : kFormats) {
        for (const int value : kValues)
            ExpectLikeSnprintf(format, value);
    }
    // The short prefixes cut the promoted int down to the smaller type: 300 becomes 44 with %hhd
    // and 70000 becomes 4464 with %hd.
    ExpectLikeSnprintf("%hhd", 300);
    ExpectLikeSnprintf("%hhu", -1);
    ExpectLikeSnprintf("%hd", 70000);
    ExpectLikeSnprintf("%hx", -1);
    ExpectLikeSnprintf("%ld", LONG_MIN);
    ExpectLikeSnprintf("%lu", ULONG_MAX);
    ExpectLikeSnprintf("%lld", LLONG_MIN);
    ExpectLikeSnprintf("%llx", ULLONG_MAX);
    ExpectLikeSnprintf("%zu", (size_t)-1);
    ExpectLikeSnprintf("%zd", (ptrdiff_t)-5);
    ExpectLikeSnprintf("%jd", (intmax_t)INT64_MIN);
}

TEST(StrPrintf, WindowsSizePrefixes) {
    char text[64];
    // 4000000000 lies above INT32_MAX, so reading it as signed would print -294967296.
    StrPrintfA(text, sizeof(text), "%I64d %I64x %I32u %Iu %I32d", INT64_MIN, (uint64_t)0xFEDCBA9876543210ull,
               (uint32_t)4000000000u, (size_t)7, (int32_t)-3);
    EXPECT_STREQ("-9223372036854775808 fedcba9876543210 4000000000 7 -3", text);
}

TEST(StrPrintf, FloatsMatchPrintf) {
    static const char* const kFormats[] = {
        "%f",    "%.0f",  "%#.0f",   "%.3f",     "%e",       "%.3e",  "%E",    "%.0e",
        "%#.0e", "%g",    "%G",      "%#g",      "%.1g",     "%.0g",  "%.10g", "%#.3g",
        "%+.2f", "% f",   "%010.3f", "%-10.2e|", "%+012.4g", "%12g|", "%a",    "%A",
        "%.2a",  "%#.0a", "%.0a",    "%015a",    "%5.1f",    "%F",    "%.20f", "%.17g",
    };
    // 0.5 and 2.5 are exact ties for "%.0f" and go to the even digits 0 and 2. 1e-4 and 1e-5 lie
    // on either side of the point where %g switches to an exponent. 5e-324 is the smallest
    // subnormal double and 2.2250738585072014e-308 the smallest normal one.
    static const double kValues[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        0.5,
        2.5,
        0.1,
        123.456,
        1e-5,
        1e-4,
        0.0001234,
        123456789.0,
        9.9999e5,
        1e15,
        1e16,
        1e300,
        -1e-300,
        5e-324,
        2.2250738585072014e-308,
        1.7976931348623157e308,
        3.0,
        1.0 / 3.0,
        INFINITY,
        -INFINITY,
        NAN,
        -NAN,
    };
    for (const char* format : kFormats) {
        for (const double value : kValues)
            ExpectLikeSnprintf(format, value);
    }
    ExpectLikeSnprintf("%Lf", (long double)2.75);
    ExpectLikeSnprintf("%g", 999999.5);
    ExpectLikeSnprintf("%.0f", 999999.5);
    // Rounding up into a new digit keeps %#g's trailing zeros (the C library
    // at hand drops them here).
    char text[32];
    // At six significant digits 999999.5 rounds up to 1000000. Its exponent, 6, is then no longer
    // below the precision, so %g changes to exponent form, and the # flag keeps five zeros after
    // the point.
    StrPrintfA(text, sizeof(text), "%#g|%#.3g", 999999.5, 999.9);
    EXPECT_STREQ("1.00000e+06|1.00e+03", text);
    // The exact decimal expansion of a double ends well before 1200 digits (that of 0.1 after 55
    // places), so the rest has to be filled with zeros.
    ExpectLikeSnprintf("%.1200f", 0.1);
    ExpectLikeSnprintf("%.1200e", 5e-324);
    ExpectLikeSnprintf("%#.1200g", 1.0);
    ExpectLikeSnprintf("%.1200g", 0.1);
    ExpectLikeSnprintf("%.1150a", 1.5);
}

TEST(StrPrintf, FixedBufferCutsAndReports) {
    char text[8];
    // The result is the number of characters stored, without the terminator. snprintf would return
    // 5 here, the length of the uncut text.
    EXPECT_EQ(3, StrPrintfA(text, 4, "%d", 12345));
    EXPECT_STREQ("123", text);
    // Filling the buffer exactly leaves no room for the terminator either.
    EXPECT_EQ(3, StrPrintfA(text, 4, "%s", "abcd"));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(3, StrPrintfA(text, 4, "%s", "abc"));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0, StrPrintfA(text, 1, "%d", 5));
    EXPECT_STREQ("", text);
    text[0] = '#';
    // With size 0 not even a terminator is written; the marker set before the call must survive.
    EXPECT_EQ(0, StrPrintfA(text, 0, "%d", 12345));
    EXPECT_EQ('#', text[0]);

    // Huge widths cost nothing beyond what the buffer takes.
    EXPECT_EQ(7, StrPrintfA(text, 8, "%1000000000d", 1));
    EXPECT_STREQ("       ", text);

    std::vector<char16_t> wide(4, u'#');
    EXPECT_EQ(3, StrPrintf(wide.data(), 4, u"%d", 12345));
    EXPECT_EQ(std::u16string(u"123"), wide.data());
    EXPECT_EQ(0, StrPrintf(wide.data(), 0, u"%d", 1));
}

TEST(StrPrintf, StringWidthsSwap) {
    char16_t wide[64];
    // %s and %c take text of the function's own width, %S and %C the other one. The h and l
    // prefixes fix the width at 8 and 16 bits whichever function is called.
    EXPECT_EQ(19, StrPrintf(wide, 64, u"%s|%S|%c|%C|%hs|%ls", u"wide", "narrow", u'w', 'n', "h", u"l"));
    EXPECT_EQ(std::u16string(u"wide|narrow|w|n|h|l"), wide);

    char narrow[64];
    StrPrintfA(narrow, 64, "%s|%S|%c|%C|%hs|%ls|%ws", "narrow", u"wide", 'n', u'w', "h", u"l", u"w");
    EXPECT_STREQ("narrow|wide|n|w|h|l|w", narrow);

    // The address format prints an 8-bit host name inside wide text.
    StrPrintf(wide, 64, u"%s%u%s.%S%s", u"http://", 7u, u"/x", "kestrune", u"/");
    EXPECT_EQ(std::u16string(u"http://7/x.kestrune/"), wide);

    StrPrintf(wide, 64, u"[%5s|%-5S|%.2s|%3c]", u"ab", "cd", u"xyz", u'q');
    EXPECT_EQ(std::u16string(u"[   ab|cd   |xy|  q]"), wide);
    // A null string prints as "(null)" in either width. The casts give the variadic call pointers
    // of the type the specifiers read.
    StrPrintfA(narrow, 64, "[%s|%S]", (const char*)nullptr, (const char16_t*)nullptr);
    EXPECT_STREQ("[(null)|(null)]", narrow);
}

TEST(StrPrintf, OtherWidthTextTravelsAsUtf8) {
    char narrow[64];
    // The field width counts bytes of output, not characters: U+00E9 takes two bytes, so %4S adds
    // only two blanks.
    const int length = StrPrintfA(narrow, 64, "%S|%C|%4S|", u"\u00E9\U0001F600", u'\u20AC', u"\u00E9");
    EXPECT_EQ("\xC3\xA9\xF0\x9F\x98\x80|\xE2\x82\xAC|  \xC3\xA9|", std::string(narrow, length))
        << TestShowBytes(narrow);

    char16_t wide[64];
    // A single byte that starts a longer sequence can't be completed under %C and becomes U+FFFD.
    StrPrintf(wide, 64, u"%S|%C|%C", "\xC3\xA9\xF0\x9F\x98\x80", 'a', '\xC3');
    EXPECT_EQ(std::u16string(u"\u00E9\U0001F600|a|\uFFFD"), wide) << TestShow(wide);

    // The precision limits the source units read; a cut 8-bit sequence is
    // dropped, a surrogate whose partner lies beyond stands alone.
    StrPrintf(wide, 64, u"[%.1S|%.2S|%.3S]", "\xC3\xA9z", "\xC3\xA9z", "\xC3\xA9z");
    EXPECT_EQ(std::u16string(u"[|\u00E9|\u00E9z]"), wide) << TestShow(wide);
    StrPrintfA(narrow, 64, "[%.1S|%.2S]", u"\U0001F600", u"\U0001F600");
    EXPECT_EQ(std::string("[\xED\xA0\xBD|\xF0\x9F\x98\x80]"), narrow) << TestShowBytes(narrow);

    // An unterminated source is safe with a precision.
    const std::vector<char> bytes = TestExact<char>("abc");
    StrPrintf(wide, 64, u"%.3S", bytes.data());
    EXPECT_EQ(std::u16string(u"abc"), wide);
    const std::vector<char16_t> units = TestExact<char16_t>(u"xy");
    StrPrintfA(narrow, 64, "%.2s%.2S", "pq", units.data());
    EXPECT_STREQ("pqxy", narrow);
}

TEST(StrPrintf, CharactersPointersAndOddFormats) {
    char narrow[64];
    // A zero character is stored and counted like any other, so the text has to be compared by
    // length.
    EXPECT_EQ(3, StrPrintfA(narrow, 64, "a%cb", 0));
    EXPECT_EQ(std::string("a\0b", 3), std::string(narrow, 3));

    // Pointers print as 16 uppercase hex digits, null included; # puts 0x in front, and a larger
    // width pads with blanks.
    StrPrintfA(narrow, 64, "%p|%#p|%20p|", (void*)0x1234, (void*)0xAB, (void*)nullptr);
    EXPECT_STREQ("0000000000001234|0x00000000000000AB|    0000000000000000|", narrow);

    struct Case {
        const char* format;
        const char* expected;
    };
    // Unknown or unfinished specifiers are copied to the output as text and take no argument. That
    // includes %n, which stores nothing.
    static const Case kCases[] = {
        {"100%%", "100%"}, {"%y", "%y"}, {"%5n|", "%5n|"}, {"abc%", "abc%"}, {"%-", "%-"}, {"%l", "%l"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ((int)strlen(c.expected), StrPrintfA(narrow, 64, c.format)) << c.format;
        EXPECT_STREQ(c.expected, narrow) << c.format;
    }

    // A star takes its number from the arguments, ahead of the value. A negative width means left
    // alignment, so -4 and 7 give "7   ", and a negative precision counts as none.
    StrPrintfA(narrow, 64, "[%*d|%-*d|%*d|%.*f|%.*d]", 5, 42, 4, 7, -4, 7, 2, 3.14159, -1, 9);
    EXPECT_STREQ("[   42|7   |7   |3.14|9]", narrow);

    char16_t wide[64];
    StrPrintf(wide, 64, u"%08.3f|%+d|%#x|%%|%e", -3.14159, 5, 255u, 1e10);
    EXPECT_EQ(std::u16string(u"-003.142|+5|0xff|%|1.000000e+10"), wide);
}

TEST(StrPrintf, VariantsTakeArgumentLists) {
    // A va_list can only be started inside a variadic function, and a local struct allows defining
    // one within the test. The result is held in a variable so that va_end runs before the return.
    struct Local {
        static int Wide(char16_t* dst, unsigned chars, const char16_t* format, ...) {
            va_list args;
            va_start(args, format);
            const int result = StrVPrintf(dst, chars, format, args);
            va_end(args);
            return result;
        }
        static int Narrow(char* dst, unsigned chars, const char* format, ...) {
            va_list args;
            va_start(args, format);
            const int result = StrVPrintfA(dst, chars, format, args);
            va_end(args);
            return result;
        }
    };
    char16_t wide[16];
    EXPECT_EQ(5, Local::Wide(wide, 16, u"%s-%d", u"ab", 12));
    EXPECT_EQ(std::u16string(u"ab-12"), wide);
    char narrow[4];
    EXPECT_EQ(3, Local::Narrow(narrow, 4, "%s-%d", "ab", 12));
    EXPECT_STREQ("ab-", narrow);
}
