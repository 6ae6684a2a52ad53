// Input keys and key commands: the names that the key bindings and the
// tool tips show, as coded strings, and the default key map.
//
// Key codes 0-116 are the platform's physical keys (named by their US
// position); key commands CONST_KEY_FIRST to CONST_KEY_TERM (exclusive) are
// the game's actions that a key may be bound to.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_KEY_CODES = 117;
constexpr uint32_t CONST_KEY_FIRST = 128;
constexpr uint32_t CONST_KEY_TERM = 298;

// A key command's two texts: the short one shown on the bar and in tips,
// and the one that the key binding list describes it with.
struct ConstKeyInfo {
    uint32_t displayText;
    uint32_t commandText;
};

// The CONST_KEY_CODES entries of the default key map, by key code: an
// entry of CONST_KEY_FIRST or more is the key command bound to the key, a
// smaller one the key itself or, for OS_KEY_OTHER, no binding.
const uint32_t* ConstKeyGetDefaultMap();
// The key command's command text, with its number (and group) for the
// numbered commands.
const char16_t* ConstKeyGetCommandName(uint32_t key);
// A key code's or a key command's name: the character a key types on the
// US layout, else its name text (numbered keys with their number); a key
// command's display text as ConstKeyGetCommandName numbers it.
const char16_t* ConstKeyGetName(uint32_t key);
