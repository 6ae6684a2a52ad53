// Input records of the game window.
//
// The game window's events are queued as they are pumped and read back once
// per step of the interactive event context as OsInputMsg records: small
// records of one of 28 input kinds, which the event system turns into input
// events. Keys are named by key codes of the physical key (the US English
// position, whatever layout the player chose). The module also answers the
// keyboard's live state, locks the mouse for relative movement and forwards
// the edit fields' requests to the input-method layer.
//
// Everything except OsInputIsKeyChordHeld runs on the thread that pumps the
// game window (the interactive context's worker) and takes no lock.
#pragma once

#include <cstdint>

// Key codes: one per physical key. The table produces no codes 44-47, 58-64
// and 107-111; the frame system gives 110 and 111 to the mouse's extra buttons.
enum : uint32_t {
    OS_KEY_ALT = 0,     // left Alt only
    OS_KEY_CONTROL = 1, // left Control only
    OS_KEY_SHIFT = 2,   // either Shift
    OS_KEY_APOSTROPHE = 3,
    OS_KEY_BACKSLASH = 4,
    OS_KEY_CAPS_LOCK = 5,
    OS_KEY_COMMA = 6,
    OS_KEY_MINUS = 7,
    OS_KEY_EQUALS = 8,
    OS_KEY_ESCAPE = 9,
    OS_KEY_LEFT_BRACKET = 10,
    OS_KEY_NUM_LOCK = 11,
    OS_KEY_PERIOD = 12,
    OS_KEY_RIGHT_BRACKET = 13,
    OS_KEY_SEMICOLON = 14,
    OS_KEY_SLASH = 15,
    OS_KEY_PRINT_SCREEN = 16,
    OS_KEY_GRAVE = 17,
    OS_KEY_BACKSPACE = 18,
    OS_KEY_DELETE = 19,
    OS_KEY_RETURN = 20,
    OS_KEY_SPACE = 21,
    OS_KEY_TAB = 22,
    OS_KEY_END = 23,
    OS_KEY_HOME = 24,
    OS_KEY_INSERT = 25,
    OS_KEY_PAGE_DOWN = 26,
    OS_KEY_PAGE_UP = 27,
    OS_KEY_DOWN = 28,
    OS_KEY_LEFT = 29,
    OS_KEY_RIGHT = 30,
    OS_KEY_UP = 31,
    OS_KEY_F1 = 32, // F1 to F12: 32 to 43
    OS_KEY_F4 = 35,
    OS_KEY_F12 = 43,
    OS_KEY_0 = 48, // the digit keys: 48 to 57
    OS_KEY_A = 65, // the letter keys: 65 to 90
    OS_KEY_D = 68,
    OS_KEY_L = 76,
    OS_KEY_Z = 90,
    OS_KEY_PAD_ADD = 91,
    OS_KEY_PAD_DECIMAL = 92,
    OS_KEY_PAD_DIVIDE = 93,
    OS_KEY_PAD_MULTIPLY = 94,
    OS_KEY_PAD_0 = 95, // the numeric pad's digits: 95 to 104
    OS_KEY_PAD_ENTER = 105,
    OS_KEY_PAD_SUBTRACT = 106,
    OS_KEY_HANGUL = 112, // the Korean and Japanese mode keys
    OS_KEY_HANJA = 113,
    OS_KEY_RIGHT_ALT = 114,
    OS_KEY_RIGHT_CONTROL = 115,
    OS_KEY_OTHER = 116, // every key not in the table
};
constexpr uint32_t KEYS = 117;

enum : uint32_t {
    OS_BUTTON_LEFT = 0,
    OS_BUTTON_MIDDLE = 1,
    OS_BUTTON_RIGHT = 2,
    OS_BUTTON_X1 = 3,
    OS_BUTTON_X2 = 4,
};
constexpr uint32_t BUTTONS = 5;

// Input kinds, with the fields each sets.
enum : uint32_t {
    OS_INPUT_CHAR = 0,                 // value UTF-16 unit, flag 0x4000 on auto-repeat
    OS_INPUT_DEVICE_CHANGE = 1,        // value 1 arrival, 0 removal
    OS_INPUT_DEVICE_RESET_REQUEST = 2, // the graphics driver asks for a device reset
    OS_INPUT_DEVICE_RESET_DONE = 3,    // the graphics driver reset its device
    OS_INPUT_IME_CANDIDATE_UPDATE = 4, // 4-12: made by the input-method layer;
    OS_INPUT_IME_CANDIDATE_OPEN = 5,   // 4, 5, 9 and 12 carry a block
    OS_INPUT_IME_CANDIDATE_CLOSE = 6,
    OS_INPUT_IME_CHAR = 7,  // value UTF-16 unit, flag as OS_INPUT_CHAR
    OS_INPUT_IME_STATE = 8, // x source, value conversion, flag language
    OS_INPUT_IME_READING = 9,
    OS_INPUT_IME_READING_CLOSE = 10,
    OS_INPUT_IME_SELECTION = 11,
    OS_INPUT_IME_COMPOSITION = 12,
    OS_INPUT_KEY_DOWN = 13, // value key code, flag 0x4000 on auto-repeat
    OS_INPUT_KEY_UP = 14,   // value key code, flag 0x4000
    OS_INPUT_FOCUS_LOST = 15,
    OS_INPUT_BUTTON_DOWN = 16,     // x, y client pixels, value button, flag 1 double click
    OS_INPUT_MOUSE_LEAVE = 17,     // all fields 0
    OS_INPUT_MOUSE_MOVE = 18,      // x, y client pixels; while locked the movement
    OS_INPUT_BUTTON_UP = 19,       // x, y, value button, flag 0
    OS_INPUT_CAPTURE_LOST = 20,    // the held buttons were lost
    OS_INPUT_WHEEL = 21,           // x, y client pixels, value signed delta, 120 a step
    OS_INPUT_WINDOW_MOVE = 22,     // x, y the window position
    OS_INPUT_APP_ACTIVATE = 23,    // value non-zero: activated
    OS_INPUT_WINDOW_ACTIVATE = 24, // value 1 activated, 0 deactivated
    OS_INPUT_FOCUS_GAINED = 25,
    OS_INPUT_CLIENT_SIZE = 26, // x width, y height
    OS_INPUT_TIMER = 27,       // a plain window's timer
};
constexpr uint32_t OS_INPUT_KINDS = 28;

// The flag of a repeated key or character.
constexpr uint32_t OS_INPUT_FLAG_REPEAT = 0x4000;
// One notch of the wheel.
constexpr int32_t OS_INPUT_WHEEL_STEP = 120;

// One input record. Fields that a kind does not set keep their previous
// values, so a reader starts from a zeroed record and reuses it.
struct OsInputMsg {
    uint32_t kind;
    int32_t x;
    int32_t y;
    uint32_t value;
    uint32_t flag;
    void* block; // input-method data (MemAlloc); the reader frees it
};

// Reads queued window messages until one translates: true with the record,
// false when the queue is used up.
bool OsInputGetMessage(OsInputMsg* osMsg);

// Takes one pending event of the window system, if any, and hands it to the
// window's queue: false when there was none. quit tells whether it was the
// request to end the program.
bool OsInputPumpMessages(bool* quit);

// Called once per presented frame: a record leaves the queue once it has been
// read or, unread, at the second flip after it was queued. An unread close
// request destroys the window when it leaves.
void OsInputFlipQueue(uint32_t window);

// Live keyboard state. OsInputIsModifierDown takes OS_KEY_ALT, OS_KEY_CONTROL
// (either side of each), OS_KEY_SHIFT, OS_KEY_SPACE or OS_KEY_RIGHT; the
// Shift and Caps Lock queries take only their own key code. Any other code
// is a fatal assertion.
bool OsInputIsModifierDown(uint32_t key);
// The Shift state as of the events pumped so far.
bool OsInputIsShiftDown(uint32_t key);
bool OsInputIsCapsLockOn(uint32_t key);

// Whether D, L, Alt, Shift and Control are all held, as of the events pumped
// so far. Safe on any thread: the deadlock watchdog asks it.
bool OsInputIsKeyChordHeld();

// The mouse lock: the cursor is hidden and held, and mouse moves report the
// movement. Lock answers true when locked (also when it already was); unlock
// puts the cursor back where it was when locked.
bool OsInputLockMouse();
void OsInputUnlockMouse();

// The character that the key produces without modifiers on the player's
// current layout (letters as capitals), 0 when the code is not in the table
// or the key produces no character.
uint32_t OsInputKeyToChar(uint32_t key);

// The edit fields' requests to the input-method layer.
void OsImeSetCompositionString(const char16_t text[], uint32_t chars);
void OsImeSetCandidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void OsImeSetCandidateCursor(uint32_t caret, uint32_t start, uint32_t end);
void OsInputPageDown();
void OsInputPageUp();
