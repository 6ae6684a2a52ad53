// Text at the system boundary: cuts at whole characters and size queries.

#include "base/os/core/osstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// destChars is the room in bytes with the terminator counted in, result the bytes written without
// it: room 5 takes "0123" and returns 4.
struct NarrowCase {
    const char16_t* src;
    unsigned destChars;
    const char* expected;
    unsigned result;
};

TEST(OsStr, ToNarrowCutsAtWholeCharacters) {
    static const NarrowCase kCases[] = {
        {u"0123456789", 5, "0123", 4},
        {u"0123456789", 11, "0123456789", 10},
        {u"", 1, "", 0},
        {u"a", 1, "", 0},
        // U+00E9 needs two bytes, the emoji four: neither is split.
        {u"\u00E9", 2, "", 0},
        {u"\u00E9", 3, "\xC3\xA9", 2},
        {u"ab\U0001F600", 6, "ab", 2},
        {u"ab\U0001F600", 7, "ab\xF0\x9F\x98\x80", 6},
        {u"ab\U0001F600c", 7, "ab\xF0\x9F\x98\x80", 6},
    };
    for (const NarrowCase& c : kCases) {
        char dest[16];
        // The filler makes a missing terminator show, as the comparison below would then run on
        // into the x's.
        memset(dest, 'x', sizeof(dest));
        EXPECT_EQ(c.result, StrToNarrow(dest, c.src, c.destChars)) << c.expected;
        EXPECT_STREQ(c.expected, dest);
    }
}

// With room 0 nothing is written, not even a terminator, and the result is the full length: 1 + 2
// + 4 = 7 bytes.
TEST(OsStr, ToNarrowWithNoRoomTellsTheLengthNeeded) {
    char dest[1] = {'x'};
    EXPECT_EQ(7u, StrToNarrow(dest, u"a\u00E9\U0001F600", 0));
    EXPECT_EQ('x', dest[0]);
    EXPECT_EQ(0u, StrToNarrow(dest, u"", 0));
}

// Here destChars and result count UTF-16 units, so the emoji counts as two.
struct WideCase {
    const char* src;
    unsigned destChars;
    const char16_t* expected;
    unsigned result;
};

TEST(OsStr, ToWideCutsAtWholeCharacters) {
    static const WideCase kCases[] = {
        {"0123456789", 5, u"0123", 4},
        {"\xC3\xA9t\xC3\xA9", 4, u"\u00E9t\u00E9", 3},
        // The surrogate pair of the emoji needs two units besides the terminator.
        {"ab\xF0\x9F\x98\x80", 4, u"ab", 2},
        {"ab\xF0\x9F\x98\x80", 5, u"ab\U0001F600", 4},
        // A broken sequence becomes U+FFFD and the byte that broke it stays.
        {"\xC3(", 8, u"\uFFFD(", 2},
    };
    for (const WideCase& c : kCases) {
        char16_t dest[16];
        std::fill(std::begin(dest), std::end(dest), u'x');
        EXPECT_EQ(c.result, StrToWide(dest, c.src, c.destChars)) << c.src;
        // Building strings from the pointers compares the text up to the terminator; comparing the
        // pointers would compare addresses.
        EXPECT_EQ(std::u16string(c.expected), std::u16string(dest));
    }
}

TEST(OsStr, ToWideWithNoRoomTellsTheLengthNeeded) {
    char16_t dest[1] = {u'x'};
    // The literal is split before the b because a hex escape takes in every hex digit after it:
    // "\xFFb" would be one escape.
    EXPECT_EQ(5u, StrToWide(dest,
                            "a\xC3\xA9\xF0\x9F\x98\x80\xFF"
                            "b",
                            0));
    EXPECT_EQ(u'x', dest[0]);
    EXPECT_EQ(0u, StrToWide(dest, "", 0));
}

// Each call dies in a child process, so the next line still runs. The expected message is a
// regular expression, hence the escaped parentheses.
TEST(OsStrDeathTest, BadArgumentsAreFatal) {
    char narrow[4];
    char16_t wide[4];
    EXPECT_DEATH(StrToNarrow(nullptr, u"x", 4), "Assertion: dest != NULL");
    EXPECT_DEATH(StrToWide(nullptr, "x", 4), "Assertion: dest != NULL");
    EXPECT_DEATH(StrToNarrow(narrow, u"x", (unsigned)-1), "Assertion: destChars != \\(unsigned\\)-1");
    EXPECT_DEATH(StrToWide(wide, "x", (unsigned)-1), "Assertion: destChars != \\(unsigned\\)-1");
}

} // namespace
