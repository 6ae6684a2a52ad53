// Text from files and the network through the string layer: UTF-8 decoding
// and encoding, number parsing, tokens, and formatting of unterminated
// sources under a precision. Every buffer is sized exactly, so the sanitizer
// sees any access beyond it.

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void IFuzzUtf8(const char* text, unsigned dstChars) {
    std::vector<char16_t> wide(dstChars);
    const unsigned units = StrFromUtf8(wide.data(), text, dstChars);
    ASSERT(units < dstChars);
    ASSERT(!wide[units]);

    // Whatever was decoded survives encoding and decoding again.
    const unsigned bytes = StrUtf8Bytes(wide.data());
    std::vector<char> utf8(bytes);
    ASSERT(StrToUtf8(utf8.data(), wide.data(), bytes) == bytes - 1);
    std::vector<char16_t> back(units + 1);
    ASSERT(StrFromUtf8(back.data(), utf8.data(), units + 1) == units);
    ASSERT(!memcmp(back.data(), wide.data(), (units + 1) * sizeof(char16_t)));

    // A small output buffer cuts but never splits.
    const unsigned small = dstChars % 7;
    std::vector<char> cut(small ? small : 1);
    const unsigned written = StrToUtf8(cut.data(), wide.data(), small);
    ASSERT(!small || (written < small && !cut[written]));
}

void IFuzzNumbers(const char* text, size_t length) {
    const char* end = nullptr;
    StrToIntA(text, &end, (unsigned)length % 40);
    ASSERT(end >= text && end <= text + length);
    StrToUnsignedA(text, &end, 0);
    ASSERT(end >= text && end <= text + length);
    StrToFloatA(text, &end);
    ASSERT(end >= text && end <= text + length);
}

void IFuzzTokens(const char* text, unsigned dstChars) {
    std::vector<char> token(dstChars);
    const char* cursor = text;
    while (StrTokenizeBufA(&cursor, token.data(), dstChars, " \",")) {
        ASSERT(strlen(token.data()) < dstChars);
    }
    ASSERT(!*cursor);

    TArray<char> whole;
    cursor = text;
    while (StrTokenizeA(&cursor, &whole, " \",")) {
        ASSERT(whole.Count() && !whole.Last());
        whole.Clear();
    }
    ASSERT(!*cursor);
}

void IFuzzWide(const uint8_t* data, size_t size) {
    std::vector<char16_t> wide(size / 2 + 1);
    CByteReader(data, size).ReadUtf16(wide.data(), size / 2);
    wide[size / 2] = 0;
    const char16_t* end = nullptr;
    StrToFloat(wide.data(), &end);
    StrToInt(wide.data(), &end, 0);
    const unsigned dstBytes = size % 13;
    std::vector<char> utf8(dstBytes ? dstBytes : 1);
    StrToUtf8(utf8.data(), wide.data(), dstBytes);

    // An unterminated wide source is read only as far as the precision says.
    const size_t units = size / 2;
    if (!units)
        return;
    std::vector<char16_t> exact(wide.begin(), wide.begin() + (ptrdiff_t)units);
    std::vector<char> formatted(64);
    const int length = StrPrintfA(formatted.data(), 64, "%.*S|%.*s", (int)units, exact.data(), 0, "");
    ASSERT(length >= 0 && length < 64);
}

void IFuzzFormatNarrow(const uint8_t* data, size_t size) {
    if (!size)
        return;
    std::vector<char> exact(data, data + size);
    std::vector<char16_t> formatted(32);
    const int length = StrPrintf(formatted.data(), 32, u"%5.*S|%.*s", (int)size, exact.data(), 0, u"");
    ASSERT(length >= 0 && length < 32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!size)
        return 0;
    const unsigned dstChars = 1 + data[0] % 64;
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    IFuzzUtf8(text.data(), dstChars);
    IFuzzNumbers(text.data(), size - 1);
    IFuzzTokens(text.data(), dstChars);
    IFuzzWide(data, size);
    IFuzzFormatNarrow(data + 1, size - 1);
    return 0;
}
