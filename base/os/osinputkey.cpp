// Input records: key codes, the live keyboard state and the key chord.

#include "base/os/osinput.h"
#include "base/os/osinputint.h"
#include "base/os/osinputsdl.h"

#include "base/os/core/err.h"

#include <array>
#include <atomic>

namespace {

// ---------------------------------------------------------------------------
// Key table

struct IKeyPair {
    SDL_Scancode scancode;
    // A byte is enough because the highest key code, OS_KEY_OTHER, is 116. The letter keys have no
    // pairs: both table builders add them in a loop.
    uint8_t key;
};

// Scancodes name physical keys by their US position, which is what the key
// codes stand for. Both Shift keys share code 2; the right Alt and Control
// keys have codes of their own. The numeric pad's keys keep their codes
// whatever Num Lock says. Keys not listed give OS_KEY_OTHER.
constexpr IKeyPair s_keyPairs[] = {
    {SDL_SCANCODE_LALT, OS_KEY_ALT},
    {SDL_SCANCODE_LCTRL, OS_KEY_CONTROL},
    {SDL_SCANCODE_LSHIFT, OS_KEY_SHIFT},
    {SDL_SCANCODE_RSHIFT, OS_KEY_SHIFT},
    {SDL_SCANCODE_APOSTROPHE, OS_KEY_APOSTROPHE},
    {SDL_SCANCODE_BACKSLASH, OS_KEY_BACKSLASH},
    // The ISO key beside Return sits where the US backslash does.
    {SDL_SCANCODE_NONUSHASH, OS_KEY_BACKSLASH},
    {SDL_SCANCODE_CAPSLOCK, OS_KEY_CAPS_LOCK},
    {SDL_SCANCODE_COMMA, OS_KEY_COMMA},
    {SDL_SCANCODE_MINUS, OS_KEY_MINUS},
    {SDL_SCANCODE_EQUALS, OS_KEY_EQUALS},
    {SDL_SCANCODE_ESCAPE, OS_KEY_ESCAPE},
    {SDL_SCANCODE_LEFTBRACKET, OS_KEY_LEFT_BRACKET},
    {SDL_SCANCODE_NUMLOCKCLEAR, OS_KEY_NUM_LOCK},
    {SDL_SCANCODE_PERIOD, OS_KEY_PERIOD},
    {SDL_SCANCODE_RIGHTBRACKET, OS_KEY_RIGHT_BRACKET},
    {SDL_SCANCODE_SEMICOLON, OS_KEY_SEMICOLON},
    {SDL_SCANCODE_SLASH, OS_KEY_SLASH},
    {SDL_SCANCODE_PRINTSCREEN, OS_KEY_PRINT_SCREEN},
    {SDL_SCANCODE_GRAVE, OS_KEY_GRAVE},
    {SDL_SCANCODE_BACKSPACE, OS_KEY_BACKSPACE},
    {SDL_SCANCODE_DELETE, OS_KEY_DELETE},
    {SDL_SCANCODE_RETURN, OS_KEY_RETURN},
    {SDL_SCANCODE_SPACE, OS_KEY_SPACE},
    {SDL_SCANCODE_TAB, OS_KEY_TAB},
    {SDL_SCANCODE_END, OS_KEY_END},
    {SDL_SCANCODE_HOME, OS_KEY_HOME},
    {SDL_SCANCODE_INSERT, OS_KEY_INSERT},
    {SDL_SCANCODE_PAGEDOWN, OS_KEY_PAGE_DOWN},
    {SDL_SCANCODE_PAGEUP, OS_KEY_PAGE_UP},
    {SDL_SCANCODE_DOWN, OS_KEY_DOWN},
    {SDL_SCANCODE_LEFT, OS_KEY_LEFT},
    {SDL_SCANCODE_RIGHT, OS_KEY_RIGHT},
    {SDL_SCANCODE_UP, OS_KEY_UP},
    {SDL_SCANCODE_F1, OS_KEY_F1},
    {SDL_SCANCODE_F2, OS_KEY_F1 + 1},
    {SDL_SCANCODE_F3, OS_KEY_F1 + 2},
    {SDL_SCANCODE_F4, OS_KEY_F1 + 3},
    {SDL_SCANCODE_F5, OS_KEY_F1 + 4},
    {SDL_SCANCODE_F6, OS_KEY_F1 + 5},
    {SDL_SCANCODE_F7, OS_KEY_F1 + 6},
    {SDL_SCANCODE_F8, OS_KEY_F1 + 7},
    {SDL_SCANCODE_F9, OS_KEY_F1 + 8},
    {SDL_SCANCODE_F10, OS_KEY_F1 + 9},
    {SDL_SCANCODE_F11, OS_KEY_F1 + 10},
    {SDL_SCANCODE_F12, OS_KEY_F1 + 11},
    {SDL_SCANCODE_0, OS_KEY_0},
    {SDL_SCANCODE_1, OS_KEY_0 + 1},
    {SDL_SCANCODE_2, OS_KEY_0 + 2},
    {SDL_SCANCODE_3, OS_KEY_0 + 3},
    {SDL_SCANCODE_4, OS_KEY_0 + 4},
    {SDL_SCANCODE_5, OS_KEY_0 + 5},
    {SDL_SCANCODE_6, OS_KEY_0 + 6},
    {SDL_SCANCODE_7, OS_KEY_0 + 7},
    {SDL_SCANCODE_8, OS_KEY_0 + 8},
    {SDL_SCANCODE_9, OS_KEY_0 + 9},
    {SDL_SCANCODE_KP_PLUS, OS_KEY_PAD_ADD},
    {SDL_SCANCODE_KP_PERIOD, OS_KEY_PAD_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, OS_KEY_PAD_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, OS_KEY_PAD_MULTIPLY},
    {SDL_SCANCODE_KP_0, OS_KEY_PAD_0},
    {SDL_SCANCODE_KP_1, OS_KEY_PAD_0 + 1},
    {SDL_SCANCODE_KP_2, OS_KEY_PAD_0 + 2},
    {SDL_SCANCODE_KP_3, OS_KEY_PAD_0 + 3},
    {SDL_SCANCODE_KP_4, OS_KEY_PAD_0 + 4},
    {SDL_SCANCODE_KP_5, OS_KEY_PAD_0 + 5},
    {SDL_SCANCODE_KP_6, OS_KEY_PAD_0 + 6},
    {SDL_SCANCODE_KP_7, OS_KEY_PAD_0 + 7},
    {SDL_SCANCODE_KP_8, OS_KEY_PAD_0 + 8},
    {SDL_SCANCODE_KP_9, OS_KEY_PAD_0 + 9},
    {SDL_SCANCODE_KP_ENTER, OS_KEY_PAD_ENTER},
    {SDL_SCANCODE_KP_MINUS, OS_KEY_PAD_SUBTRACT},
    {SDL_SCANCODE_LANG1, OS_KEY_HANGUL},
    {SDL_SCANCODE_LANG2, OS_KEY_HANJA},
    {SDL_SCANCODE_RALT, OS_KEY_RIGHT_ALT},
    {SDL_SCANCODE_RCTRL, OS_KEY_RIGHT_CONTROL},
};

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> IKeyFromScancodeTable() {
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    // The fill has to come first. A zeroed entry would read as OS_KEY_ALT, which is code 0, so an
    // unlisted key would pass for the left Alt.
    for (uint8_t& key : table)
        key = OS_KEY_OTHER;
    for (const IKeyPair& pair : s_keyPairs)
        table[pair.scancode] = pair.key;
    // Letters run in unbroken A to Z order in both numberings, so one offset serves both. For D, i
    // is 3, and SDL_SCANCODE_A + 3 gets 65 + 3 = 68, which is OS_KEY_D.
    for (int i = 0; i < 26; ++i)
        table[SDL_SCANCODE_A + i] = (uint8_t)(OS_KEY_A + i);
    return table;
}

// The first scancode of each key code; SDL_SCANCODE_UNKNOWN for codes that
// no key gives.
constexpr std::array<SDL_Scancode, KEYS> IScancodeFromKeyTable() {
    std::array<SDL_Scancode, KEYS> table{};
    for (SDL_Scancode& scancode : table)
        scancode = SDL_SCANCODE_UNKNOWN;
    for (int i = 0; i < 26; ++i)
        table[OS_KEY_A + i] = (SDL_Scancode)(SDL_SCANCODE_A + i);
    // Where several scancodes share a key code, the pair listed first wins, so the order of
    // s_keyPairs matters here. Code 2 maps back to the left Shift and OS_KEY_BACKSLASH to the US
    // backslash key rather than the ISO one. OS_KEY_OTHER is in no pair and stays
    // SDL_SCANCODE_UNKNOWN.
    for (const IKeyPair& pair : s_keyPairs) {
        if (table[pair.key] == SDL_SCANCODE_UNKNOWN)
            table[pair.key] = pair.scancode;
    }
    return table;
}

// Both tables are built at compile time, so no start-up order applies to them. A pair whose key
// code is not below KEYS would index past the reverse table and stop the build.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> s_keyFromScancode = IKeyFromScancodeTable();
constexpr std::array<SDL_Scancode, KEYS> s_scancodeFromKey = IScancodeFromKeyTable();

// The bound is checked before the array is read, so a scancode beyond the reported state counts as
// not held, and a keyCount of 0 never touches keys.
bool IIsHeld(const uint8_t keys[], int keyCount, SDL_Scancode scancode) {
    return scancode < keyCount && keys[scancode];
}

// ---------------------------------------------------------------------------
// Key chord

enum : uint32_t {
    // Left and right keys have separate bits so that releasing one side does not hide the other:
    // with both Alt keys down, letting go of the left one still leaves CHORD_RALT set.
    CHORD_D = 1u << 0,
    CHORD_L = 1u << 1,
    CHORD_LALT = 1u << 2,
    CHORD_RALT = 1u << 3,
    CHORD_LSHIFT = 1u << 4,
    CHORD_RSHIFT = 1u << 5,
    CHORD_LCTRL = 1u << 6,
    CHORD_RCTRL = 1u << 7,
};

// Written on the pumping thread, read by the watchdog.
std::atomic<uint32_t> s_chordKeys{0};

uint32_t IChordBit(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_D:
        return CHORD_D;
    case SDL_SCANCODE_L:
        return CHORD_L;
    case SDL_SCANCODE_LALT:
        return CHORD_LALT;
    case SDL_SCANCODE_RALT:
        return CHORD_RALT;
    case SDL_SCANCODE_LSHIFT:
        return CHORD_LSHIFT;
    case SDL_SCANCODE_RSHIFT:
        return CHORD_RSHIFT;
    case SDL_SCANCODE_LCTRL:
        return CHORD_LCTRL;
    case SDL_SCANCODE_RCTRL:
        return CHORD_RCTRL;
    default:
        // No bit for other keys: or-ing in 0, or and-ing with its complement, leaves the tracked
        // state unchanged.
        return 0;
    }
}

} // namespace

uint32_t OsInputKeyFromScancode(SDL_Scancode scancode) {
    // The unsigned cast turns a negative scancode into a huge number, so one comparison guards
    // both ends of the table.
    if ((unsigned)scancode >= SDL_NUM_SCANCODES)
        return OS_KEY_OTHER;
    return s_keyFromScancode[scancode];
}

uint32_t IOsInputCharFromKeycode(SDL_Keycode keycode) {
    // Keys without a character carry the scancode mask; Delete is a control
    // key to the layout, not a character.
    if (keycode <= 0 || keycode > 0xFFFF || keycode == SDLK_DELETE)
        return 0;
    // These are the UTF-16 surrogates, which are halves of a pair and no character on their own.
    if (keycode >= 0xD800 && keycode <= 0xDFFF)
        return 0;
    // The system names letter keys by their capitals.
    if (keycode >= 'a' && keycode <= 'z')
        return (uint32_t)(keycode - 'a' + 'A');
    // Anything else passes unchanged, including accented letters, since only a to z are raised:
    // 'q' (113) gives 113 - 97 + 65 = 81, while 0xE9 stays 0xE9. Control codes pass as well, so
    // Return gives 13.
    return (uint32_t)keycode;
}

// Goes from key code to physical key, then asks SDL what the current layout puts there. On a
// French AZERTY layout, OS_KEY_A leads to SDL_SCANCODE_A, whose keycode is 'q', so the answer is
// 'Q'.
uint32_t OsInputKeyToChar(uint32_t key) {
    if (key >= KEYS)
        return 0;
    const SDL_Scancode scancode = s_scancodeFromKey[key];
    // Covers the gaps in the key codes, such as 44 to 47, and OS_KEY_OTHER, which stands for no
    // single key.
    if (scancode == SDL_SCANCODE_UNKNOWN)
        return 0;
    return IOsInputCharFromKeycode(SDL_GetKeyFromScancode(scancode));
}

// Works on the state passed in and reads nothing global. Alt and Control are tested on both sides
// here, although key records give the right-hand keys the codes OS_KEY_RIGHT_ALT and
// OS_KEY_RIGHT_CONTROL.
bool IOsInputIsModifierDownIn(const uint8_t keys[], int keyCount, uint32_t key) {
    switch (key) {
    case OS_KEY_ALT:
        return IIsHeld(keys, keyCount, SDL_SCANCODE_LALT) || IIsHeld(keys, keyCount, SDL_SCANCODE_RALT);
    case OS_KEY_CONTROL:
        return IIsHeld(keys, keyCount, SDL_SCANCODE_LCTRL) || IIsHeld(keys, keyCount, SDL_SCANCODE_RCTRL);
    case OS_KEY_SHIFT:
        return IIsHeld(keys, keyCount, SDL_SCANCODE_LSHIFT) || IIsHeld(keys, keyCount, SDL_SCANCODE_RSHIFT);
    case OS_KEY_SPACE:
        return IIsHeld(keys, keyCount, SDL_SCANCODE_SPACE);
    case OS_KEY_RIGHT:
        return IIsHeld(keys, keyCount, SDL_SCANCODE_RIGHT);
    default:
        ASSERT_SWITCH_DEFAULT(key);
    }
}

bool IOsInputIsShiftDownIn(SDL_Keymod mod, uint32_t key) {
    switch (key) {
    case OS_KEY_SHIFT:
        // KMOD_SHIFT combines the left and right bits, so either key is enough.
        return (mod & KMOD_SHIFT) != 0;
    default:
        ASSERT_SWITCH_DEFAULT(key);
    }
}

bool IOsInputIsCapsLockOnIn(SDL_Keymod mod, uint32_t key) {
    switch (key) {
    case OS_KEY_CAPS_LOCK:
        // KMOD_CAPS reflects the lock being switched on, not the key being held down.
        return (mod & KMOD_CAPS) != 0;
    default:
        ASSERT_SWITCH_DEFAULT(key);
    }
}

bool OsInputIsModifierDown(uint32_t key) {
    int keyCount = 0;
    // The array belongs to SDL and must not be freed. SDL updates it as events are pumped, so the
    // answer is only as fresh as the last pump.
    const uint8_t* const keys = SDL_GetKeyboardState(&keyCount);
    return IOsInputIsModifierDownIn(keys, keyCount, key);
}

bool OsInputIsShiftDown(uint32_t key) {
    return IOsInputIsShiftDownIn(SDL_GetModState(), key);
}

bool OsInputIsCapsLockOn(uint32_t key) {
    return IOsInputIsCapsLockOnIn(SDL_GetModState(), key);
}

void IOsInputChordTrack(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        // An auto-repeated key down sets a bit that is already set, so repeats need no special
        // case.
        s_chordKeys.fetch_or(IChordBit(event.key.keysym.scancode));
        break;
    case SDL_KEYUP:
        // Clears only the released key's bit; the atomic operation leaves the others as they were.
        s_chordKeys.fetch_and(~IChordBit(event.key.keysym.scancode));
        break;
    case SDL_WINDOWEVENT:
        // Releases outside the window are never reported.
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            s_chordKeys.store(0);
        break;
    default:
        break;
    }
}

void IOsInputChordReset() {
    // Keys still held are forgotten too, and count again only from their next key-down event.
    s_chordKeys.store(0);
}

bool OsInputIsKeyChordHeld() {
    // One load gives a single snapshot for all five tests; separate loads could mix states from
    // before and after an event. D, L, left Alt, right Shift and left Control give 1 + 2 + 4 + 32
    // + 64 = 103, which passes. Without Control the value is 39 and the last test fails.
    const uint32_t keys = s_chordKeys.load();
    return (keys & CHORD_D) && (keys & CHORD_L) && (keys & (CHORD_LALT | CHORD_RALT)) &&
           (keys & (CHORD_LSHIFT | CHORD_RSHIFT)) && (keys & (CHORD_LCTRL | CHORD_RCTRL));
}
