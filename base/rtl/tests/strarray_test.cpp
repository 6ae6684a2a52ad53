/*
 * Checks formatted output and tokens written into growable arrays, in 8-bit and 16-bit form. Each
 * test lets a printf or tokenizer call fill a TArray and then checks its count or its contents,
 * terminator included. State carries over between calls: an array keeps its text for the next
 * append, and the tokenizer's cursor moves past what it has taken.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"

#include <string>

namespace {

// Copies Count() units instead of stopping at the first zero, so a missing or doubled terminator
// makes the comparison fail.
template <typename Ch>
std::basic_string<Ch> Contents(const TArray<Ch>& array) {
    return std::basic_string<Ch>(array.Data(), array.Data() + array.Count());
}

void AppendV(TArray<char>* array, const char* format, ...) {
    va_list args;
    va_start(args, format);
    StrArrayVPrintfA(array, format, args);
    va_end(args);
}

void AppendWideV(TArray<char16_t>* array, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    StrArrayVPrintf(array, format, args);
    va_end(args);
}

} // namespace

TEST(StrArrayPrintf, ConcatenatesWithOneTerminator) {
    TArray<char16_t> text(128);
    StrArrayPrintf(&text, u"x");
    // The terminator of the first call is replaced, not kept: x,0 becomes x,y,0, which makes 3
    // units.
    StrArrayPrintf(&text, u"%s", u"y");
    EXPECT_EQ(3u, text.Count());
    EXPECT_EQ(std::u16string(u"xy", 3), Contents(text));

    TArray<char16_t> empty;
    StrArrayPrintf(&empty, u"");
    EXPECT_EQ(std::u16string(1, 0), Contents(empty));

    // Units that do not end in a terminator are kept as they are.
    TArray<char> raw;
    raw.Add('a');
    raw.Add('b');
    // Two raw units, two digits, two UTF-8 bytes for U+00E9 and the terminator make 7.
    StrArrayPrintfA(&raw, "%d%S", 12, u"\u00E9");
    EXPECT_EQ(std::string("ab12\xC3\xA9", 7), Contents(raw));

    AppendV(&raw, "-%s", "v");
    AppendWideV(&empty, u"%S%d", "w", 3);
    EXPECT_EQ(std::string("ab12\xC3\xA9-v", 9), Contents(raw));
    EXPECT_EQ(std::u16string(u"w3", 3), Contents(empty));
}

TEST(StrArrayPrintf, GrowsPastEveryTrialSize) {
    static const unsigned kLengths[] = {126, 127, 128, 129, 255, 256, 1000, 70000};
    for (const unsigned length : kLengths) {
        TArray<char> text;
        StrArrayPrintfA(&text, "<");
        StrArrayPrintfA(&text, "%*d", (int)length, 7);
        // One bracket, the padded number and the terminator: 126 gives 128.
        EXPECT_EQ(length + 2, text.Count()) << length;
        const std::string expected = "<" + std::string(length - 1, ' ') + "7" + std::string(1, 0);
        EXPECT_EQ(expected, Contents(text)) << length;

        TArray<char16_t> wide;
        StrArrayPrintf(&wide, u"%-*s|", (int)length, u"ab");
        EXPECT_EQ(length + 2, wide.Count()) << length;
        EXPECT_EQ(u'|', wide[length]);
    }
}

TEST(StrTokenize, TakesWholeTokensIntoTheArray) {
    const char16_t* cursor = u"  \"a b\" c";
    TArray<char16_t> token;
    // Quotes group "a b" into one token and are left out of it.
    ASSERT_TRUE(StrTokenize(&cursor, &token, u" \""));
    EXPECT_EQ(std::u16string(u"a b", 4), Contents(token));
    // The destination must be empty on entry; the death check below covers the other case.
    token.Clear();
    ASSERT_TRUE(StrTokenize(&cursor, &token, u" \""));
    EXPECT_EQ(std::u16string(u"c", 2), Contents(token));
    token.Clear();
    EXPECT_FALSE(StrTokenize(&cursor, &token, u" \""));

    // No length limit here, unlike the fixed buffer.
    const std::string longText = std::string(300, 'z') + ";q";
    const char* narrow = longText.c_str();
    TArray<char> tokenA;
    ASSERT_TRUE(StrTokenizeA(&narrow, &tokenA, ";"));
    EXPECT_EQ(301u, tokenA.Count());
    EXPECT_EQ(std::string(300, 'z'), tokenA.Data());

    const char16_t* again = u"x y";
    TArray<char16_t> used;
    used.Add(u'x');
    EXPECT_DEATH(StrTokenize(&again, &used, u" "), "Assertion: !destArray->Count\\(\\)");
}
