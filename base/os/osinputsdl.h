// Input records: the window owner's side.
//
// Whoever owns an SDL window (the graphics driver for the game window, the
// plain windows) hands its events to this module. An SDL event becomes zero
// or more window messages, compact records that mirror what the system's own
// window messages would be; the game window's messages are queued and read
// back by OsInputGetMessage (osinput.h), a plain window translates its own at
// once. Only base/os and the graphics driver include this header.
//
// From SDL events to window messages (and then to input kinds):
//   SDL_KEYDOWN              OS_MSG_KEY_DOWN (OS_MSG_SYS_KEY_DOWN while Alt is
//                            held without Control), key code from the scancode,
//                            repeat from the event's repeat field       -> 13
//   SDL_KEYUP                OS_MSG_KEY_UP, always flagged as a repeat: the key
//                            was down before its release                -> 14
//   SDL_TEXTINPUT            one OS_MSG_CHAR per UTF-16 unit (two for a character
//                            beyond the BMP), repeat as the last key down -> 0
//   SDL_MOUSEMOTION          OS_MSG_MOUSE_MOVE with position and movement -> 18
//   SDL_MOUSEBUTTONDOWN      OS_MSG_BUTTON_DOWN, or OS_MSG_BUTTON_DBLCLK on an
//                            even click count (the system's second press of a
//                            double click, the third a plain press again) -> 16
//   SDL_MOUSEBUTTONUP        OS_MSG_BUTTON_UP                             -> 19
//                            (buttons 1-5 left, middle, right, X1, X2; no others)
//   SDL_MOUSEWHEEL           OS_MSG_WHEEL, delta 120 per vertical step, turned
//                            for a flipped wheel; none without vertical steps -> 21
//   window MOVED             OS_MSG_MOVE                                  -> 22
//   window SIZE_CHANGED      OS_MSG_SIZE                                  -> 26
//   window FOCUS_GAINED      OS_MSG_ACTIVATE_APP 1, OS_MSG_ACTIVATE 1,
//                            OS_MSG_SET_FOCUS                       -> 23, 24, 25
//   window FOCUS_LOST        OS_MSG_CAPTURE_CHANGED, OS_MSG_ACTIVATE 0,
//                            OS_MSG_ACTIVATE_APP 0, OS_MSG_KILL_FOCUS
//                                                        -> (20), 24, 23, 15
//   window LEAVE             OS_MSG_MOUSE_LEAVE                           -> 17
//   window CLOSE             OS_MSG_CLOSE: destroys the window, no record
//   SDL_AUDIODEVICEADDED,
//   SDL_JOYDEVICEADDED       OS_MSG_DEVICE_CHANGE 1 (arrival)             -> 1
//   ...REMOVED               OS_MSG_DEVICE_CHANGE 0 (removal)             -> 1
//   SDL_KEYMAPCHANGED        OS_MSG_INPUT_LANG_CHANGE    -> input-method layer
//   SDL_TEXTEDITING(_EXT)    nothing: the input-method layer's pre-filter posts
//                            its composition message            -> 12
//   user events 0x8000-0x800B  the message of that number (code -> value,
//                            data1 -> block): the platform layer's own messages,
//                            OS_MSG_TIMER the plain windows' timer          -> 27
//   anything else            nothing (SDL_QUIT is the pump's quit)
#pragma once

#include "base/os/osinput.h"

#include <SDL.h>
#include <cstdint>

// Window messages. The platform layer's own messages keep their numbers;
// they are also SDL user event types, which nothing else in the program
// registers, so the driver may push them from any thread.
enum : uint32_t {
    OS_MSG_MOVE = 1,
    OS_MSG_SIZE,
    OS_MSG_ACTIVATE, // value 1 activated, 0 deactivated
    OS_MSG_SET_FOCUS,
    OS_MSG_KILL_FOCUS,
    OS_MSG_CLOSE,
    OS_MSG_ACTIVATE_APP, // value 1 activated, 0 deactivated
    OS_MSG_KEY_DOWN,     // value key code, flags OS_INPUT_FLAG_REPEAT
    OS_MSG_SYS_KEY_DOWN, // the same with Alt held
    OS_MSG_KEY_UP,
    OS_MSG_CHAR,        // value UTF-16 unit, flags OS_INPUT_FLAG_REPEAT
    OS_MSG_MOUSE_MOVE,  // x, y position; dx, dy movement
    OS_MSG_BUTTON_DOWN, // x, y, value button
    OS_MSG_BUTTON_DBLCLK,
    OS_MSG_BUTTON_UP,
    OS_MSG_WHEEL, // x, y, value signed delta
    OS_MSG_CAPTURE_CHANGED,
    OS_MSG_DEVICE_CHANGE, // value 1 arrival, 0 removal
    OS_MSG_MOUSE_LEAVE,
    OS_MSG_INPUT_LANG_CHANGE,

    OS_MSG_DEVICE_RESET_REQUEST = 0x8000,
    OS_MSG_DEVICE_RESET_DONE = 0x8001,
    OS_MSG_IME_READING = 0x8002,
    OS_MSG_IME_CHAR = 0x8003, // value: unit in bits 0-15, bit 30 on repeat
    OS_MSG_IME_RECORD = 0x8004,
    OS_MSG_IME_LAST = 0x800A,
    OS_MSG_TIMER = 0x800B, // value the timer id
};

// Bit 30 of an input-method character's value: the key was already down.
constexpr uint32_t OS_MSG_IME_CHAR_REPEAT = 0x40000000;

// One window message.
struct OsInputRecord {
    uint32_t window;  // SDL window id; 0 for device notices
    uint32_t message; // OS_MSG_*
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    uint32_t value;
    uint32_t flags;
    void* block; // input-method data (MemAlloc), owned by the queue once posted
};

// Window messages one SDL event can make (a text of 31 units, or the four
// messages of a lost focus).
constexpr unsigned OS_INPUT_EVENT_RECORDS = 32;

// The window messages of one SDL event; their count.
unsigned OsInputEventToRecords(const SDL_Event& event, OsInputRecord records[OS_INPUT_EVENT_RECORDS]);

// The game window's procedure: shows the event to the input-method layer's
// pre-filter, then queues its window messages. Answers the pre-filter's
// result (non-zero: the input method handled it). The text of an
// SDL_TEXTEDITING_EXT stays the caller's to free (OsInputPumpMessages frees
// what it pumped).
uint32_t OsInputPostEvent(const SDL_Event& event);

// Queues a complete window message (the input-method layer's and the
// driver's own messages); answers true.
bool OsInputPostRecord(const OsInputRecord& record);

// Translates one window message: true when it makes an input record. The
// plain windows call it for their own messages; they share the held buttons
// and the mouse lock with the game window.
bool OsInputTranslateMessage(const OsInputRecord& record, OsInputMsg* osMsg);

// The key code of a physical key.
uint32_t OsInputKeyFromScancode(SDL_Scancode scancode);

// Another owner of windows (the plain windows) takes the events of its own
// windows before the pump queues them for the game window: the procedure
// answers true for an event it took. Null removes it.
using OsInputWindowEventProc = bool (*)(const SDL_Event& event);
void OsInputSetWindowEventProc(OsInputWindowEventProc proc);

// The game window's owner (the graphics driver) sees every event that the
// plain windows did not take before the pump queues it: the procedure answers
// true for an event that must not reach the input queue (a hidden window's).
// Null removes it.
using OsInputGameWindowProc = bool (*)(const SDL_Event& event);
void OsInputSetGameWindowProc(OsInputGameWindowProc proc);

// Destroys a window on its close request. The window's owner installs one to
// release what it holds; without one the SDL window of that id is destroyed.
using OsInputDestroyWindowProc = void (*)(uint32_t window);
void OsInputSetDestroyWindowProc(OsInputDestroyWindowProc proc);
