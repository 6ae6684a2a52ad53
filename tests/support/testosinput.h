// Builders of synthetic SDL events and input records for the input tests.
#pragma once

#include "base/os/osinput.h"
#include "base/os/osinputsdl.h"

#include <cstring>
#include <ostream>
#include <vector>

inline bool operator==(const OsInputMsg& a, const OsInputMsg& b) {
    return a.kind == b.kind && a.x == b.x && a.y == b.y && a.value == b.value && a.flag == b.flag &&
           a.block == b.block;
}

inline std::ostream& operator<<(std::ostream& out, const OsInputMsg& msg) {
    return out << "{kind " << msg.kind << ", x " << msg.x << ", y " << msg.y << ", value " << msg.value
               << ", flag " << msg.flag << ", block " << msg.block << "}";
}

namespace osinputtest {

constexpr uint32_t WINDOW = 1;

// A reader reuses one record: the fields a kind leaves alone keep these.
constexpr int32_t KEEP_XY = -777;
constexpr uint32_t KEEP_VALUE = 0xEEEE;
constexpr uint32_t KEEP_KIND = 99;

inline OsInputMsg Untouched() {
    return OsInputMsg{KEEP_KIND, KEEP_XY, KEEP_XY, KEEP_VALUE, KEEP_VALUE, nullptr};
}

// A record of a kind that sets only value and flag.
inline OsInputMsg Msg(uint32_t kind, uint32_t value = KEEP_VALUE, uint32_t flag = KEEP_VALUE) {
    OsInputMsg msg = Untouched();
    msg.kind = kind;
    msg.value = value;
    msg.flag = flag;
    return msg;
}

// A record of a kind that sets the position too.
inline OsInputMsg MsgAt(uint32_t kind, int32_t x, int32_t y, uint32_t value = KEEP_VALUE,
                        uint32_t flag = KEEP_VALUE) {
    OsInputMsg msg = Msg(kind, value, flag);
    msg.x = x;
    msg.y = y;
    return msg;
}

// Everything the queue gives now, each read into a fresh untouched record.
inline std::vector<OsInputMsg> ReadAll() {
    std::vector<OsInputMsg> records;
    OsInputMsg msg = Untouched();
    while (OsInputGetMessage(&msg)) {
        records.push_back(msg);
        msg = Untouched();
    }
    return records;
}

inline SDL_Event Key(uint32_t type, SDL_Scancode scancode, uint16_t mod = KMOD_NONE, uint8_t repeat = 0) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.key.type = type;
    event.key.windowID = WINDOW;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = mod;
    return event;
}

inline SDL_Event KeyDown(SDL_Scancode scancode, uint16_t mod = KMOD_NONE, uint8_t repeat = 0) {
    return Key(SDL_KEYDOWN, scancode, mod, repeat);
}

inline SDL_Event KeyUp(SDL_Scancode scancode, uint16_t mod = KMOD_NONE) {
    return Key(SDL_KEYUP, scancode, mod);
}

inline SDL_Event Text(const char utf8[]) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.text.type = SDL_TEXTINPUT;
    event.text.windowID = WINDOW;
    strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    return event;
}

inline SDL_Event Motion(int32_t x, int32_t y, int32_t xrel, int32_t yrel) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.windowID = WINDOW;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = xrel;
    event.motion.yrel = yrel;
    return event;
}

inline SDL_Event Button(uint32_t type, uint8_t button, int32_t x, int32_t y, uint8_t clicks = 1) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.button.type = type;
    event.button.windowID = WINDOW;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

inline SDL_Event Press(uint8_t button, int32_t x = 0, int32_t y = 0, uint8_t clicks = 1) {
    return Button(SDL_MOUSEBUTTONDOWN, button, x, y, clicks);
}

inline SDL_Event Release(uint8_t button, int32_t x = 0, int32_t y = 0) {
    return Button(SDL_MOUSEBUTTONUP, button, x, y);
}

inline SDL_Event Wheel(int32_t stepsX, int32_t stepsY, int32_t mouseX, int32_t mouseY,
                       uint32_t direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.wheel.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = WINDOW;
    event.wheel.x = stepsX;
    event.wheel.y = stepsY;
    event.wheel.preciseX = (float)stepsX;
    event.wheel.preciseY = (float)stepsY;
    event.wheel.direction = direction;
    event.wheel.mouseX = mouseX;
    event.wheel.mouseY = mouseY;
    return event;
}

inline SDL_Event Window(uint8_t windowEvent, int32_t data1 = 0, int32_t data2 = 0, uint32_t window = WINDOW) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.window.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = windowEvent;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

inline SDL_Event Plain(uint32_t type) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.type = type;
    return event;
}

inline SDL_Event User(uint32_t type, int32_t code = 0, void* data1 = nullptr) {
    SDL_Event event;
    memset(&event, 0, sizeof(event));
    event.user.type = type;
    event.user.windowID = WINDOW;
    event.user.code = code;
    event.user.data1 = data1;
    return event;
}

} // namespace osinputtest
