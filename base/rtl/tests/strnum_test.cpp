/*
 * Tests text-to-number conversion for signed and unsigned integers and for floats, in 8-bit and
 * 16-bit form. The tables run through the narrow function first and then, widened, through the
 * wide one; both must agree on the value and on the offset where parsing stopped. Integers are
 * compared with written-out results, floats with strtof or, where rounding is delicate, with exact
 * constants.
 */
#include <gtest/gtest.h>

#include "base/rtl/core/str.h"
#include "base/rtl/tests/strtestutil.h"
#include "tests/support/testsupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Exposes the bit pattern because == can't do the job: it treats 0 and -0 as equal and a NaN as
// different from itself. memcpy reads the bits without breaking the aliasing rules.
uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

TEST(StrToInt, ParsesClampsAndReportsEnd) {
    // The end field is the offset of the first character not consumed. It is 0 when nothing was
    // converted, even if blanks or a sign came first.
    struct Case {
        const char* text;
        unsigned base;
        int32_t value;
        int end;
    };
    // Base 0 goes by the prefix: "0x1F" is 31, "017" is octal 15, and "019" stops at the 9 with
    // value 1 and end 2. A "0x" without a digit after it counts as a plain 0, so the end is 1.
    // Values out of range are clamped, yet their remaining digits are still consumed. Bases 1 and
    // 37 convert nothing.
    static const Case kCases[] = {
        {"123", 10, 123, 3},
        {"  -42x", 10, -42, 5},
        {"\t\n+7", 0, 7, 4},
        {"0x1F", 0, 31, 4},
        {"0X1f", 16, 31, 4},
        {"1F", 16, 31, 2},
        {"0x", 0, 0, 1},
        {"0xg", 16, 0, 1},
        {"017", 0, 15, 3},
        {"019", 0, 1, 2},
        {"0", 0, 0, 1},
        {"z", 36, 35, 1},
        {"Zz", 36, 1295, 2},
        {"101", 2, 5, 3},
        {"102", 2, 2, 2},
        {"", 10, 0, 0},
        {"   ", 10, 0, 0},
        {"-", 10, 0, 0},
        {"+-1", 10, 0, 0},
        {"x1", 10, 0, 0},
        {"12", 1, 0, 0},
        {"12", 37, 0, 0},
        {"2147483647", 10, INT32_MAX, 10},
        {"2147483648", 10, INT32_MAX, 10},
        {"-2147483648", 10, INT32_MIN, 11},
        {"-2147483649", 10, INT32_MIN, 11},
        {"99999999999999999999999", 10, INT32_MAX, 23},
        {"-0x80000000", 0, INT32_MIN, 11},
        {"0xFFFFFFFF", 0, INT32_MAX, 10},
    };
    for (const Case& c : kCases) {
        const char* end = nullptr;
        EXPECT_EQ(c.value, StrToIntA(c.text, &end, c.base)) << c.text;
        EXPECT_EQ(c.end, end - c.text) << c.text;
        const std::u16string wide = TestWiden(c.text);
        const char16_t* wideEnd = nullptr;
        EXPECT_EQ(c.value, StrToInt(wide.c_str(), &wideEnd, c.base)) << c.text;
        EXPECT_EQ(c.end, wideEnd - wide.c_str()) << c.text;
    }
    // The end pointer is optional.
    EXPECT_EQ(-5, StrToIntA("-5", nullptr, 10));
}

TEST(StrToUnsigned, SaturatesAndNegatesLikeStrtoul) {
    struct Case {
        const char* text;
        unsigned base;
        uint32_t value;
        int end;
    };
    // A minus sign negates modulo 2^32, so "-5" gives 0xFFFFFFFB. Overflow takes precedence over
    // the sign: "-4294967296" gives UINT32_MAX, where negating the clamped value would give 1.
    static const Case kCases[] = {
        {"4294967295", 10, UINT32_MAX, 10},
        {"4294967296", 10, UINT32_MAX, 10},
        {"-1", 10, UINT32_MAX, 2},
        {"-4294967296", 10, UINT32_MAX, 11},
        {"-5", 10, 0xFFFFFFFBu, 2},
        {"0x10", 0, 16, 4},
        {"ffffffff", 16, UINT32_MAX, 8},
        {"123abc", 10, 123, 3},
        {"abc", 10, 0, 0},
    };
    for (const Case& c : kCases) {
        const char* end = nullptr;
        EXPECT_EQ(c.value, StrToUnsignedA(c.text, &end, c.base)) << c.text;
        EXPECT_EQ(c.end, end - c.text) << c.text;
        const std::u16string wide = TestWiden(c.text);
        const char16_t* wideEnd = nullptr;
        EXPECT_EQ(c.value, StrToUnsigned(wide.c_str(), &wideEnd, c.base)) << c.text;
        EXPECT_EQ(c.end, wideEnd - wide.c_str()) << c.text;
    }
    // Non-ASCII digits are no digits.
    const char16_t* end = nullptr;
    EXPECT_EQ(0u, StrToUnsigned(u"\uFF11", &end, 10));
}

TEST(StrToFloat, AgreesWithStrtof) {
    // Among the plain cases are texts at the edges of rounding and syntax.
    // 1.000000059604644775390625 is exactly halfway between 1 and the next float and goes to the
    // even 1, while the longer text above it lies a trace higher and rounds up. An exponent
    // without digits is not part of the number: "1e+" ends after the 1.
    static const char* const kTexts[] = {
        "1.5",
        "-0",
        "0",
        "  .5e1x",
        "5.",
        ".",
        "e5",
        "1e",
        "1e+",
        "1e-2",
        "+3.25E+2",
        "1,5",
        "+-1",
        "--1",
        "+",
        "",
        "0.1",
        "3.14159265358979323846",
        "1.00000005960464477539062500000000001",
        "1.000000059604644775390625",
        "0x1.8p3",
        "0x1p-149",
        "0x1p-150",
        "0X.8P1",
        "0x",
        "0xg",
        "-0x",
        "0x1p",
        "0x1.8",
        "0x.p1",
        "0xinf",
        "inf",
        "-INF",
        "infinity",
        "Infinit",
        "nan",
        "-nan",
        "NaN(123)",
        "nan(",
        "nanx",
        "1e38",
        "3.4028235e38",
        "3.4028236e38",
        "1e39",
        "-1e39",
        "1e-38",
        "1e-40",
        "1e-45",
        "1e-46",
        "-1e-46",
        "1e99999999999",
        "1e-99999999999",
        "0.0000000000000000000000000000000000000000000001e40",
        "100000000000000000000000000000000000000000000000000000e-20",
        "0x1p128",
        "0x1p-200",
        "0x0.000001p-126",
        "123456789012345678901234567890",
        "0e999999",
        "1_000",
    };
    for (const char* text : kTexts) {
        char* expectedEnd = nullptr;
        const float expected = strtof(text, &expectedEnd);
        const char* end = nullptr;
        const float value = StrToFloatA(text, &end);
        // For a NaN only the sign is compared with strtof, since the remaining bits may differ
        // between implementations. Other values must match bit for bit, which also tells -0 from
        // 0.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(value)) << text;
            EXPECT_EQ(std::signbit(expected), std::signbit(value)) << text;
        } else {
            EXPECT_EQ(FloatBits(expected), FloatBits(value)) << text << ": " << expected << " / " << value;
        }
        EXPECT_EQ(expectedEnd - text, end - text) << text;

        const std::u16string wide = TestWiden(text);
        const char16_t* wideEnd = nullptr;
        const float wideValue = StrToFloat(wide.c_str(), &wideEnd);
        // Narrow and wide must agree in their bits even for a NaN, a stricter demand than the one
        // against strtof.
        EXPECT_EQ(FloatBits(value), FloatBits(wideValue)) << text;
        EXPECT_EQ(end - text, wideEnd - wide.c_str()) << text;
    }
}

TEST(StrToFloat, RoundsOnceAtTheSubnormalEdge) {
    // Just above half the smallest subnormal rounds up; exactly half rounds
    // to even (zero). Some C libraries get the first one wrong.
    EXPECT_EQ(0x1p-149f, StrToFloatA("0x1.000001p-150", nullptr));
    // Half the smallest subnormal, 2^-150, is about 7.00649232162408535e-46, so this text lies
    // just above it.
    EXPECT_EQ(0x1p-149f, StrToFloatA("7.0064923216240862e-46", nullptr));
    EXPECT_EQ(0.0f, StrToFloatA("0x1p-150", nullptr));
    // Decimal text rounds straight to float, not through double.
    // This text lies just above the midpoint of 1 and the next float, close
    // enough that a detour through double would land on the midpoint and
    // round to even.
    EXPECT_EQ(0x1.000002p0f, StrToFloatA("1.0000000596046447753906258", nullptr));
}

TEST(StrToFloat, LongTextAndForeignCharacters) {
    // Longer than the converter's local buffer.
    const std::string digits = "0." + std::string(300, '0') + "1e301xyz";
    // The 1 stands in the 301st decimal place and e301 brings it back to 1.0. Cutting the text
    // short would lose the digit or the exponent and change the result.
    const std::u16string wide = TestWiden(digits);
    const char16_t* end = nullptr;
    EXPECT_FLOAT_EQ(1.0f, StrToFloat(wide.c_str(), &end));
    // The three letters "xyz" stay unread.
    EXPECT_EQ(digits.size() - 3, (size_t)(end - wide.c_str()));

    EXPECT_EQ(2.5f, StrToFloat(u"2.5\u00E9", &end));
    EXPECT_EQ(u'\u00E9', *end);
    const char16_t* text = u"\u0661";
    EXPECT_EQ(0.0f, StrToFloat(text, &end));
    // When nothing converts, the end pointer goes back to the start of the text.
    EXPECT_EQ(text, end);
    EXPECT_EQ(-0.25f, StrToFloat(u"-0.25", nullptr));
}
