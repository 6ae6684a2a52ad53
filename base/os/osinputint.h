// Input records: what only the platform layer and its tests use.
#pragma once

#include "base/os/osinputsdl.h"
#include "base/os/osseam.h"

#include <cstdint>

// The window system's mouse calls behind the capture and the mouse lock;
// tests replace them.
struct IOsInputMouseCalls {
    void (*capture)(bool on);
    // Relative mouse mode: hidden cursor, held in place, movement reported.
    bool (*setRelative)(bool on);
    // The window under the mouse and the position in it: false when the mouse
    // is over none of the program's windows.
    bool (*getPosition)(uint32_t* window, int32_t* x, int32_t* y);
    void (*warp)(uint32_t window, int32_t x, int32_t y);
};

// Null restores the window system's calls.
void IOsInputSetMouseCalls(const IOsInputMouseCalls* calls);

// The live queries over a keyboard state (one byte per scancode, non-zero
// when held) and a modifier state.
bool IOsInputIsModifierDownIn(const uint8_t keys[], int keyCount, uint32_t key);
bool IOsInputIsShiftDownIn(SDL_Keymod mod, uint32_t key);
bool IOsInputIsCapsLockOnIn(SDL_Keymod mod, uint32_t key);

// The character of a layout's key: the UTF-16 unit of a character of the
// BMP, letters a-z as capitals; 0 for keys without one.
uint32_t IOsInputCharFromKeycode(SDL_Keycode keycode);

// Follows the chord keys (D, L, Alt, Shift, Control) through the pumped
// events.
void IOsInputChordTrack(const SDL_Event& event);
void IOsInputChordReset();
