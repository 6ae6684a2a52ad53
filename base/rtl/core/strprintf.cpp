// The format engine behind StrPrintf and its family.
//
// It is written once over the code unit type. Integers, strings, characters
// and pointers are formatted here; floats get their digits from
// std::to_chars, which is exact and ignores the process locale, while signs,
// padding, the alternate forms and %g's choice of style are done here.
// Output goes to a sink that stores what fits and counts the rest, so the
// growable routines learn the whole length from one pass.

#include "base/rtl/core/str.h"
#include "base/rtl/core/strint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>

namespace {

// Stores the first `room` units and counts all of them.
template <typename Ch>
struct FormatSink {
    Ch* dst;
    size_t room;
    size_t stored;
    uint64_t total;

    void Put(Ch ch) {
        if (stored < room)
            dst[stored++] = ch;
        ++total;
    }
    void PutRepeat(Ch ch, uint64_t count) {
        const uint64_t fits = room - stored < count ? room - stored : count;
        for (uint64_t i = 0; i < fits; ++i)
            dst[stored++] = ch;
        total += count;
    }
    void PutAscii(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i)
            Put((Ch)(unsigned char)text[i]);
    }
};

// va_list cannot be passed on by reference portably; a struct around a copy can.
struct FormatArgs {
    va_list list;
};

enum FormatSize {
    FORMAT_SIZE_DEFAULT,
    FORMAT_SIZE_CHAR,        // hh
    FORMAT_SIZE_SHORT,       // h
    FORMAT_SIZE_LONG,        // l
    FORMAT_SIZE_LONG_LONG,   // ll, q, L with integers
    FORMAT_SIZE_LONG_DOUBLE, // L
    FORMAT_SIZE_INTMAX,      // j
    FORMAT_SIZE_SIZE,        // z, t, I: pointer-sized
    FORMAT_SIZE_INT32,       // I32
    FORMAT_SIZE_INT64,       // I64
    FORMAT_SIZE_WIDE,        // w: a wide string or character
};

struct FormatOptions {
    bool left;
    bool plus;
    bool space;
    bool alt;
    bool zero;
    uint64_t width;
    int precision; // -1 when none is given
    FormatSize size;
};

// Widths and precisions beyond this are taken as this.
constexpr uint64_t FORMAT_MAX_FIELD = INT_MAX;

template <typename Ch>
bool IIsDigit(Ch ch) {
    return ch >= '0' && ch <= '9';
}

template <typename Ch>
uint64_t IParseCount(const Ch** format) {
    uint64_t value = 0;
    for (; IIsDigit(**format); ++*format) {
        value = value * 10 + (unsigned)(**format - '0');
        if (value > FORMAT_MAX_FIELD)
            value = FORMAT_MAX_FIELD;
    }
    return value;
}

// Parses flags, width, precision and size; the format is left on the
// conversion character.
template <typename Ch>
FormatOptions IParseOptions(const Ch** format, FormatArgs& args) {
    FormatOptions options = {false, false, false, false, false, 0, -1, FORMAT_SIZE_DEFAULT};
    const Ch* text = *format;
    for (;; ++text) {
        if (*text == '-')
            options.left = true;
        else if (*text == '+')
            options.plus = true;
        else if (*text == ' ')
            options.space = true;
        else if (*text == '#')
            options.alt = true;
        else if (*text == '0')
            options.zero = true;
        else
            break;
    }

    if (*text == '*') {
        ++text;
        const int width = va_arg(args.list, int);
        // A negative width from the arguments asks for left alignment.
        options.left = options.left || width < 0;
        options.width = width < 0 ? (uint64_t) - (int64_t)width : (uint64_t)width;
    } else {
        options.width = IParseCount(&text);
    }

    if (*text == '.') {
        ++text;
        if (*text == '*') {
            ++text;
            const int precision = va_arg(args.list, int);
            options.precision = precision < 0 ? -1 : precision;
        } else {
            options.precision = (int)IParseCount(&text);
        }
    }

    switch (*text) {
    case 'h':
        ++text;
        options.size = *text == 'h' ? (++text, FORMAT_SIZE_CHAR) : FORMAT_SIZE_SHORT;
        break;
    case 'l':
        ++text;
        options.size = *text == 'l' ? (++text, FORMAT_SIZE_LONG_LONG) : FORMAT_SIZE_LONG;
        break;
    case 'q':
        ++text;
        options.size = FORMAT_SIZE_LONG_LONG;
        break;
    case 'L':
        ++text;
        options.size = FORMAT_SIZE_LONG_DOUBLE;
        break;
    case 'j':
        ++text;
        options.size = FORMAT_SIZE_INTMAX;
        break;
    case 'z':
    case 't':
        ++text;
        options.size = FORMAT_SIZE_SIZE;
        break;
    case 'w':
        ++text;
        options.size = FORMAT_SIZE_WIDE;
        break;
    case 'I':
        ++text;
        if (text[0] == '6' && text[1] == '4') {
            text += 2;
            options.size = FORMAT_SIZE_INT64;
        } else if (text[0] == '3' && text[1] == '2') {
            text += 2;
            options.size = FORMAT_SIZE_INT32;
        } else {
            options.size = FORMAT_SIZE_SIZE;
        }
        break;
    default:
        break;
    }
    *format = text;
    return options;
}

int64_t IFetchSigned(const FormatOptions& options, FormatArgs& args) {
    switch (options.size) {
    case FORMAT_SIZE_CHAR:
        return (signed char)va_arg(args.list, int);
    case FORMAT_SIZE_SHORT:
        return (short)va_arg(args.list, int);
    case FORMAT_SIZE_LONG:
        return va_arg(args.list, long);
    case FORMAT_SIZE_LONG_LONG:
    case FORMAT_SIZE_LONG_DOUBLE:
        return va_arg(args.list, long long);
    case FORMAT_SIZE_INTMAX:
        return va_arg(args.list, intmax_t);
    case FORMAT_SIZE_SIZE:
        return va_arg(args.list, ptrdiff_t);
    case FORMAT_SIZE_INT32:
        return va_arg(args.list, int32_t);
    case FORMAT_SIZE_INT64:
        return va_arg(args.list, int64_t);
    default:
        return va_arg(args.list, int);
    }
}

uint64_t IFetchUnsigned(const FormatOptions& options, FormatArgs& args) {
    switch (options.size) {
    case FORMAT_SIZE_CHAR:
        return (unsigned char)va_arg(args.list, unsigned);
    case FORMAT_SIZE_SHORT:
        return (unsigned short)va_arg(args.list, unsigned);
    case FORMAT_SIZE_LONG:
        return va_arg(args.list, unsigned long);
    case FORMAT_SIZE_LONG_LONG:
    case FORMAT_SIZE_LONG_DOUBLE:
        return va_arg(args.list, unsigned long long);
    case FORMAT_SIZE_INTMAX:
        return va_arg(args.list, uintmax_t);
    case FORMAT_SIZE_SIZE:
        return va_arg(args.list, size_t);
    case FORMAT_SIZE_INT32:
        return va_arg(args.list, uint32_t);
    case FORMAT_SIZE_INT64:
        return va_arg(args.list, uint64_t);
    default:
        return va_arg(args.list, unsigned);
    }
}

// Lays out one field: spaces, prefix (sign, "0x"), zeros, body, then the
// extra zeros and the tail of the body, and spaces for left alignment.
struct FormatField {
    const char* prefix;
    size_t prefixLen;
    uint64_t zeros; // zeros between prefix and body
    const char* body;
    size_t bodyLen;
    uint64_t extraZeros; // zeros between body and tail
    const char* tail;
    size_t tailLen;
};

template <typename Ch>
void IPutField(FormatSink<Ch>& sink, const FormatOptions& options, FormatField field, bool zeroPad) {
    const uint64_t length = field.prefixLen + field.zeros + field.bodyLen + field.extraZeros + field.tailLen;
    const uint64_t pad = options.width > length ? options.width - length : 0;
    if (!options.left && !zeroPad)
        sink.PutRepeat(' ', pad);
    sink.PutAscii(field.prefix, field.prefixLen);
    sink.PutRepeat('0', field.zeros + (!options.left && zeroPad ? pad : 0));
    sink.PutAscii(field.body, field.bodyLen);
    sink.PutRepeat('0', field.extraZeros);
    sink.PutAscii(field.tail, field.tailLen);
    if (options.left)
        sink.PutRepeat(' ', pad);
}

char ISignOf(bool negative, const FormatOptions& options) {
    return negative ? '-' : options.plus ? '+' : options.space ? ' ' : 0;
}

template <typename Ch>
void IPutInteger(FormatSink<Ch>& sink, const FormatOptions& options, Ch conversion, FormatArgs& args) {
    bool negative = false;
    uint64_t value;
    if (conversion == 'd' || conversion == 'i') {
        const int64_t signedValue = IFetchSigned(options, args);
        negative = signedValue < 0;
        value = negative ? 0 - (uint64_t)signedValue : (uint64_t)signedValue;
    } else {
        value = IFetchUnsigned(options, args);
    }

    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* digits = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char buffer[24];
    size_t start = sizeof(buffer);
    for (uint64_t rest = value; rest; rest /= base)
        buffer[--start] = digits[rest % base];
    const size_t count = sizeof(buffer) - start;

    char prefix[3];
    size_t prefixLen = 0;
    if (const char sign = ISignOf(negative, options); sign && (conversion == 'd' || conversion == 'i'))
        prefix[prefixLen++] = sign;
    if (options.alt && base == 16 && value) {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = (char)conversion;
    }

    // The precision is the least number of digits; 0 with precision 0 has none.
    uint64_t minDigits = options.precision < 0 ? 1 : (uint64_t)options.precision;
    // The alternate octal form always begins with a 0.
    if (options.alt && base == 8 && minDigits <= count)
        minDigits = count + 1;
    const uint64_t zeros = minDigits > count ? minDigits - count : 0;

    const FormatField field = {prefix, prefixLen, zeros, buffer + start, count, 0, nullptr, 0};
    IPutField(sink, options, field, options.zero && !options.left && options.precision < 0);
}

template <typename Ch>
void IPutPointer(FormatSink<Ch>& sink, const FormatOptions& options, FormatArgs& args) {
    const uintptr_t value = (uintptr_t)va_arg(args.list, void*);
    char buffer[2 * sizeof(uintptr_t)];
    for (size_t i = 0; i < sizeof(buffer); ++i)
        buffer[i] = "0123456789ABCDEF"[(value >> (4 * (sizeof(buffer) - 1 - i))) & 15];
    const FormatField field = {"0x", options.alt ? 2u : 0u, 0, buffer, sizeof(buffer), 0, nullptr, 0};
    IPutField(sink, options, field, false);
}

// Precisions above this get their remaining digits as zeros: a double has
// fewer than this many significant or fractional decimal digits.
constexpr int FORMAT_MAX_FLOAT_DIGITS = 1100;

// The digits of a float: exact to_chars output in `text`, plus a run of zeros
// that belongs just before the exponent (or at the end).
struct FloatDigits {
    char text[1536];
    size_t length;
    uint64_t extraZeros;
};

int IClampDigits(int64_t precision, uint64_t* extraZeros) {
    if (precision <= FORMAT_MAX_FLOAT_DIGITS) {
        *extraZeros = 0;
        return (int)precision;
    }
    *extraZeros = (uint64_t)(precision - FORMAT_MAX_FLOAT_DIGITS);
    return FORMAT_MAX_FLOAT_DIGITS;
}

void IFloatToChars(FloatDigits& digits, double value, std::chars_format format, int64_t precision) {
    const int clamped = IClampDigits(precision, &digits.extraZeros);
    const std::to_chars_result result =
        std::to_chars(digits.text, digits.text + sizeof(digits.text), value, format, clamped);
    digits.length = (size_t)(result.ptr - digits.text);
}

// Where the exponent starts ('e' or 'p'), or the length when there is none.
size_t IExponentAt(const FloatDigits& digits) {
    for (size_t i = 0; i < digits.length; ++i) {
        if (digits.text[i] == 'e' || digits.text[i] == 'p')
            return i;
    }
    return digits.length;
}

void IInsertAt(FloatDigits& digits, size_t at, char ch) {
    for (size_t i = digits.length; i > at; --i)
        digits.text[i] = digits.text[i - 1];
    digits.text[at] = ch;
    ++digits.length;
}

bool IHasPoint(const FloatDigits& digits, size_t exponentAt) {
    for (size_t i = 0; i < exponentAt; ++i) {
        if (digits.text[i] == '.')
            return true;
    }
    return false;
}

// %g without '#': trailing zeros of the fraction go, and a bare point too.
void IStripFraction(FloatDigits& digits) {
    const size_t exponentAt = IExponentAt(digits);
    if (!IHasPoint(digits, exponentAt))
        return;
    digits.extraZeros = 0;
    size_t keep = exponentAt;
    while (digits.text[keep - 1] == '0')
        --keep;
    if (digits.text[keep - 1] == '.')
        --keep;
    for (size_t i = exponentAt; i < digits.length; ++i)
        digits.text[keep + i - exponentAt] = digits.text[i];
    digits.length -= exponentAt - keep;
}

int IDecimalExponent(const FloatDigits& digits) {
    const size_t at = IExponentAt(digits);
    int exponent = 0;
    bool negative = false;
    for (size_t i = at + 1; i < digits.length; ++i) {
        if (digits.text[i] == '-')
            negative = true;
        else if (digits.text[i] >= '0' && digits.text[i] <= '9')
            exponent = exponent * 10 + (digits.text[i] - '0');
    }
    return negative ? -exponent : exponent;
}

void IFormatFloatDigits(FloatDigits& digits, double value, char conversion, const FormatOptions& options) {
    const char lower = (char)(conversion | 0x20);
    const int64_t precision = options.precision < 0 ? 6 : options.precision;
    if (lower == 'f') {
        IFloatToChars(digits, value, std::chars_format::fixed, precision);
    } else if (lower == 'e') {
        IFloatToChars(digits, value, std::chars_format::scientific, precision);
    } else if (lower == 'a') {
        if (options.precision < 0) {
            const std::to_chars_result result =
                std::to_chars(digits.text, digits.text + sizeof(digits.text), value, std::chars_format::hex);
            digits.length = (size_t)(result.ptr - digits.text);
            digits.extraZeros = 0;
        } else {
            IFloatToChars(digits, value, std::chars_format::hex, options.precision);
        }
    } else {
        // %g: P significant digits, in the style the value's exponent calls for.
        const int64_t significant = precision ? precision : 1;
        IFloatToChars(digits, value, std::chars_format::scientific, significant - 1);
        const int exponent = IDecimalExponent(digits);
        if (exponent >= -4 && exponent < significant)
            IFloatToChars(digits, value, std::chars_format::fixed, significant - 1 - exponent);
        if (!options.alt)
            IStripFraction(digits);
    }
    // The alternate form always shows the point.
    const size_t exponentAt = IExponentAt(digits);
    if (options.alt && !IHasPoint(digits, exponentAt))
        IInsertAt(digits, exponentAt, '.');
}

template <typename Ch>
void IPutFloat(FormatSink<Ch>& sink, const FormatOptions& options, Ch conversion, FormatArgs& args) {
    const double value = options.size == FORMAT_SIZE_LONG_DOUBLE ? (double)va_arg(args.list, long double)
                                                                 : va_arg(args.list, double);
    const bool upper = conversion >= 'A' && conversion <= 'Z';
    char prefix[3];
    size_t prefixLen = 0;
    if (const char sign = ISignOf(std::signbit(value), options))
        prefix[prefixLen++] = sign;

    if (!std::isfinite(value)) {
        const char* word = std::isinf(value) ? (upper ? "INF" : "inf") : (upper ? "NAN" : "nan");
        const FormatField field = {prefix, prefixLen, 0, word, 3, 0, nullptr, 0};
        IPutField(sink, options, field, false);
        return;
    }
    if ((conversion | 0x20) == 'a') {
        prefix[prefixLen++] = '0';
        prefix[prefixLen++] = upper ? 'X' : 'x';
    }

    FloatDigits digits;
    IFormatFloatDigits(digits, std::fabs(value), (char)conversion, options);
    if (upper) {
        for (size_t i = 0; i < digits.length; ++i) {
            if (digits.text[i] >= 'a' && digits.text[i] <= 'z')
                digits.text[i] = (char)(digits.text[i] - 0x20);
        }
    }
    const size_t at = IExponentAt(digits);
    const FormatField field = {prefix,           prefixLen,         0, digits.text, at, digits.extraZeros,
                               digits.text + at, digits.length - at};
    IPutField(sink, options, field, options.zero && !options.left);
}

// Strings and characters. The source is walked twice, once to measure for
// the padding and once to emit; a precision limits the source units read.
template <typename Ch>
void IPutPadding(FormatSink<Ch>& sink, const FormatOptions& options, uint64_t length, bool before) {
    if (options.width > length && options.left != before)
        sink.PutRepeat(' ', options.width - length);
}

template <typename Ch>
void IPutSameWidth(FormatSink<Ch>& sink, const FormatOptions& options, const Ch* str, size_t limit) {
    size_t length = 0;
    while (length < limit && str[length])
        ++length;
    IPutPadding(sink, options, length, true);
    for (size_t i = 0; i < length; ++i)
        sink.Put(str[i]);
    IPutPadding(sink, options, length, false);
}

// 8-bit (UTF-8) text into wide output.
void IPutOtherWidth(FormatSink<char16_t>& sink, const FormatOptions& options, const char* str, size_t limit) {
    uint64_t length = 0;
    for (size_t used = 0;;) {
        const IStrUtf8Decoded decoded = IStrUtf8Decode(str + used, limit - used);
        if (!decoded.consumed)
            break;
        length += decoded.units;
        used += decoded.consumed;
    }
    IPutPadding(sink, options, length, true);
    for (size_t used = 0;;) {
        const IStrUtf8Decoded decoded = IStrUtf8Decode(str + used, limit - used);
        if (!decoded.consumed)
            break;
        for (unsigned i = 0; i < decoded.units; ++i)
            sink.Put(decoded.unit[i]);
        used += decoded.consumed;
    }
    IPutPadding(sink, options, length, false);
}

// Wide text into 8-bit output as UTF-8.
void IPutOtherWidth(FormatSink<char>& sink, const FormatOptions& options, const char16_t* str, size_t limit) {
    uint64_t length = 0;
    for (size_t used = 0;;) {
        const IStrUtf8Encoded encoded = IStrUtf8Encode(str + used, limit - used);
        if (!encoded.consumed)
            break;
        length += encoded.bytes;
        used += encoded.consumed;
    }
    IPutPadding(sink, options, length, true);
    for (size_t used = 0;;) {
        const IStrUtf8Encoded encoded = IStrUtf8Encode(str + used, limit - used);
        if (!encoded.consumed)
            break;
        sink.PutAscii(encoded.byte, encoded.bytes);
        used += encoded.consumed;
    }
    IPutPadding(sink, options, length, false);
}

// The string type of the other width.
template <typename Ch>
struct FormatWidths;
template <>
struct FormatWidths<char16_t> {
    using Other = char;
};
template <>
struct FormatWidths<char> {
    using Other = char16_t;
};

// Whether %s / %c (lower case) or %S / %C takes the other width: h always
// names 8-bit text, l and w wide text, and otherwise the case decides.
template <typename Ch>
bool ITakesOtherWidth(const FormatOptions& options, bool upperCase) {
    const bool wideFormat = sizeof(Ch) == sizeof(char16_t);
    if (options.size == FORMAT_SIZE_SHORT)
        return wideFormat;
    if (options.size == FORMAT_SIZE_LONG || options.size == FORMAT_SIZE_WIDE)
        return !wideFormat;
    return upperCase;
}

template <typename Ch>
void IPutString(FormatSink<Ch>& sink, const FormatOptions& options, bool upperCase, FormatArgs& args) {
    using Other = typename FormatWidths<Ch>::Other;
    const size_t limit = options.precision < 0 ? (size_t)-1 : (size_t)options.precision;
    if (ITakesOtherWidth<Ch>(options, upperCase)) {
        const Other* str = va_arg(args.list, const Other*);
        if (!str) {
            static const Other s_null[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
            str = s_null;
        }
        IPutOtherWidth(sink, options, str, limit);
        return;
    }
    const Ch* str = va_arg(args.list, const Ch*);
    if (!str) {
        static const Ch s_null[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
        str = s_null;
    }
    IPutSameWidth(sink, options, str, limit);
}

template <typename Ch>
void IPutChar(FormatSink<Ch>& sink, const FormatOptions& options, bool upperCase, FormatArgs& args) {
    using Other = typename FormatWidths<Ch>::Other;
    const int value = va_arg(args.list, int);
    // A character 0 is output as it is, as printf does.
    if (!value) {
        IPutPadding(sink, options, 1, true);
        sink.Put(0);
        IPutPadding(sink, options, 1, false);
        return;
    }
    if (ITakesOtherWidth<Ch>(options, upperCase)) {
        // Converted like a one-character string: an 8-bit lead byte alone
        // gives U+FFFD, a lone surrogate its 3-byte form.
        const Other text[2] = {(Other)value, 0};
        IPutOtherWidth(sink, options, text, 2);
        return;
    }
    const Ch text[2] = {(Ch)value, 0};
    IPutSameWidth(sink, options, text, 1);
}

template <typename Ch>
void IFormat(FormatSink<Ch>& sink, const Ch format[], FormatArgs& args) {
    while (*format) {
        if (*format != '%') {
            sink.Put(*format++);
            continue;
        }
        const Ch* start = format++;
        const FormatOptions options = IParseOptions(&format, args);
        const Ch conversion = *format;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            IPutInteger(sink, options, conversion, args);
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            IPutFloat(sink, options, conversion, args);
            break;
        case 's':
        case 'S':
            IPutString(sink, options, conversion == 'S', args);
            break;
        case 'c':
        case 'C':
            IPutChar(sink, options, conversion == 'C', args);
            break;
        case 'p':
            IPutPointer(sink, options, args);
            break;
        case '%':
            sink.Put('%');
            break;
        default:
            // Unknown conversions, %n among them, and a format that
            // ends inside a conversion are printed as they stand.
            for (; start < format; ++start)
                sink.Put(*start);
            if (!conversion)
                return;
            sink.Put(conversion);
            break;
        }
        ++format;
    }
}

template <typename Ch>
uint64_t IFormatToBuffer(Ch dst[], unsigned dstChars, const Ch format[], va_list list) {
    FormatSink<Ch> sink = {dst, dstChars ? (size_t)dstChars - 1 : 0, 0, 0};
    FormatArgs args;
    va_copy(args.list, list);
    IFormat(sink, format, args);
    va_end(args.list);
    if (dstChars)
        dst[sink.stored] = 0;
    return sink.total;
}

template <typename Ch>
int IVPrintf(Ch dst[], unsigned dstChars, const Ch format[], va_list list) {
    if (!dstChars)
        return 0;
    // The result must fit an int.
    const unsigned count = dstChars < (unsigned)INT_MAX ? dstChars : (unsigned)INT_MAX;
    const uint64_t total = IFormatToBuffer(dst, count, format, list);
    const int result = total < count ? (int)total : (int)count - 1;
    ASSERT(result <= (int)count);
    return result;
}

// Appends to a growable string. Trial sizes double from 128 units; as the
// engine reports the whole length, the second trial (if any) is the first
// size in the series that holds the text.
template <typename Ch>
void IArrayVPrintf(TArray<Ch>* dest, const Ch format[], va_list list) {
    if (dest->Count() && !dest->Last())
        dest->Shrink(dest->Count() - 1);
    const uint32_t start = dest->Count();
    for (uint64_t trial = 128;;) {
        if (start + trial > 0xFFFFFFFFu)
            MemOutOfMemory(__FILE__, __LINE__);
        dest->SetCount((uint32_t)(start + trial));
        const uint64_t total = IFormatToBuffer(dest->Data() + start, (unsigned)trial, format, list);
        if (total < trial) {
            dest->Shrink((uint32_t)(start + total + 1));
            break;
        }
        while (trial <= total)
            trial *= 2;
    }
    ASSERTMSG(!dest->Last(), "!*dest->Top()");
}

} // namespace

int StrVPrintf(char16_t dst[], unsigned dstChars, const char16_t format[], va_list args) {
    return IVPrintf(dst, dstChars, format, args);
}

int StrVPrintfA(char dst[], unsigned dstChars, const char format[], va_list args) {
    return IVPrintf(dst, dstChars, format, args);
}

int StrPrintf(char16_t dst[], unsigned dstChars, const char16_t format[], ...) {
    va_list args;
    va_start(args, format);
    const int result = IVPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char dst[], unsigned dstChars, const char format[], ...) {
    va_list args;
    va_start(args, format);
    const int result = IVPrintf(dst, dstChars, format, args);
    va_end(args);
    return result;
}

void StrArrayVPrintf(TArray<char16_t>* array, const char16_t format[], va_list args) {
    IArrayVPrintf(array, format, args);
}

void StrArrayVPrintfA(TArray<char>* array, const char format[], va_list args) {
    IArrayVPrintf(array, format, args);
}

void StrArrayPrintf(TArray<char16_t>* array, const char16_t format[], ...) {
    va_list args;
    va_start(args, format);
    IArrayVPrintf(array, format, args);
    va_end(args);
}

void StrArrayPrintfA(TArray<char>* array, const char format[], ...) {
    va_list args;
    va_start(args, format);
    IArrayVPrintf(array, format, args);
    va_end(args);
}
