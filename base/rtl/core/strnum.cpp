// Number parsing. Integers are read here digit by digit; floats go through
// std::from_chars, which rounds correctly and ignores the process locale, so
// a profile written on one machine reads the same on every other.

#include "base/rtl/core/str.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/memprim.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

template <typename Ch>
bool IIsSpace(Ch ch) {
    return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

template <typename Ch>
unsigned IDigitValue(Ch ch) {
    if (ch >= '0' && ch <= '9')
        return (unsigned)(ch - '0');
    if (ch >= 'a' && ch <= 'z')
        return (unsigned)(ch - 'a' + 10);
    if (ch >= 'A' && ch <= 'Z')
        return (unsigned)(ch - 'A' + 10);
    return 36;
}

struct ParsedInt {
    bool parsed;
    bool negative;
    bool overflow; // the magnitude exceeds 32 bits
    uint32_t magnitude;
};

template <typename Ch>
ParsedInt IParseInt(const Ch str[], const Ch** end, unsigned base) {
    ParsedInt result = {false, false, false, 0};
    if (end)
        *end = str;
    if (base == 1 || base > 36)
        return result;

    const Ch* text = str;
    while (IIsSpace(*text))
        ++text;
    if (*text == '+' || *text == '-')
        result.negative = *text++ == '-';

    // A "0x" prefix counts only when a hex digit follows; otherwise the 0
    // alone is the number.
    const bool hexPrefix = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && IDigitValue(text[2]) < 16;
    if (base == 0)
        base = hexPrefix ? 16 : text[0] == '0' ? 8 : 10;
    if (base == 16 && hexPrefix)
        text += 2;

    uint64_t value = 0;
    const Ch* digits = text;
    for (unsigned digit; (digit = IDigitValue(*text)) < base; ++text) {
        value = value * base + digit;
        if (value > 0xFFFFFFFFu) {
            result.overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (text == digits)
        return result;

    result.parsed = true;
    result.magnitude = (uint32_t)value;
    if (end)
        *end = text;
    return result;
}

template <typename Ch>
int32_t IToInt(const Ch str[], const Ch** end, unsigned base) {
    const ParsedInt parsed = IParseInt(str, end, base);
    if (parsed.negative) {
        if (parsed.overflow || parsed.magnitude > 0x80000000u)
            return INT32_MIN;
        return (int32_t)(0u - parsed.magnitude);
    }
    if (parsed.overflow || parsed.magnitude > (uint32_t)INT32_MAX)
        return INT32_MAX;
    return (int32_t)parsed.magnitude;
}

template <typename Ch>
uint32_t IToUnsigned(const Ch str[], const Ch** end, unsigned base) {
    const ParsedInt parsed = IParseInt(str, end, base);
    if (parsed.overflow)
        return UINT32_MAX;
    return parsed.negative ? 0u - parsed.magnitude : parsed.magnitude;
}

// Units that can belong to a float's text; from_chars decides where it ends.
template <typename Ch>
bool IIsFloatUnit(Ch ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '.' ||
           ch == '+' || ch == '-' || ch == '(' || ch == ')' || ch == '_';
}

// Whether an out-of-range number is too large rather than too small: its
// leading significant digit stands at a non-negative power of the base once
// the exponent is applied. Far from 1 either way, so an estimate decides.
bool IFloatTextIsHuge(const char* text, const char* end, bool hex) {
    const char exponentMark = hex ? 'p' : 'e';
    int64_t intDigits = 0; // significant digits before the point
    int64_t fracZeros = 0; // zeros between the point and the first significant digit
    bool seenPoint = false;
    bool found = false;
    for (; text < end && (*text | 0x20) != exponentMark; ++text) {
        if (*text == '.') {
            seenPoint = true;
        } else if (!seenPoint) {
            found = found || *text != '0';
            intDigits += found;
        } else if (!found) {
            found = *text != '0';
            fracZeros += !found;
        }
    }
    if (!found)
        return false;
    int64_t exponent = 0;
    if (text < end) {
        ++text;
        const bool negative = text < end && *text == '-';
        if (text < end && (*text == '-' || *text == '+'))
            ++text;
        for (; text < end && *text >= '0' && *text <= '9'; ++text)
            exponent = exponent < 100000000 ? exponent * 10 + (*text - '0') : exponent;
        if (negative)
            exponent = -exponent;
    }
    const int64_t position = intDigits ? intDigits - 1 : -(fracZeros + 1);
    // A hex digit carries four bits of the binary exponent.
    return (hex ? position * 4 : position) + exponent >= 0;
}

bool IIsHexDigit(char ch) {
    return (ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'f');
}

// Whether a hex mantissa starts here: a digit, or a point and a digit.
bool IHasHexDigits(const char* text, const char* end) {
    if (text < end && *text == '.')
        ++text;
    return text < end && IIsHexDigit(*text);
}

// Parses the float at text, whose candidate units run to end.
float IParseFloat(const char* text, const char* end, size_t* used) {
    *used = 0;
    const char* start = text;
    bool negative = false;
    if (text < end && (*text == '+' || *text == '-'))
        negative = *text++ == '-';
    if (text < end && (*text == '+' || *text == '-'))
        return 0.0f;

    float value = 0.0f;
    const bool hex = end - text >= 2 && text[0] == '0' && (text[1] | 0x20) == 'x';
    const char* body = hex ? text + 2 : text;
    // "0x" without hex digits behind it: the 0 alone is the number.
    if (hex && !IHasHexDigits(body, end)) {
        *used = (size_t)(text + 1 - start);
        return negative ? -0.0f : 0.0f;
    }
    const std::from_chars_result result =
        std::from_chars(body, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ec == std::errc::invalid_argument)
        return 0.0f;
    if (result.ec == std::errc::result_out_of_range)
        value = IFloatTextIsHuge(body, result.ptr, hex) ? std::numeric_limits<float>::infinity() : 0.0f;
    *used = (size_t)(result.ptr - start);
    return negative ? -value : value;
}

template <typename Ch>
const Ch* ISkipSpace(const Ch str[]) {
    while (IIsSpace(*str))
        ++str;
    return str;
}

} // namespace

int32_t StrToInt(const char16_t str[], const char16_t** end, unsigned base) {
    return IToInt(str, end, base);
}

int32_t StrToIntA(const char str[], const char** end, unsigned base) {
    return IToInt(str, end, base);
}

uint32_t StrToUnsigned(const char16_t str[], const char16_t** end, unsigned base) {
    return IToUnsigned(str, end, base);
}

uint32_t StrToUnsignedA(const char str[], const char** end, unsigned base) {
    return IToUnsigned(str, end, base);
}

float StrToFloatA(const char str[], const char** end) {
    const char* text = ISkipSpace(str);
    const char* last = text;
    while (IIsFloatUnit(*last))
        ++last;
    size_t used = 0;
    const float value = IParseFloat(text, last, &used);
    if (end)
        *end = used ? text + used : str;
    return value;
}

float StrToFloat(const char16_t str[], const char16_t** end) {
    const char16_t* text = ISkipSpace(str);
    size_t count = 0;
    while (IIsFloatUnit(text[count]))
        ++count;

    // The candidate units are ASCII, so they narrow one to one.
    char local[128];
    char* narrow = count < sizeof(local) ? local : static_cast<char*>(MEM_ALLOC(count + 1));
    for (size_t i = 0; i < count; ++i)
        narrow[i] = (char)text[i];
    narrow[count] = 0;

    size_t used = 0;
    const float value = IParseFloat(narrow, narrow + count, &used);
    if (narrow != local)
        MemFree(narrow);
    if (end)
        *end = used ? text + used : str;
    return value;
}
