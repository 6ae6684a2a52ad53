// UTF-8 conversion. The system code page is UTF-8, so characters outside the
// basic plane travel as 4-byte sequences and come back as surrogate pairs.
// Surrogate halves that stand alone keep their 3-byte form both ways, so any
// UTF-16 text survives a round trip.

#include "base/rtl/core/str.h"
#include "base/rtl/core/strint.h"

namespace {

bool IIsContinuation(uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

bool IIsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IIsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

IStrUtf8Decoded IDecodedUnit(unsigned consumed, char16_t unit) {
    return {consumed, 1, {unit, 0}};
}

} // namespace

IStrUtf8Decoded IStrUtf8Decode(const char src[], size_t avail) {
    if (!avail || !src[0])
        return {0, 0, {0, 0}};
    const uint8_t lead = (uint8_t)src[0];
    if (lead < 0x80)
        return IDecodedUnit(1, lead);
    // Stray continuation bytes and leads no encoding uses are skipped.
    if (lead < 0xC0 || lead >= 0xF8)
        return {1, 0, {0, 0}};

    const unsigned trail = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    uint32_t value = lead & (0x3Fu >> trail);
    for (unsigned i = 1; i <= trail; ++i) {
        if (i >= avail)
            return {0, 0, {0, 0}};
        const uint8_t byte = (uint8_t)src[i];
        // The byte that breaks the sequence is not part of it: the next
        // step decodes it on its own, so "C3 28" keeps its "(".
        if (!IIsContinuation(byte))
            return IDecodedUnit(i, STR_REPLACEMENT_CHAR);
        value = (value << 6) | (byte & 0x3F);
    }

    // Overlong forms would smuggle in characters (an overlong 0 would even
    // end the text early), so they are refused like broken sequences.
    static const uint32_t s_minValue[4] = {0, 0x80, 0x800, 0x10000};
    if (value < s_minValue[trail] || value > 0x10FFFF)
        return IDecodedUnit(trail + 1, STR_REPLACEMENT_CHAR);
    if (value < 0x10000)
        return IDecodedUnit(trail + 1, (char16_t)value);
    value -= 0x10000;
    return {trail + 1, 2, {(char16_t)(0xD800 + (value >> 10)), (char16_t)(0xDC00 + (value & 0x3FF))}};
}

IStrUtf8Encoded IStrUtf8Encode(const char16_t src[], size_t avail) {
    IStrUtf8Encoded result = {0, 0, {0, 0, 0, 0}};
    if (!avail || !src[0])
        return result;
    uint32_t value = src[0];
    result.consumed = 1;
    if (IIsHighSurrogate(src[0]) && avail >= 2 && IIsLowSurrogate(src[1])) {
        value = 0x10000 + ((value - 0xD800) << 10) + (src[1] - 0xDC00u);
        result.consumed = 2;
    }
    if (value < 0x80) {
        result.bytes = 1;
        result.byte[0] = (char)value;
    } else if (value < 0x800) {
        result.bytes = 2;
        result.byte[0] = (char)(0xC0 | (value >> 6));
        result.byte[1] = (char)(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        result.bytes = 3;
        result.byte[0] = (char)(0xE0 | (value >> 12));
        result.byte[1] = (char)(0x80 | ((value >> 6) & 0x3F));
        result.byte[2] = (char)(0x80 | (value & 0x3F));
    } else {
        result.bytes = 4;
        result.byte[0] = (char)(0xF0 | (value >> 18));
        result.byte[1] = (char)(0x80 | ((value >> 12) & 0x3F));
        result.byte[2] = (char)(0x80 | ((value >> 6) & 0x3F));
        result.byte[3] = (char)(0x80 | (value & 0x3F));
    }
    return result;
}

unsigned StrToUtf8(char dst[], const char16_t src[], unsigned dstBytes) {
    if (!dstBytes)
        return 0;
    unsigned written = 0;
    for (;;) {
        const IStrUtf8Encoded encoded = IStrUtf8Encode(src, 2);
        if (!encoded.consumed)
            break;
        // The whole sequence and the terminator must fit.
        if (encoded.bytes >= dstBytes - written)
            break;
        for (unsigned i = 0; i < encoded.bytes; ++i)
            dst[written++] = encoded.byte[i];
        src += encoded.consumed;
    }
    dst[written] = 0;
    return written;
}

unsigned StrUtf8Bytes(const char16_t str[], unsigned maxChars) {
    unsigned bytes = 1;
    size_t avail = maxChars;
    for (;;) {
        const IStrUtf8Encoded encoded = IStrUtf8Encode(str, avail);
        if (!encoded.consumed)
            return bytes;
        bytes += encoded.bytes;
        str += encoded.consumed;
        avail -= encoded.consumed;
    }
}

unsigned StrFromUtf8(char16_t dst[], const char src[], unsigned dstChars) {
    if (!dstChars)
        return 0;
    unsigned written = 0;
    for (;;) {
        const IStrUtf8Decoded decoded = IStrUtf8Decode(src, (size_t)-1);
        if (!decoded.consumed)
            break;
        // The character and the terminator must fit; a pair is never split.
        if (decoded.units >= dstChars - written)
            break;
        for (unsigned i = 0; i < decoded.units; ++i)
            dst[written++] = decoded.unit[i];
        src += decoded.consumed;
    }
    dst[written] = 0;
    return written;
}
