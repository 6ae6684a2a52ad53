// Input records: the window messages of SDL events, the game window's
// queue, their translation into input records, the pump and the mouse lock.

#include "base/os/osinput.h"
#include "base/os/osinputint.h"
#include "base/os/osinputsdl.h"

#include "base/os/core/err.h"
#include "base/os/ime/osime.h"
#include "base/os/core/mem.h"
#include "base/os/process.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/str.h"

#include <climits>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Window system calls

void ISdlCapture(bool on) {
    // Fails where the system cannot capture; the press and release still count.
    SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE);
}

bool ISdlSetRelative(bool on) {
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0)
        return true;
    LogPrintA(2, "SDL_SetRelativeMouseMode(%d) failed: %s", on ? 1 : 0, SDL_GetError());
    return false;
}

bool ISdlGetPosition(uint32_t* window, int32_t* x, int32_t* y) {
    SDL_Window* const focus = SDL_GetMouseFocus();
    if (!focus)
        return false;
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetMouseState(&mouseX, &mouseY);
    *window = SDL_GetWindowID(focus);
    *x = mouseX;
    *y = mouseY;
    return true;
}

void ISdlWarp(uint32_t window, int32_t x, int32_t y) {
    SDL_Window* const target = SDL_GetWindowFromID(window);
    if (target)
        SDL_WarpMouseInWindow(target, x, y);
}

constexpr IOsInputMouseCalls s_sdlMouse = {ISdlCapture, ISdlSetRelative, ISdlGetPosition, ISdlWarp};

const IOsInputMouseCalls* s_mouse = &s_sdlMouse;
OsInputDestroyWindowProc s_destroyWindow;
OsInputWindowEventProc s_windowEventProc;
OsInputGameWindowProc s_gameWindowProc;

void IDestroyWindow(uint32_t window) {
    if (s_destroyWindow) {
        s_destroyWindow(window);
        return;
    }
    SDL_Window* const target = SDL_GetWindowFromID(window);
    if (target)
        SDL_DestroyWindow(target);
}

// ---------------------------------------------------------------------------
// Window messages of SDL events

// The repeat of the last key pressed: text input carries none of its own.
bool s_keyRepeat;

OsInputRecord& IAddRecord(OsInputRecord records[], unsigned* count, uint32_t window, uint32_t message) {
    OsInputRecord& record = records[(*count)++];
    record = OsInputRecord{};
    record.window = window;
    record.message = message;
    return record;
}

unsigned IKeyRecords(const SDL_KeyboardEvent& key, OsInputRecord records[]) {
    unsigned count = 0;
    const uint32_t code = OsInputKeyFromScancode(key.keysym.scancode);
    if (key.type == SDL_KEYUP) {
        s_keyRepeat = false;
        // The key was down before its release: the system flags every release so.
        OsInputRecord& record = IAddRecord(records, &count, key.windowID, OS_MSG_KEY_UP);
        record.value = code;
        record.flags = OS_INPUT_FLAG_REPEAT;
        return count;
    }
    s_keyRepeat = key.repeat != 0;
    // Alt without Control is the system's key combination (Control with Alt
    // is AltGr on many layouts).
    const uint16_t mod = key.keysym.mod;
    const bool sys = (mod & KMOD_ALT) && !(mod & KMOD_CTRL);
    OsInputRecord& record =
        IAddRecord(records, &count, key.windowID, sys ? OS_MSG_SYS_KEY_DOWN : OS_MSG_KEY_DOWN);
    record.value = code;
    record.flags = s_keyRepeat ? OS_INPUT_FLAG_REPEAT : 0;
    return count;
}

unsigned ITextRecords(const SDL_TextInputEvent& text, OsInputRecord records[]) {
    // A pushed event need not be terminated.
    char utf8[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    memcpy(utf8, text.text, SDL_TEXTINPUTEVENT_TEXT_SIZE);
    utf8[SDL_TEXTINPUTEVENT_TEXT_SIZE] = 0;
    // Each byte gives at most one unit.
    char16_t units[SDL_TEXTINPUTEVENT_TEXT_SIZE + 1];
    const unsigned unitCount = StrFromUtf8(units, utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE + 1);
    static_assert(SDL_TEXTINPUTEVENT_TEXT_SIZE <= OS_INPUT_EVENT_RECORDS);
    unsigned count = 0;
    for (unsigned i = 0; i < unitCount && count < OS_INPUT_EVENT_RECORDS; ++i) {
        OsInputRecord& record = IAddRecord(records, &count, text.windowID, OS_MSG_CHAR);
        record.value = units[i];
        record.flags = s_keyRepeat ? OS_INPUT_FLAG_REPEAT : 0;
    }
    return count;
}

// SDL numbers the buttons from 1: left, middle, right, X1, X2.
bool IButtonFromSdl(uint8_t sdlButton, uint32_t* button) {
    if (sdlButton < SDL_BUTTON_LEFT || sdlButton > SDL_BUTTON_X2)
        return false;
    *button = sdlButton - SDL_BUTTON_LEFT;
    return true;
}

unsigned IButtonRecords(const SDL_MouseButtonEvent& press, OsInputRecord records[]) {
    uint32_t button = 0;
    if (!IButtonFromSdl(press.button, &button))
        return 0;
    uint32_t message = OS_MSG_BUTTON_UP;
    if (press.type == SDL_MOUSEBUTTONDOWN) {
        // The system reports the second press of a double click as such and
        // the third as a plain press again.
        const bool dblclk = press.clicks >= 2 && !(press.clicks & 1);
        message = dblclk ? OS_MSG_BUTTON_DBLCLK : OS_MSG_BUTTON_DOWN;
    }
    unsigned count = 0;
    OsInputRecord& record = IAddRecord(records, &count, press.windowID, message);
    record.x = press.x;
    record.y = press.y;
    record.value = button;
    return count;
}

unsigned IWheelRecords(const SDL_MouseWheelEvent& wheel, OsInputRecord records[]) {
    int64_t steps = wheel.y;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
        steps = -steps;
    // A turn of the horizontal wheel only is not a wheel message.
    if (!steps)
        return 0;
    // The delta travels as a signed 16-bit word.
    int64_t delta = steps * OS_INPUT_WHEEL_STEP;
    if (delta > INT16_MAX)
        delta = INT16_MAX;
    if (delta < INT16_MIN)
        delta = INT16_MIN;
    unsigned count = 0;
    OsInputRecord& record = IAddRecord(records, &count, wheel.windowID, OS_MSG_WHEEL);
    record.x = wheel.mouseX;
    record.y = wheel.mouseY;
    record.value = (uint32_t)(int32_t)delta;
    return count;
}

unsigned IWindowRecords(const SDL_WindowEvent& window, OsInputRecord records[]) {
    unsigned count = 0;
    const uint32_t id = window.windowID;
    switch (window.event) {
    case SDL_WINDOWEVENT_MOVED: {
        OsInputRecord& record = IAddRecord(records, &count, id, OS_MSG_MOVE);
        record.x = window.data1;
        record.y = window.data2;
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        OsInputRecord& record = IAddRecord(records, &count, id, OS_MSG_SIZE);
        record.x = window.data1;
        record.y = window.data2;
        break;
    }
    // The system's order when the program gains or loses the foreground.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        IAddRecord(records, &count, id, OS_MSG_ACTIVATE_APP).value = 1;
        IAddRecord(records, &count, id, OS_MSG_ACTIVATE).value = 1;
        IAddRecord(records, &count, id, OS_MSG_SET_FOCUS);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Held buttons are not released to a window in the background.
        IAddRecord(records, &count, id, OS_MSG_CAPTURE_CHANGED);
        IAddRecord(records, &count, id, OS_MSG_ACTIVATE);
        IAddRecord(records, &count, id, OS_MSG_ACTIVATE_APP);
        IAddRecord(records, &count, id, OS_MSG_KILL_FOCUS);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        IAddRecord(records, &count, id, OS_MSG_MOUSE_LEAVE);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        IAddRecord(records, &count, id, OS_MSG_CLOSE);
        break;
    default:
        break;
    }
    return count;
}

unsigned IDeviceRecord(bool arrival, OsInputRecord records[]) {
    unsigned count = 0;
    IAddRecord(records, &count, 0, OS_MSG_DEVICE_CHANGE).value = arrival ? 1 : 0;
    return count;
}

// The platform layer's own messages, pushed as SDL user events.
unsigned IUserRecord(const SDL_UserEvent& user, OsInputRecord records[]) {
    if (user.type < OS_MSG_DEVICE_RESET_REQUEST || user.type > OS_MSG_TIMER)
        return 0;
    unsigned count = 0;
    OsInputRecord& record = IAddRecord(records, &count, user.windowID, user.type);
    record.value = (uint32_t)user.code;
    record.block = user.data1;
    return count;
}

// ---------------------------------------------------------------------------
// The game window's queue

constexpr uint32_t NO_CLOSE = 0xFFFFFFFF;

// Grows by 4 KB.
TArray<OsInputRecord> s_queue(4096 / sizeof(OsInputRecord));
uint32_t s_read;
// The last close request queued, until it is read or leaves.
uint32_t s_closePos = NO_CLOSE;
// The count at the last flip, less what that flip removed: what the next
// flip removes at least.
uint32_t s_flipCount;

void IQueueEmpty() {
    s_queue.Clear();
    s_read = 0;
    s_closePos = NO_CLOSE;
    s_flipCount = 0;
}

void IQueueAppend(const OsInputRecord& record) {
    const uint32_t index = s_queue.Add(record);
    if (record.message == OS_MSG_CLOSE)
        s_closePos = index;
}

bool IQueueRead(OsInputRecord* record) {
    if (s_read >= s_queue.Count())
        return false;
    *record = s_queue[s_read];
    // A close request that is read is carried out by its translation; the
    // flip must not carry it out again.
    if (s_read == s_closePos)
        s_closePos = NO_CLOSE;
    if (++s_read == s_queue.Count())
        IQueueEmpty();
    return true;
}

// Blocks of messages that were never read have no other owner.
void IQueueFreeUnread(uint32_t end) {
    for (uint32_t i = s_read; i < end; ++i)
        MemFree(s_queue[i].block);
}

uint32_t IMoveDown(uint32_t position, uint32_t by) {
    return position > by ? position - by : 0;
}

// ---------------------------------------------------------------------------
// Translation state, shared by the game window and the plain windows

uint32_t s_buttons; // bit per held button
bool s_locked;
uint32_t s_savedWindow;
int32_t s_savedX;
int32_t s_savedY;

bool ITranslateUnit(uint32_t kind, uint32_t unit, uint32_t flag, OsInputMsg* osMsg) {
    if (unit < 32 || unit == 127)
        return false;
    osMsg->kind = kind;
    osMsg->value = unit;
    osMsg->flag = flag;
    return true;
}

bool ITranslateKey(const OsInputRecord& record, OsInputMsg* osMsg) {
    ASSERT(record.value < KEYS);
    // Alt+Return and Alt+F4 belong to the window system.
    if (record.message == OS_MSG_SYS_KEY_DOWN && (record.value == OS_KEY_RETURN || record.value == OS_KEY_F4))
        return false;
    osMsg->kind = record.message == OS_MSG_KEY_UP ? OS_INPUT_KEY_UP : OS_INPUT_KEY_DOWN;
    osMsg->value = record.value;
    osMsg->flag = record.flags & OS_INPUT_FLAG_REPEAT;
    return true;
}

bool ITranslateButton(const OsInputRecord& record, OsInputMsg* osMsg) {
    const uint32_t button = record.value;
    ASSERT(button < BUTTONS);
    osMsg->x = record.x;
    osMsg->y = record.y;
    osMsg->value = button;
    if (record.message == OS_MSG_BUTTON_UP) {
        s_buttons &= ~(1u << button);
        if (!s_buttons)
            s_mouse->capture(false);
        osMsg->kind = OS_INPUT_BUTTON_UP;
        osMsg->flag = 0;
        return true;
    }
    if (!s_buttons)
        s_mouse->capture(true);
    s_buttons |= 1u << button;
    osMsg->kind = OS_INPUT_BUTTON_DOWN;
    osMsg->flag = record.message == OS_MSG_BUTTON_DBLCLK ? 1 : 0;
    return true;
}

bool ITranslateMouseMove(const OsInputRecord& record, OsInputMsg* osMsg) {
    osMsg->kind = OS_INPUT_MOUSE_MOVE;
    // Relative mode holds the cursor and reports the movement itself.
    osMsg->x = s_locked ? record.dx : record.x;
    osMsg->y = s_locked ? record.dy : record.y;
    return true;
}

bool ISetKind(OsInputMsg* osMsg, uint32_t kind) {
    osMsg->kind = kind;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Window messages

unsigned OsInputEventToRecords(const SDL_Event& event, OsInputRecord records[OS_INPUT_EVENT_RECORDS]) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return IKeyRecords(event.key, records);
    case SDL_TEXTINPUT:
        return ITextRecords(event.text, records);
    case SDL_MOUSEMOTION: {
        unsigned count = 0;
        OsInputRecord& record = IAddRecord(records, &count, event.motion.windowID, OS_MSG_MOUSE_MOVE);
        record.x = event.motion.x;
        record.y = event.motion.y;
        record.dx = event.motion.xrel;
        record.dy = event.motion.yrel;
        return count;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return IButtonRecords(event.button, records);
    case SDL_MOUSEWHEEL:
        return IWheelRecords(event.wheel, records);
    case SDL_WINDOWEVENT:
        return IWindowRecords(event.window, records);
    case SDL_AUDIODEVICEADDED:
    case SDL_JOYDEVICEADDED:
        return IDeviceRecord(true, records);
    case SDL_AUDIODEVICEREMOVED:
    case SDL_JOYDEVICEREMOVED:
        return IDeviceRecord(false, records);
    case SDL_KEYMAPCHANGED: {
        unsigned count = 0;
        IAddRecord(records, &count, 0, OS_MSG_INPUT_LANG_CHANGE);
        return count;
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTEDITING_EXT:
        // The input-method layer's pre-filter splices the composition and
        // posts its own message with the composition's block.
        return 0;
    default:
        if (event.type >= SDL_USEREVENT)
            return IUserRecord(event.user, records);
        return 0;
    }
}

uint32_t OsInputPostEvent(const SDL_Event& event) {
    const uint32_t handled = OsImeFilterMessage(event);
    OsInputRecord records[OS_INPUT_EVENT_RECORDS];
    const unsigned count = OsInputEventToRecords(event, records);
    for (unsigned i = 0; i < count; ++i)
        IQueueAppend(records[i]);
    return handled;
}

bool OsInputPostRecord(const OsInputRecord& record) {
    IQueueAppend(record);
    return true;
}

void OsInputSetDestroyWindowProc(OsInputDestroyWindowProc proc) {
    s_destroyWindow = proc;
}

void OsInputSetWindowEventProc(OsInputWindowEventProc proc) {
    s_windowEventProc = proc;
}

void OsInputSetGameWindowProc(OsInputGameWindowProc proc) {
    s_gameWindowProc = proc;
}

// ---------------------------------------------------------------------------
// Reading and translating

bool OsInputTranslateMessage(const OsInputRecord& record, OsInputMsg* osMsg) {
    ASSERT(osMsg);
    switch (record.message) {
    case OS_MSG_MOVE:
    case OS_MSG_SIZE:
        osMsg->kind = record.message == OS_MSG_MOVE ? OS_INPUT_WINDOW_MOVE : OS_INPUT_CLIENT_SIZE;
        osMsg->x = record.x;
        osMsg->y = record.y;
        return true;
    case OS_MSG_ACTIVATE:
        osMsg->kind = OS_INPUT_WINDOW_ACTIVATE;
        osMsg->value = record.value ? 1 : 0;
        return true;
    case OS_MSG_ACTIVATE_APP:
        osMsg->kind = OS_INPUT_APP_ACTIVATE;
        osMsg->value = record.value;
        return true;
    case OS_MSG_SET_FOCUS:
        OsImeOnSetFocus();
        return ISetKind(osMsg, OS_INPUT_FOCUS_GAINED);
    case OS_MSG_KILL_FOCUS:
        OsImeOnKillFocus();
        return ISetKind(osMsg, OS_INPUT_FOCUS_LOST);
    case OS_MSG_CLOSE:
        IDestroyWindow(record.window);
        return false;
    case OS_MSG_INPUT_LANG_CHANGE:
    case OS_MSG_IME_READING:
        return OsImeTranslateMessage(record, osMsg);
    case OS_MSG_IME_CHAR:
        return ITranslateUnit(OS_INPUT_IME_CHAR, record.value & 0xFFFF,
                              (record.value & OS_MSG_IME_CHAR_REPEAT) ? OS_INPUT_FLAG_REPEAT : 0, osMsg);
    case OS_MSG_KEY_DOWN:
    case OS_MSG_SYS_KEY_DOWN:
    case OS_MSG_KEY_UP:
        return ITranslateKey(record, osMsg);
    case OS_MSG_CHAR:
        return ITranslateUnit(OS_INPUT_CHAR, record.value, record.flags & OS_INPUT_FLAG_REPEAT, osMsg);
    case OS_MSG_MOUSE_MOVE:
        return ITranslateMouseMove(record, osMsg);
    case OS_MSG_BUTTON_DOWN:
    case OS_MSG_BUTTON_DBLCLK:
    case OS_MSG_BUTTON_UP:
        return ITranslateButton(record, osMsg);
    case OS_MSG_WHEEL:
        osMsg->kind = OS_INPUT_WHEEL;
        osMsg->x = record.x;
        osMsg->y = record.y;
        osMsg->value = record.value;
        return true;
    case OS_MSG_CAPTURE_CHANGED:
        if (!s_buttons)
            return false;
        s_buttons = 0;
        return ISetKind(osMsg, OS_INPUT_CAPTURE_LOST);
    case OS_MSG_DEVICE_CHANGE:
        osMsg->kind = OS_INPUT_DEVICE_CHANGE;
        osMsg->value = record.value ? 1 : 0;
        return true;
    case OS_MSG_MOUSE_LEAVE:
        *osMsg = OsInputMsg{};
        osMsg->kind = OS_INPUT_MOUSE_LEAVE;
        return true;
    case OS_MSG_DEVICE_RESET_REQUEST:
        return ISetKind(osMsg, OS_INPUT_DEVICE_RESET_REQUEST);
    case OS_MSG_DEVICE_RESET_DONE:
        return ISetKind(osMsg, OS_INPUT_DEVICE_RESET_DONE);
    case OS_MSG_TIMER:
        return ISetKind(osMsg, OS_INPUT_TIMER);
    default:
        if (record.message >= OS_MSG_IME_RECORD && record.message <= OS_MSG_IME_LAST)
            return OsImeTranslatePrivate(record, osMsg);
        return false;
    }
}

bool OsInputGetMessage(OsInputMsg* osMsg) {
    ASSERT(osMsg);
    OsInputRecord record;
    while (IQueueRead(&record)) {
        if (OsInputTranslateMessage(record, osMsg))
            return true;
        // A message that made no record leaves its block to nobody else.
        MemFree(record.block);
    }
    return false;
}

void OsInputFlipQueue(uint32_t window) {
    const uint32_t count = s_queue.Count();
    const uint32_t cut = s_read > s_flipCount ? s_read : s_flipCount;
    s_flipCount = count;
    if (!cut)
        return;

    IQueueFreeUnread(cut);
    s_queue.Move(0, cut, count - cut);
    s_queue.Shrink(count - cut);

    // The close request leaves with the records before it; one that stays
    // only moves down.
    bool destroy = false;
    if (s_closePos != NO_CLOSE && s_closePos < cut) {
        s_closePos = NO_CLOSE;
        destroy = true;
    } else if (s_closePos != NO_CLOSE) {
        s_closePos -= cut;
    }
    s_read = IMoveDown(s_read, cut);
    s_flipCount = IMoveDown(s_flipCount, cut);
    if (destroy)
        IDestroyWindow(window);
}

bool OsInputPumpMessages(bool* quit) {
    // Until the window system is up (the graphics driver starts it with the
    // game window) there is nothing to pump; asking SDL anyway only leaves an
    // error in a per-thread buffer that it never frees.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return false;
    SDL_Event event;
    bool eaten = false;
    if (!OsImeGetMessage(&event, &eaten))
        return false;
    *quit = event.type == SDL_QUIT;
    IOsInputChordTrack(event);
    if (!eaten) {
        // A window procedure or driver that changes the floating-point
        // precision while it runs must not change it for the game.
        const uint32_t precision = OsGetFpuPrecision();
        const bool taken =
            (s_windowEventProc && s_windowEventProc(event)) || (s_gameWindowProc && s_gameWindowProc(event));
        if (!taken)
            OsInputPostEvent(event);
        OsSetFpuPrecision(precision);
    }
    // SDL hands a long composition's text to whoever takes the event.
    if (event.type == SDL_TEXTEDITING_EXT)
        SDL_free(event.editExt.text);
    return true;
}

// ---------------------------------------------------------------------------
// Mouse lock

bool OsInputLockMouse() {
    if (s_locked)
        return true;
    uint32_t window = 0;
    int32_t x = 0;
    int32_t y = 0;
    if (!s_mouse->getPosition(&window, &x, &y)) {
        LogPrintA(2, "OsInputLockMouse: the mouse is over no window");
        return false;
    }
    if (!s_mouse->setRelative(true))
        return false;
    s_savedWindow = window;
    s_savedX = x;
    s_savedY = y;
    s_locked = true;
    return true;
}

void OsInputUnlockMouse() {
    if (!s_locked)
        return;
    // Out of relative mode first: inside it the cursor does not move.
    s_mouse->setRelative(false);
    s_mouse->warp(s_savedWindow, s_savedX, s_savedY);
    s_locked = false;
}

// ---------------------------------------------------------------------------
// The edit fields' requests

void OsImeSetCompositionString(const char16_t text[], uint32_t chars) {
    OsImeStoreText(text, chars);
}

void OsImeSetCandidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    OsImeStoreTextRect(left, top, right, bottom);
}

void OsImeSetCandidateCursor(uint32_t caret, uint32_t start, uint32_t end) {
    OsImeStoreSelection(caret, start, end);
}

void OsInputPageDown() {
    OsImePageDown();
}

void OsInputPageUp() {
    OsImePageUp();
}

// ---------------------------------------------------------------------------
// Internal

void IOsInputSetMouseCalls(const IOsInputMouseCalls* calls) {
    s_mouse = calls ? calls : &s_sdlMouse;
}

void IOsInputReset() {
    IQueueFreeUnread(s_queue.Count());
    IQueueEmpty();
    s_buttons = 0;
    s_locked = false;
    s_keyRepeat = false;
    IOsInputChordReset();
}
