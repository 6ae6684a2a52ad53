// UTF-8 and UTF-16 conversion at the system boundary.

#include "base/os/osutfint.h"

#include <cstdint>

namespace {

// Converts zero-terminated strings between UTF-8 and UTF-16 into buffers of a given size. Each
// converter loops over its source, has a decoder take one code point and advance the pointer, then
// encodes that code point for the other side. Malformed input becomes U+FFFD rather than an error,
// so the only early stop is a full destination.
constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one character at src and advances it; malformed input yields the
// replacement character and consumes one byte, so decoding always progresses.
char32_t IOsUtf8Decode(const unsigned char*& src) {
    const unsigned lead = *src++;
    if (lead < 0x80)
        return lead;
    unsigned extra;
    char32_t value;
    char32_t minimum;
    // minimum is the smallest value that needs this length: C0 80 would decode to 0, below 0x80,
    // and is refused, so no zero lands inside the output.
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return REPLACEMENT;
    }
    for (unsigned i = 0; i < extra; ++i) {
        // The terminator fails this test too, so a sequence cut off by the end of the string is
        // never read past it.
        if ((src[i] & 0xC0) != 0x80)
            return REPLACEMENT;
    }
    for (unsigned i = 0; i < extra; ++i)
        value = (value << 6) | (src[i] & 0x3F);
    src += extra;
    // Overlong forms, surrogates and values past the last plane are invalid.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return REPLACEMENT;
    return value;
}

char32_t IOsUtf16Decode(const char16_t*& src) {
    const char32_t unit = *src++;
    if (unit < 0xD800 || unit > 0xDFFF)
        return unit;
    // A high surrogate at the end of the string meets the terminator here, which stays unread for
    // the caller's loop.
    if (unit >= 0xDC00 || *src < 0xDC00 || *src > 0xDFFF)
        return REPLACEMENT;
    const char32_t low = *src++;
    return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
}

} // namespace

// Returns the units written without the terminator; a null src gives an empty string, and a
// dstChars of 0 leaves dst untouched.
size_t IOsUtf8ToUtf16(char16_t dst[], size_t dstChars, const char src[]) {
    if (!dstChars)
        return 0;
    size_t length = 0;
    const unsigned char* pos = reinterpret_cast<const unsigned char*>(src ? src : "");
    while (*pos) {
        const char32_t value = IOsUtf8Decode(pos);
        const size_t units = value >= 0x10000 ? 2 : 1;
        // Keeps one unit for the terminator and never splits a pair: with dstChars 2, a first
        // character of two units leaves dst empty.
        if (length + units >= dstChars)
            break;
        if (units == 2) {
            // U+1F600 less 0x10000 is 0xF600, giving D83D and DE00.
            dst[length++] = (char16_t)(0xD800 + ((value - 0x10000) >> 10));
            dst[length++] = (char16_t)(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            dst[length++] = (char16_t)value;
        }
    }
    dst[length] = 0;
    return length;
}

size_t IOsUtf16ToUtf8(char dst[], size_t dstBytes, const char16_t src[]) {
    if (!dstBytes)
        return 0;
    size_t length = 0;
    const char16_t* pos = src ? src : u"";
    while (*pos) {
        const char32_t value = IOsUtf16Decode(pos);
        unsigned char bytes[4];
        size_t count;
        if (value < 0x80) {
            bytes[0] = (unsigned char)value, count = 1;
        } else if (value < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (value >> 6));
            bytes[1] = (unsigned char)(0x80 | (value & 0x3F));
            count = 2;
        } else if (value < 0x10000) {
            // U+20AC becomes E2 82 AC.
            bytes[0] = (unsigned char)(0xE0 | (value >> 12));
            bytes[1] = (unsigned char)(0x80 | ((value >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (value & 0x3F));
            count = 3;
        } else {
            bytes[0] = (unsigned char)(0xF0 | (value >> 18));
            bytes[1] = (unsigned char)(0x80 | ((value >> 12) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | ((value >> 6) & 0x3F));
            bytes[3] = (unsigned char)(0x80 | (value & 0x3F));
            count = 4;
        }
        // A character that does not fit whole ends the conversion, so the cut text remains valid
        // UTF-8.
        if (length + count >= dstBytes)
            break;
        for (size_t i = 0; i < count; ++i)
            dst[length++] = (char)bytes[i];
    }
    dst[length] = 0;
    return length;
}
