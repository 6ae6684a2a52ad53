// Event contexts: the game's main loop.
//
// An event context is the unit of execution of the game. It owns a queue of
// events, the handlers registered per event id, its timers and its clock.
// Contexts own no thread: one idle procedure of the executive, the scheduler,
// steps them on whichever worker holds the idle gate. Each step of a started
// context delivers EVENT_STEP_BEGIN, then every queued event in order, then
// the due timers, then EVENT_STEP_END; all game code runs in those handlers.
// The first step delivers only EVENT_START to the create handler.
//
// The interactive context reads the window's input, stays on the worker that
// first ran it and never lets that worker sleep: a frame-rate cap turns
// waiting into yielding. While a step runs, the context's property context
// is the worker's current one, so every module's slot finds that context's
// records. The last context to end stops the scheduler and signals the
// executive's shutdown.
//
// A run can be recorded: the context appends every event it delivers to a
// record file ("rtve" and the build number, then the records), written when
// it ends. A playback context replays such a file on the build that wrote
// it, one recorded step per step, so the handlers see the run again.
//
// Handlers, timers, the input queries and EventPostQuit work on the calling
// thread's context (fatal "context" without one). EventPost may be called
// from any thread. Times are milliseconds compared by the sign of their
// 32-bit difference.
#pragma once

#include <cstdint>

struct CEventContext;

// ---------------------------------------------------------------------------
// Event ids

enum : uint32_t {
    EVENT_APP_ACTIVATE = 0,          // EventActivateData: the application was (de)activated
    EVENT_STEP_BEGIN = 1,            // EventStepData: first of every live step
    EVENT_STEP_END = 2,              // EventStepData: last of every live step; param: EventStepEndRecord*
    EVENT_CHAR = 3,                  // EventCharData
    EVENT_START = 4,                 // EventStartData + the create record: the first event of a context
    EVENT_SHOW_CURSOR = 5,           // EventShowCursorData
    EVENT_QUIT = 6,                  // no data: the context ends after this step
    EVENT_FRAME_CHECK_MISMATCH = 7,  // EventFrameCheckMismatchData: a replayed frame differs
    EVENT_DEVICE_RESET_REQUEST = 8,  // no data: the graphics driver asks for a device reset
    EVENT_DEVICE_RESET_DONE = 9,     // no data: the graphics driver reset its device
    EVENT_IME_CANDIDATE_UPDATE = 15, // input method: 8 words, then the candidate strings
    EVENT_IME_CANDIDATE_CLOSE = 16,
    EVENT_IME_CANDIDATE_OPEN = 17, // as EVENT_IME_CANDIDATE_UPDATE
    EVENT_IME_CHAR = 18,           // EventCharData
    EVENT_IME_STATE = 19,          // EventImeState
    EVENT_IME_READING = 20,        // input method: 4 words, then the reading cells
    EVENT_IME_READING_CLOSE = 21,
    EVENT_IME_SELECTION = 22,   // three words
    EVENT_IME_COMPOSITION = 23, // input method: 9 words, then the text and the clauses
    EVENT_CREATE_PARAM = 24,
    EVENT_KEY_DOWN = 25,       // EventKeyData
    EVENT_KEY_UP = 26,         // EventKeyData
    EVENT_FOCUS_LOST = 27,     // no data: the window lost the keyboard focus
    EVENT_MOUSE_RELATIVE = 28, // EventMouseData: the movement while the mouse is locked
    EVENT_BUTTON_DOWN = 29,    // EventMouseData
    EVENT_MOUSE_LEAVE = 30,    // no data
    EVENT_MOUSE_MOVE = 31,     // EventMouseData
    EVENT_BUTTON_UP = 32,      // EventMouseData
    EVENT_WHEEL = 33,          // EventMouseData, the delta in button
    EVENT_WINDOW_MOVE = 34,    // EventPointData: the window's position
    EVENT_POSTED = 35,         // EventPostedData + the data: an event of EventPost
    EVENT_FOCUS_GAINED = 36,   // no data
    EVENT_CLIENT_SIZE = 37,    // EventPointData: the client area's width and height
    EVENT_PLAYBACK_END = 38,
    EVENT_TIMER = 39,       // the header of timer calls: no handler may register for it
    EVENTS = 40,            // ids below this can have handlers
    EVENT_SIGNAL = 40,      // recorded only: asynchronous work completed
    EVENT_FRAME_CHECK = 41, // recorded only: the frame check pair of a step
    EVENT_RECORD_IDS = 42,
};

// ---------------------------------------------------------------------------
// Handlers

constexpr uint32_t EVENT_HDR_FLAG_STREAM = 1; // the event is replayed from a record
constexpr uint32_t EVENT_HDR_FLAG_SOURCE = 2; // the event carries the source bit

// What a handler receives with the payload.
struct EventHdr {
    uint32_t flags; // EVENT_HDR_FLAG_*
    uint32_t id;
    uint32_t bytes; // payload size
    uint32_t* stop; // 0 when the dispatch starts; non-zero ends it after this handler
    void* param;    // EVENT_STEP_END: the context's EventStepEndRecord; otherwise null
};

// data is the payload, 4-byte aligned (null or unused when bytes is 0).
using EventHandler = void (*)(const EventHdr& hdr, const void* data);

// Registers handler for id (below EVENTS, not EVENT_TIMER). Higher priorities
// are called first, equal ones in registration order. A handler registered
// during a dispatch of its id is called in that dispatch only when it lands
// behind the handler that is running.
void EventRegister(uint32_t id, EventHandler handler, int32_t priority);
// Removes the first registration of handler for id, whatever its priority;
// nothing when there is none. Safe inside that very handler.
void EventUnregister(uint32_t id, EventHandler handler);

// ---------------------------------------------------------------------------
// Payloads (all fields 32-bit, 4-byte aligned)

struct EventStepData {
    uint32_t elapsedMs; // since the previous step, 0 to 600,000
};

// The record that EVENT_STEP_END's param points to: its handlers may store
// the frame check pair and lower the sleep limit.
struct EventStepEndRecord {
    uint32_t check[2];
    uint32_t sleepLimitMs;
};

// Followed by createBytes bytes of the create record.
struct EventStartData {
    uint32_t fileTimeLow; // the system time at creation, a FILETIME
    uint32_t fileTimeHigh;
    uint32_t ms; // the context's millisecond clock at creation
    uint32_t createBytes;
};

struct EventActivateData {
    uint32_t active;
};

struct EventShowCursorData {
    uint32_t show; // 0 when the mouse was locked, 1 when a locking button was released
};

struct EventFrameCheckMismatchData {
    uint32_t recorded[2];
    uint32_t current[2];
};

constexpr uint32_t EVENT_FLAG_REPEAT = 0x4000;

// Modifier bits: the key codes of Alt, Control and Shift.
enum : uint32_t {
    EVENT_MODIFIER_ALT = 1,
    EVENT_MODIFIER_CONTROL = 2,
    EVENT_MODIFIER_SHIFT = 4,
};

struct EventCharData {
    uint32_t ch;        // a UTF-16 unit in the low 16 bits
    uint32_t repeat;    // 0 or EVENT_FLAG_REPEAT
    uint32_t modifiers; // EVENT_MODIFIER_*
};

struct EventKeyData {
    uint32_t key;       // key code, below KEYS
    uint32_t repeat;    // 0 or EVENT_FLAG_REPEAT
    uint32_t modifiers; // after this key
};

// The button of a mouse move.
constexpr uint32_t EVENT_BUTTON_NONE = 5;

// Positions are normalised to 0..1 with the origin at the bottom left of the
// client area, y growing upwards.
struct EventMouseData {
    uint32_t button;      // the button; EVENT_BUTTON_NONE for moves; the signed delta for the wheel
    uint32_t doubleClick; // 1 for the second press of a double click
    float x;
    float y;
    uint32_t buttons; // bit per button held after this event
    uint32_t modifiers;
};

struct EventPointData {
    int32_t x; // or the width
    int32_t y; // or the height
};

struct EventImeState {
    uint32_t source; // 0 the input method manager, 1 the text services
    uint32_t conversion;
    uint32_t language;
};

// Followed by bytes bytes of the poster's data.
struct EventPostedData {
    uint32_t id;     // the poster's own id
    uint32_t source; // the poster's own value
    uint32_t bytes;
};

// The largest data of one EventPost: its record must fit a 16-bit size.
constexpr uint32_t EVENT_POST_MAX_BYTES = 0xFFFF - sizeof(EventPostedData);

// ---------------------------------------------------------------------------
// Contexts

// Called by the game's start routine on the first thread, which has no
// property context, before ExeRun: creates the interactive context and queues
// EVENT_START with createBytes bytes copied from createParam for
// createHandler. With a record file name the context records what it
// delivers. The first context starts the scheduler.
void EventContextCreateInteractive(EventHandler createHandler, uint32_t createBytes, const void* createParam,
                                   const char16_t recordFilename[]);

// True when an interactive context was given a record file name and the file
// was not written: its path does not fit OS_MAX_PATH characters as a full
// path, the recording passed its limit, or the write failed (each logged).
bool EventRecordLost();

// Called instead of EventContextCreateInteractive to replay a record file
// written by this build: the playback context delivers the recorded events
// step by step (EVENT_START, with its create record, comes from the file)
// and ends with EVENT_QUIT when they have run out. A file that cannot be
// opened, is no record or comes from another build is fatal; a record file
// cut short or corrupt replays its complete records and then ends.
void EventContextCreatePlayback(EventHandler createHandler, const char16_t recordFilename[]);

// Appends every complete record of a record file's body in streamData (no
// header) to the context's replayed records and sets *streamBytes to the
// bytes used; false when a record was refused (the replay has ended) or an
// argument is missing. Wakes the context.
bool EventContextStreamData(CEventContext* context, const void* streamData, uint32_t* streamBytes);

// Reports that asynchronous work identified by bit (non-zero) has completed
// for the context; any thread. A live context records the moment it learns
// of it; a replaying context waits at that moment of its record until the
// same work has completed again.
void EventContextSignal(CEventContext* context, uint32_t bit);

// The calling thread's context (fatal "PropContextGet()" on a thread without
// a property context).
CEventContext* EventContextGetActive();
// Whether the calling thread's context replays a record.
bool EventContextIsPlayback();
// Whether the calling thread runs the interactive context: false on a thread
// without a property context or whose context records or replays a run.
bool EventContextIsInteractive();
// The map id that crash reports show.
void EventContextSetMapId(uint32_t mapId);

// Ends every context, and with the last one the program. From a replaying
// context it does nothing.
void EventQuit();
// Ends the calling thread's context after the events queued before this call.
void EventPostQuit();

// At most framesPerSecond step starts of the interactive context per second;
// 0 removes the cap. The game's init handler sets 60.
void EventSetFrameRateLimit(uint32_t framesPerSecond);

// Queues an EVENT_POSTED {id, source, bytes} with a copy of data for the
// context's next step; any thread. False when the context has ended its
// queue (after a quit) or the data exceed EVENT_POST_MAX_BYTES. A replaying
// context drops posts of source 0 and answers true.
bool EventPost(CEventContext* context, uint32_t source, uint32_t id, const void* data, uint32_t bytes);

// ---------------------------------------------------------------------------
// Timers: one-shot calls at the step end of the calling thread's context,
// against its clock. The handler gets the header of EVENT_TIMER and an
// EventTimerData.

struct EventTimerData {
    uintptr_t param;
    float seconds; // since the timer was created
    float ms;
};

void EventTimerCreate(float seconds, EventHandler handler, uintptr_t param);
// Deletes the first timer of this handler and param; nothing when none.
void EventTimerDelete(EventHandler handler, uintptr_t param);

// ---------------------------------------------------------------------------
// Input as delivered: the answers match the events a handler has seen so far,
// also during a replay.

struct EventClientSize {
    uint32_t width;
    uint32_t height;
};

bool EventIsButtonDown(uint32_t button);
bool EventIsKeyDown(uint32_t key);
// Caps Lock's toggle state.
bool EventIsKeyToggled(uint32_t key);
void EventGetClientSize(EventClientSize* size);

// The input method's state as it arrived; the edit controls set it.
uint32_t EventGetImeLanguage();
uint32_t EventGetImeMode();
void EventSetImeState(const EventImeState* state);

// Locks the mouse while button is held (called from the handler of its
// EVENT_BUTTON_DOWN): mouse moves then arrive as EVENT_MOUSE_RELATIVE until
// the last locking button is released or the capture is lost.
void EventMouseLock(uint32_t button);
