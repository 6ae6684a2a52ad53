// Plain windows: what only the platform layer and its tests use.
#pragma once

#include "base/os/osinputsdl.h"
#include "base/os/oswindow.h"
#include "base/rtl/core/array.h"

#include <cstdint>

struct OsFontRec;

struct OsWindowFont {
    OsFontRec* font; // null when it could not be made
    unsigned height; // the magnitude asked for
};

// The drawing in progress: the bitmap being painted.
struct OsWindowDc {
    uint8_t* pixels;
    unsigned width;
    unsigned height;
};

// One element of the window table.
struct OsWindowData {
    uint8_t* bitmap; // made at the first drawing
    TArray<OsWindowFont> fonts;
    OsWindowDc* memDc; // only while drawing
    COsWindow* owner;  // null for a free record
    unsigned width;
    unsigned height;
    HOsWindow window;
    int timer; // the running timer, 0 for none
    bool closeBox;
};

// The record of a table index (asserting that it is in the table).
OsWindowData& IOsWindowGetData(uint32_t index);
// The table index of a window object.
uint32_t IOsWindowGetIndex(const COsWindow& window);

// Lays text out with this character advance instead of the fonts' own (null
// restores them); tests measure with fixed widths.
using IOsWindowAdvanceProc = int (*)(uint32_t codepoint);
void IOsWindowSetAdvanceProc(IOsWindowAdvanceProc proc);

// What a window's timer does each time it fires, on the timer's thread:
// posts the window's timer message.
void IOsWindowPostTimer(HOsWindow window);

// Hands an event to the plain window that it belongs to: false when it
// belongs to none (the input records' pump then queues it for the game
// window).
bool IOsWindowTakeEvent(const SDL_Event& event);
