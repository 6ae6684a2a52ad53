// Character classes of CJK unified ideographs (U+4E00 to U+9FA5) for the
// name, chat and edit-box rules: which national character sets hold each
// ideograph. The other character classes (letters, ranges, case) live with
// the strings (base/rtl/core/str.h).
#pragma once

#include <cstdint>

// Bits of an ideograph's flag byte. The name rules admit a character with
// STR_CJK_SIMPLIFIED in simplified Chinese names, STR_CJK_TRADITIONAL in
// traditional Chinese names and STR_CJK_JAPANESE in Japanese names.
enum : uint8_t {
    STR_CJK_KOREAN = 0x01,           // KS X 1001 hanja
    STR_CJK_TRADITIONAL_RARE = 0x02, // Big5, less common characters
    STR_CJK_JAPANESE = 0x04,         // JIS X 0208 level 1 (and row 1)
    STR_CJK_JAPANESE_RARE = 0x08,    // JIS X 0208 level 2
    STR_CJK_TRADITIONAL = 0x10,      // Big5, common characters
    STR_CJK_SIMPLIFIED = 0x40,       // GB2312
    STR_CJK_UNCOMMON = 0x80,         // in none of these sets
};

constexpr char16_t STR_CJK_FIRST = 0x4E00;
constexpr char16_t STR_CJK_LAST = 0x9FA5;

// The flag byte of an ideograph; 0 for any other character.
uint8_t StrCjkCharFlags(char16_t ch);
