// Key names and the default key map.

#include "game/const/constkey.h"

#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/rtl/core/memprim.h"

namespace {

#include "game/const/constdata_key.inc"

static_assert(arrsize(s_keyName) == CONST_KEY_CODES);
static_assert(arrsize(s_defaultKeyMap) == CONST_KEY_CODES);
static_assert(arrsize(s_keyInfo) == CONST_KEY_TERM - CONST_KEY_FIRST);

// A text alone in its coded string, with the character as its literal.
constexpr uint32_t TEXT_CHARACTER = 8;

// The numeric pad's keys and its neighbours: named by their own texts even
// where the layout types a character, so that "Numpad 7" is not "7".
constexpr uint32_t PAD_FIRST = 91;
constexpr uint32_t PAD_LAST = 106;

// The key codes' characters on the US layout. Keys that type a control
// character or a space have a name text instead.
constexpr char16_t UsCharacter(uint32_t key) {
    if (key >= 65 && key <= 90)
        return (char16_t)(u'A' + (key - 65));
    if (key >= 48 && key <= 57)
        return (char16_t)(u'0' + (key - 48));
    switch (key) {
    case 3:
        return u'\'';
    case 4:
        return u'\\';
    case 6:
        return u',';
    case 7:
        return u'-';
    case 8:
        return u'=';
    case 10:
        return u'[';
    case 12:
        return u'.';
    case 13:
        return u']';
    case 14:
        return u';';
    case 15:
        return u'/';
    case 17:
        return u'`';
    default:
        return 0;
    }
}

// A run of keys that share one text with a number: the number of the
// first key, and for the hero commands the group.
struct NumberedRun {
    uint32_t first;
    uint32_t last;
    uint32_t firstNumber;
    uint32_t group; // 0: no group
};

constexpr NumberedRun s_keyRuns[] = {
    {32, 43, 1, 0},   // F1-F12
    {95, 104, 0, 0},  // the numeric pad's digits
    {107, 111, 1, 0}, // the mouse buttons
};

constexpr NumberedRun s_commandRuns[] = {
    {129, 132, 1, 0}, {150, 157, 1, 0}, {164, 171, 1, 0}, {180, 181, 1, 0},
    {198, 201, 9, 0}, {229, 236, 1, 1}, {237, 244, 1, 2}, {245, 252, 1, 3},
    {262, 269, 1, 4}, {270, 277, 1, 5}, {278, 285, 1, 6}, {286, 293, 1, 7},
};

const NumberedRun* FindRun(const NumberedRun runs[], unsigned count, uint32_t key) {
    for (unsigned index = 0; index < count; ++index) {
        if (key >= runs[index].first && key <= runs[index].last)
            return &runs[index];
    }
    return nullptr;
}

const char16_t* EncodeNumbered(uint32_t text, const NumberedRun* run, uint32_t key) {
    if (!run)
        return TextEncode(text);
    const uint32_t number = run->firstNumber + (key - run->first);
    if (!run->group)
        return TextEncodeParams(text, TEXT_PARAM_NUMBER1, number, 0);
    return TextEncodeParams(text, TEXT_PARAM_NUMBER1, number, TEXT_PARAM_NUMBER2, run->group, 0);
}

const ConstKeyInfo& GetInfo(uint32_t key) {
    ASSERT(key >= CONST_KEY_FIRST);
    ASSERT(key < CONST_KEY_TERM);
    ASSERT(key - CONST_KEY_FIRST < arrsize(s_keyInfo));
    return s_keyInfo[key - CONST_KEY_FIRST];
}

} // namespace

const uint32_t* ConstKeyGetDefaultMap() {
    return s_defaultKeyMap;
}

const char16_t* ConstKeyGetCommandName(uint32_t key) {
    const ConstKeyInfo& info = GetInfo(key);
    return EncodeNumbered(info.commandText, FindRun(s_commandRuns, arrsize(s_commandRuns), key), key);
}

const char16_t* ConstKeyGetName(uint32_t key) {
    if (key >= CONST_KEY_FIRST) {
        const ConstKeyInfo& info = GetInfo(key);
        return EncodeNumbered(info.displayText, FindRun(s_commandRuns, arrsize(s_commandRuns), key), key);
    }
    // Codes between the keys and the commands name no key.
    ASSERT(key < CONST_KEY_CODES);
    if (key < PAD_FIRST || key > PAD_LAST) {
        if (const char16_t character = UsCharacter(key)) {
            const char16_t literal[] = {character, 0};
            return TextEncodeParams(TEXT_CHARACTER, TEXT_PARAM_LITERAL1, literal, 0);
        }
    }
    return EncodeNumbered(s_keyName[key], FindRun(s_keyRuns, arrsize(s_keyRuns), key), key);
}
