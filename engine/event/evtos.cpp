// Input events: the platform's input records become events of the
// interactive context, once per step.
//
// Two views of the devices are kept. The arrival state follows the records
// as they are converted: it drops duplicates, orders presses and releases
// and holds the mouse lock. s_asyncState follows the events as they are
// delivered: it is what handlers query, so a handler's answer matches the
// events it has seen so far, also during a replay. Everything here runs on
// the interactive context's worker and takes no lock.

#include "engine/event/evtint.h"

#include "base/os/core/err.h"
#include "base/os/ime/osimeblock.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns platform input records into queued events and tracks device state on both sides of the
// queue. IEventInputPump drains the platform, IEventInputConvert updates s_arrival from a record
// and appends events built from that state, and IEventInputDelivered later folds a delivered event
// into s_asyncState. The two states differ by whatever still waits in the queue. A client size has
// to arrive before positions mean anything, since coordinates are divided by it. EventMouseLock
// reaches back from a handler into the arrival state and so changes how later moves are converted.
struct ArrivalState {
    CBitArray keys;
    uint32_t modifiers;
    uint32_t buttons;
    // Last absolute position taken from a record, in normalised units. IMouseMove compares against
    // it to drop a move that changes nothing.
    float lastX;
    float lastY;
    uint32_t width;
    uint32_t height;
    uint32_t imeConversion;
    uint32_t imeLanguage;
    // Subset of buttons that took the mouse lock. Nonzero means move records are read as offsets,
    // and the lock is given back when the last bit goes.
    uint32_t lockingButtons;
};

// Filled from event payloads in IEventInputDelivered. Relative motion has no case there, so x and
// y keep the last absolute position while the mouse is locked.
struct AsyncState {
    CBitArray keys;
    float x;
    float y;
    uint32_t buttonState;
    uint32_t modifiers;
    uint32_t width;
    uint32_t height;
};

ArrivalState s_arrival;
AsyncState s_asyncState;

const IEventInputCalls s_systemCalls = {
    OsInputPumpMessages, OsInputGetMessage, OsInputLockMouse, OsInputUnlockMouse, OsInputIsCapsLockOn,
};
const IEventInputCalls* s_calls = &s_systemCalls;

constexpr uint32_t PRINT_SCREEN = 16;
constexpr uint32_t MODIFIER_KEYS = 3;

// Keys 0, 1 and 2 give the masks 1, 2 and 4. A higher key gives 0, so callers can set or clear the
// result without testing the key first.
uint32_t IModifierBit(uint32_t key) {
    return key < MODIFIER_KEYS ? 1u << key : 0;
}

// A client pixel in 0..1, the origin at the bottom left, y growing upwards.
void INormalise(int32_t x, int32_t y, float* normX, float* normY) {
    // The size is 0 until a client size record arrives, and both results are then 0 instead of a
    // division by zero. With a height of 600, row 599 gives 1 - 600/600 = 0 and row 0 gives 1 -
    // 1/600, just under 1. The 64-bit sum keeps y + 1 from overflowing at the largest int32_t.
    const uint32_t width = s_arrival.width;
    const uint32_t height = s_arrival.height;
    *normX = width ? (float)x / (float)width : 0.0f;
    *normY = height ? 1.0f - (float)((int64_t)y + 1) / (float)height : 0.0f;
}

void IAppendWords(CEventQueue* queue, uint32_t id, uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t words[] = {a, b, c};
    queue->Append(id, sizeof(words), words);
}

// The modifiers come from the arrival state at this moment, but the button mask is the caller's,
// because ICaptureLost reports 0 while s_arrival.buttons still holds the old bits.
void IAppendMouse(CEventQueue* queue, uint32_t id, uint32_t button, uint32_t doubleClick, float x, float y,
                  uint32_t buttons) {
    const EventMouseData data = {button, doubleClick, x, y, buttons, s_arrival.modifiers};
    queue->Append(id, sizeof(data), &data);
}

void IAppendShowCursor(CEventQueue* queue, uint32_t show) {
    const EventShowCursorData data = {show};
    queue->Append(EVENT_SHOW_CURSOR, sizeof(data), &data);
}

void IUnlockMouse() {
    s_calls->unlockMouse();
}

// An input method's block: headerWords words, then trailing data whose size
// the block states. The block is ours to free. Its stated size is checked
// against the block itself and against a record's 16-bit size.
void IAppendBlock(CEventQueue* queue, uint32_t id, const OsInputMsg& msg, uint32_t headerWords,
                  bool composition) {
    uint8_t* const block = static_cast<uint8_t*>(msg.block);
    if (!block)
        return;
    uint32_t words[8] = {};
    ASSERT(headerWords && headerWords <= arrsize(words));
    // The reader is bounded by the allocation's own size, so a stated size that runs past the
    // block makes the read fail instead of leaving the block.
    CByteReader reader(block, MemSize(block));
    const CByteReader header = reader.ReadSub((uint64_t)headerWords * 4);
    CByteReader fields = header;
    for (uint32_t i = 0; i < headerWords; ++i)
        words[i] = fields.ReadLe32();
    // A composition states two sizes, text and clauses, and the sum is made in 64 bits so that two
    // large words cannot wrap to a small one. Other blocks state one size in their last header
    // word: a 4-word header ending in 20 gives a payload of 16 + 20 = 36 bytes.
    const uint64_t trailing =
        composition ? (uint64_t)words[OSIME_COMP_TEXT_BYTES / 4] + words[OSIME_COMP_CLAUSE_BYTES / 4]
                    : words[headerWords - 1];
    const uint64_t payload = header.Size() + (composition ? sizeof(uint32_t) : 0) + trailing;
    const uint8_t* const data = reader.ReadSpan(trailing);
    if (reader.Failed() || payload > EVENT_RECORD_MAX_BYTES) {
        LogPrintA(2, "Input method block of event %u dropped: its sizes do not fit", id);
        MemFree(block);
        return;
    }
    // A composition event gets a ninth word, the combined trailing size. IPayloadConsistent
    // expects it at index 8 when the record is read back for a replay.
    if (composition) {
        uint32_t head[9];
        memcpy(head, words, sizeof(words));
        head[8] = (uint32_t)trailing;
        queue->Append(id, sizeof(head), head, (uint32_t)trailing, data);
    } else {
        queue->Append(id, (uint32_t)header.Size(), header.Data(), (uint32_t)trailing, data);
    }
    // Append has copied the bytes into a queue node, or refused them because the queue is closed.
    // The block is finished with in both cases.
    MemFree(block);
}

// A repeated press sets the same bit again and is still appended, so key repeat reaches the
// handlers.
void IKeyDown(CEventQueue* queue, uint32_t key, uint32_t flag) {
    s_arrival.keys.SetBit(key);
    s_arrival.modifiers |= IModifierBit(key);
    IAppendWords(queue, EVENT_KEY_DOWN, key, flag, s_arrival.modifiers);
}

void IKeyUp(CEventQueue* queue, uint32_t key, uint32_t flag) {
    if (!s_arrival.keys.BitTest(key)) {
        // The system reports only the release of Print Screen.
        if (key != PRINT_SCREEN)
            return;
        IKeyDown(queue, key, 0);
    }
    // State changes before the append, so the release of a modifier key already reports a mask
    // without that key.
    s_arrival.keys.SetBits(key, 1, 0);
    s_arrival.modifiers &= ~IModifierBit(key);
    IAppendWords(queue, EVENT_KEY_UP, key, flag, s_arrival.modifiers);
}

// The shift relies on IEventInputConvert having checked msg.value against BUTTONS. A second press
// without a release between them is dropped here.
void IButtonDown(CEventQueue* queue, const OsInputMsg& msg) {
    const uint32_t bit = 1u << msg.value;
    if (s_arrival.buttons & bit)
        return;
    // Under the lock there is no absolute position to remember. Infinity equals no normalised
    // coordinate, so the first absolute move after the lock passes the duplicate test in
    // IMouseMove.
    if (!s_arrival.lockingButtons)
        INormalise(msg.x, msg.y, &s_arrival.lastX, &s_arrival.lastY);
    else
        s_arrival.lastX = std::numeric_limits<float>::infinity();
    s_arrival.buttons |= bit;
    IAppendMouse(queue, EVENT_BUTTON_DOWN, msg.value, msg.flag, s_arrival.lastX, s_arrival.lastY,
                 s_arrival.buttons);
}

void IMouseMove(CEventQueue* queue, const OsInputMsg& msg) {
    // Under the lock msg.x and msg.y are offsets, scaled by the client size with y turned to grow
    // upwards. In an 800 by 600 client, 8 right and 6 down become 0.01 and -0.01. The last
    // absolute position is left alone.
    if (s_arrival.lockingButtons) {
        const float x = s_arrival.width ? (float)msg.x / (float)s_arrival.width : 0.0f;
        const float y = s_arrival.height ? -(float)msg.y / (float)s_arrival.height : 0.0f;
        IAppendMouse(queue, EVENT_MOUSE_RELATIVE, EVENT_BUTTON_NONE, 0, x, y, s_arrival.buttons);
        return;
    }
    float x, y;
    INormalise(msg.x, msg.y, &x, &y);
    if (x == s_arrival.lastX && y == s_arrival.lastY)
        return;
    s_arrival.lastX = x;
    s_arrival.lastY = y;
    IAppendMouse(queue, EVENT_MOUSE_MOVE, EVENT_BUTTON_NONE, 0, x, y, s_arrival.buttons);
}

void IButtonUp(CEventQueue* queue, const OsInputMsg& msg) {
    const uint32_t bit = 1u << msg.value;
    if (!(s_arrival.buttons & bit))
        return;
    // The button that holds the lock is released at the remembered position, because this record's
    // coordinates are not used. The platform lock ends when no other locking button remains.
    if (s_arrival.lockingButtons & bit) {
        s_arrival.lockingButtons &= ~bit;
        if (!s_arrival.lockingButtons)
            IUnlockMouse();
        IAppendShowCursor(queue, 1);
    } else
        INormalise(msg.x, msg.y, &s_arrival.lastX, &s_arrival.lastY);
    // Cleared before the append, so the mask shows what is still held: with buttons 0 and 1 down
    // the mask is 3, and releasing button 0 reports 2.
    s_arrival.buttons &= ~bit;
    IAppendMouse(queue, EVENT_BUTTON_UP, msg.value, 0, s_arrival.lastX, s_arrival.lastY, s_arrival.buttons);
}

void ICaptureLost(CEventQueue* queue) {
    if (s_arrival.lockingButtons) {
        IUnlockMouse();
        s_arrival.lockingButtons = 0;
        IAppendShowCursor(queue, 1);
    }
    // Releases are made up for the held buttons, each with an empty mask. A real release record
    // that follows finds its bit clear and is dropped by IButtonUp.
    for (uint32_t button = 0; button < BUTTONS; ++button) {
        if (s_arrival.buttons & (1u << button))
            IAppendMouse(queue, EVENT_BUTTON_UP, button, 0, s_arrival.lastX, s_arrival.lastY, 0);
    }
    s_arrival.buttons = 0;
}

void IWheel(CEventQueue* queue, const OsInputMsg& msg) {
    if (s_arrival.lockingButtons)
        return;
    // Remembering the position here means that a move record to the same pixel right after the
    // wheel adds no event.
    INormalise(msg.x, msg.y, &s_arrival.lastX, &s_arrival.lastY);
    IAppendMouse(queue, EVENT_WHEEL, msg.value, 0, s_arrival.lastX, s_arrival.lastY, s_arrival.buttons);
}

// A deactivated window gets no releases: every key still down is released now.
void IDeactivate(CEventQueue* queue) {
    // These releases carry no modifiers, even while later keys in the loop are still waiting for
    // theirs, so the delivered modifier state drops to 0 with the first one.
    for (uint32_t key = 0; key < KEYS; ++key) {
        if (s_arrival.keys.BitTest(key))
            IAppendWords(queue, EVENT_KEY_UP, key, 0, 0);
    }
    s_arrival.keys.Clear();
    s_arrival.modifiers = 0;
}

} // namespace

// Null restores the platform's own calls. The table is kept by pointer, so it must outlive its use
// here.
void IEventSetInputCalls(const IEventInputCalls* calls) {
    s_calls = calls ? calls : &s_systemCalls;
}

// Clears both views together, so neither keeps a key or button that the other has forgotten. The
// call table stays as it was set.
void IEventInputReset() {
    s_arrival.keys.Clear();
    s_asyncState.keys.Clear();
    s_arrival.modifiers = s_arrival.buttons = s_arrival.width = s_arrival.height = 0;
    s_arrival.imeConversion = s_arrival.imeLanguage = s_arrival.lockingButtons = 0;
    s_arrival.lastX = s_arrival.lastY = 0.0f;
    s_asyncState.x = s_asyncState.y = 0.0f;
    s_asyncState.buttonState = s_asyncState.modifiers = s_asyncState.width = s_asyncState.height = 0;
}

void IEventInputPump(CEventQueue* queue) {
    bool quit = false;
    while (!quit && s_calls->pumpMessages(&quit)) {
    }
    OsInputMsg msg = {};
    while (s_calls->getMessage(&msg))
        IEventInputConvert(queue, msg);
    // Appending EVENT_QUIT closes the queue and later appends are refused. Records already fetched
    // from the platform are therefore converted first.
    if (quit)
        queue->Append(EVENT_QUIT, 0, nullptr);
}

void IEventInputConvert(CEventQueue* queue, const OsInputMsg& msg) {
    const uint32_t kind = msg.kind;
    // Keys and buttons beyond the platform's ranges name nothing.
    const bool keyValid = msg.value < KEYS;
    // msg.value has a different meaning for each kind, so the range checks are applied in the key
    // and button cases and not up front.
    const bool buttonValid = msg.value < BUTTONS;
    switch (kind) {
    case OS_INPUT_CHAR:
        IAppendWords(queue, EVENT_CHAR, msg.value, msg.flag, s_arrival.modifiers);
        break;
    case OS_INPUT_DEVICE_CHANGE:
    case OS_INPUT_TIMER:
        break;
    case OS_INPUT_DEVICE_RESET_REQUEST:
        queue->Append(EVENT_DEVICE_RESET_REQUEST, 0, nullptr);
        break;
    case OS_INPUT_DEVICE_RESET_DONE:
        queue->Append(EVENT_DEVICE_RESET_DONE, 0, nullptr);
        break;
    case OS_INPUT_IME_CANDIDATE_UPDATE:
        IAppendBlock(queue, EVENT_IME_CANDIDATE_UPDATE, msg, 8, false);
        break;
    case OS_INPUT_IME_CANDIDATE_OPEN:
        IAppendBlock(queue, EVENT_IME_CANDIDATE_OPEN, msg, 8, false);
        break;
    case OS_INPUT_IME_CANDIDATE_CLOSE:
        queue->Append(EVENT_IME_CANDIDATE_CLOSE, 0, nullptr);
        break;
    case OS_INPUT_IME_CHAR:
        IAppendWords(queue, EVENT_IME_CHAR, msg.value, msg.flag, s_arrival.modifiers);
        break;
    case OS_INPUT_IME_STATE:
        s_arrival.imeConversion = msg.value;
        s_arrival.imeLanguage = msg.flag;
        IAppendWords(queue, EVENT_IME_STATE, (uint32_t)msg.x, msg.value, msg.flag);
        break;
    case OS_INPUT_IME_READING:
        IAppendBlock(queue, EVENT_IME_READING, msg, 4, false);
        break;
    case OS_INPUT_IME_READING_CLOSE:
        queue->Append(EVENT_IME_READING_CLOSE, 0, nullptr);
        break;
    case OS_INPUT_IME_SELECTION:
        IAppendWords(queue, EVENT_IME_SELECTION, (uint32_t)msg.x, msg.value, msg.flag);
        break;
    case OS_INPUT_IME_COMPOSITION:
        IAppendBlock(queue, EVENT_IME_COMPOSITION, msg, OSIME_COMP_HEADER_BYTES / 4, true);
        break;
    case OS_INPUT_KEY_DOWN:
        if (keyValid)
            IKeyDown(queue, msg.value, msg.flag);
        break;
    case OS_INPUT_KEY_UP:
        if (keyValid)
            IKeyUp(queue, msg.value, msg.flag);
        break;
    case OS_INPUT_FOCUS_LOST:
        queue->Append(EVENT_FOCUS_LOST, 0, nullptr);
        break;
    case OS_INPUT_BUTTON_DOWN:
        if (buttonValid)
            IButtonDown(queue, msg);
        break;
    case OS_INPUT_MOUSE_LEAVE:
        queue->Append(EVENT_MOUSE_LEAVE, 0, nullptr);
        break;
    case OS_INPUT_MOUSE_MOVE:
        IMouseMove(queue, msg);
        break;
    case OS_INPUT_BUTTON_UP:
        if (buttonValid)
            IButtonUp(queue, msg);
        break;
    case OS_INPUT_CAPTURE_LOST:
        ICaptureLost(queue);
        break;
    case OS_INPUT_WHEEL:
        IWheel(queue, msg);
        break;
    case OS_INPUT_WINDOW_MOVE: {
        const EventPointData data = {msg.x, msg.y};
        queue->Append(EVENT_WINDOW_MOVE, sizeof(data), &data);
        break;
    }
    case OS_INPUT_APP_ACTIVATE: {
        const EventActivateData data = {msg.value != 0};
        queue->Append(EVENT_APP_ACTIVATE, sizeof(data), &data);
        break;
    }
    case OS_INPUT_WINDOW_ACTIVATE:
        if (!msg.value)
            IDeactivate(queue);
        break;
    case OS_INPUT_FOCUS_GAINED:
        queue->Append(EVENT_FOCUS_GAINED, 0, nullptr);
        break;
    case OS_INPUT_CLIENT_SIZE: {
        // Stored before the event is delivered, so positions in the records behind this one are
        // already scaled by the new size.
        s_arrival.width = (uint32_t)msg.x;
        s_arrival.height = (uint32_t)msg.y;
        const EventPointData data = {msg.x, msg.y};
        queue->Append(EVENT_CLIENT_SIZE, sizeof(data), &data);
        break;
    }
    default:
        ASSERT_SWITCH_DEFAULT(kind);
    }
}

void IEventInputDelivered(uint32_t id, uint32_t bytes, const void* data) {
    switch (id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        const EventKeyData key = IEventPayload<EventKeyData>(bytes, data);
        // A replayed payload comes from a file where its size was checked but not its values, so
        // the key is tested before it indexes the bit array.
        if (key.key < KEYS) {
            if (id == EVENT_KEY_DOWN)
                s_asyncState.keys.SetBit(key.key);
            else
                s_asyncState.keys.SetBits(key.key, 1, 0);
        }
        // Mouse payloads carry modifiers too, but the delivered modifier state follows key events
        // alone.
        s_asyncState.modifiers = key.modifiers;
        break;
    }
    case EVENT_BUTTON_DOWN:
    case EVENT_MOUSE_MOVE:
    case EVENT_BUTTON_UP:
    case EVENT_WHEEL: {
        const EventMouseData mouse = IEventPayload<EventMouseData>(bytes, data);
        s_asyncState.x = mouse.x;
        s_asyncState.y = mouse.y;
        s_asyncState.buttonState = mouse.buttons;
        break;
    }
    case EVENT_CLIENT_SIZE: {
        const EventPointData size = IEventPayload<EventPointData>(bytes, data);
        s_asyncState.width = (uint32_t)size.x;
        s_asyncState.height = (uint32_t)size.y;
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Queries

bool EventIsButtonDown(uint32_t button) {
    ASSERT(button < BUTTONS);
    return (s_asyncState.buttonState & (1u << button)) != 0;
}

bool EventIsKeyDown(uint32_t key) {
    ASSERT(key < KEYS);
    return s_asyncState.keys.BitTest(key);
}

bool EventIsKeyToggled(uint32_t key) {
    ASSERT(key < KEYS);
    return s_calls->isCapsLockOn(key);
}

void EventGetClientSize(EventClientSize* size) {
    ASSERT(size);
    size->width = s_asyncState.width;
    size->height = s_asyncState.height;
}

uint32_t EventGetImeLanguage() {
    return s_arrival.imeLanguage;
}

uint32_t EventGetImeMode() {
    return s_arrival.imeConversion;
}

// Overwrites the stored values without appending an event. The next OS_INPUT_IME_STATE record
// replaces both.
void EventSetImeState(const EventImeState* state) {
    ASSERT(state);
    s_arrival.imeConversion = state->conversion;
    s_arrival.imeLanguage = state->language;
}

void EventMouseLock(uint32_t button) {
    CEventContext* const context = IEventGetContext();
    // A replay takes its cursor and relative motion events from the record, so the real mouse is
    // left alone.
    if (context->m_flags & EVENT_CONTEXT_PLAYBACK)
        return;
    ASSERT(s_asyncState.buttonState);
    ASSERT(button < BUTTONS);
    const uint32_t bit = 1u << button;
    // The handler sees the press when it is delivered, and the button may have been released in
    // the meantime. Locking then would leave a lock that no release record ends, so the arrival
    // state decides, and lockMouse is not called unless the button is still down.
    if (!(s_arrival.buttons & bit) || !s_calls->lockMouse())
        return;
    s_arrival.lockingButtons |= bit;
    IAppendShowCursor(&context->m_queue, 0);
}
