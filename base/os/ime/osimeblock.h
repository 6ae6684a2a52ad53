// Input methods: the records and blocks the input-method layer hands the
// event layer, without the window system's headers.
#pragma once

#include <cstdint>

// The language of the player's input method.
enum : uint32_t {
    IME_LANG_NONE = 0,
    IME_LANG_KOR = 1,
    IME_LANG_CHT = 2, // traditional Chinese
    IME_LANG_CHS = 3, // simplified Chinese
    IME_LANG_JPN = 4,
};

// Sources of an OS_INPUT_IME_STATE record (its x). The composition blocks of
// this layer follow the classic input method's reading: start and end are
// the composition's range in the text, block caret marks a Korean syllable.
enum : uint32_t {
    OSIME_SOURCE_IMM = 0,
    OSIME_SOURCE_TEXT_SERVICES = 1,
};

// The conversion word of a state record (its value): 0 closed; open sets bit
// 0 and carries a conversion mode index in bits 16-31.
constexpr uint32_t OSIME_CONVERSION_OPEN = 1;

// The composition block, as the event layer reads it: eight 32-bit words,
// then the whole text (UTF-16 with its NUL), then the clauses, three 32-bit
// words each. Words and text units are little-endian: a block travels into
// event record files as it is.
enum : uint32_t {
    OSIME_COMP_START = 0,        // the composition's range in the text ...
    OSIME_COMP_END = 4,          // ... (the selection, collapsed after a result)
    OSIME_COMP_CARET = 8,        // text position of the caret
    OSIME_COMP_COMPOSING = 12,   // 1 while a composition string is shown
    OSIME_COMP_BLOCK_CARET = 16, // 1: the caret covers the composed syllable (Korean)
    OSIME_COMP_CLAUSE_COUNT = 20,
    OSIME_COMP_TEXT_BYTES = 24, // NUL included
    OSIME_COMP_CLAUSE_BYTES = 28,
    OSIME_COMP_HEADER_BYTES = 32, // the text follows
};
enum : uint32_t {
    OSIME_CLAUSE_START = 0, // text positions
    OSIME_CLAUSE_END = 4,
    OSIME_CLAUSE_ATTRIBUTE = 8,
    OSIME_CLAUSE_BYTES = 12,
};

// Clause attributes: those of the system's input methods, and one for any
// other value.
enum : uint32_t {
    OSIME_ATTR_INPUT = 0,
    OSIME_ATTR_TARGET_CONVERTED = 1,
    OSIME_ATTR_CONVERTED = 2,
    OSIME_ATTR_TARGET_NOTCONVERTED = 3,
    OSIME_ATTR_INPUT_ERROR = 4,
    OSIME_ATTR_FIXEDCONVERTED = 5,
    OSIME_ATTR_OTHER = 6,
};

// A composition string holds at most this many UTF-16 units (a character
// beyond the BMP is never cut in two); a result of a completed composition as
// well.
constexpr uint32_t OSIME_COMPOSITION_MAX_UNITS = 255;
