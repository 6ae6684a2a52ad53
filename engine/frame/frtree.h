// Frames: the tree and its messages.
//
// A frame is a rectangle in one tree under a single root, named by a small
// integer id and driven by numbered messages that pass down a chain of class
// procedures. Callers hold frames only by FrameId; every operation asserts
// that the id is live (0 names the root only where an operation says so).
//
// Frame space is y-up with its origin at the bottom-left corner of the
// screen; rectangles are {x0, y0, x1, y1} with y0 the bottom edge.
//
// Everything here runs on the interactive event context's thread and takes
// no lock. Dispatch is re-entrant: any message may create, destroy, send,
// notify, broadcast and subscribe at any depth.
#pragma once

#include "engine/event/evtapi.h"

#include <cstddef>
#include <cstdint>

using FrameId = uint32_t;

// ---------------------------------------------------------------------------
// Geometry.

struct FramePoint {
    float x;
    float y;
};

struct FrameSize {
    float width;
    float height;
};

struct FrameRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

// The frame's margins inside its outer rectangle, as message 19 answers them.
struct FrameMargins {
    float left;
    float bottom;
    float right;
    float top;
};

// A rectangle whose edges do not cross.
inline bool MathRectIsValid(const FrameRect& rect) {
    return rect.x0 <= rect.x1 && rect.y0 <= rect.y1;
}

// ---------------------------------------------------------------------------
// Messages.

// Built by the dispatcher for each call of a class procedure.
struct FrameMsgHdr {
    FrameId frameId; // the receiving frame; 0 for messages 4, 5 and 6
    uint32_t msgId;
    uintptr_t param;     // address of the receiving class's instance slot (void*)
    uint32_t styles;     // the frame's style word at the time of the call
    uint32_t classData;  // the class's flags word
    uint32_t classIndex; // the class's index in the chain
};

// msg points at the message's block or carries a small value; reply points
// at a cell the procedure may write, or is null.
using FrameProc = int (*)(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The instance slot of the receiving class: allocated on FRAME_MSG_CREATE,
// freed on FRAME_MSG_DESTROY.
inline void*& FrameMsgInstance(const FrameMsgHdr& hdr) {
    return *reinterpret_cast<void**>(hdr.param);
}

// A value carried in the message pointer itself.
inline const void* FrameMsgValue(uintptr_t value) {
    return reinterpret_cast<const void*>(value);
}
inline uintptr_t FrameMsgGetValue(const void* msg) {
    return reinterpret_cast<uintptr_t>(msg);
}

// Message descriptors tie a message id to what it carries, once, for the
// class kit (frclass.h) and the senders of typed messages.
//
// A value carried in the message pointer itself, as FrameMsgValue makes it.
template <class V>
struct TFrameValue {
    using Type = V;
};
// Data the message pointer points at that may be absent (a string, an
// optional record).
template <class V>
struct TFramePtr {
    using Type = V;
};
// Message Id with its block (void: none; TFrameValue<V> or TFramePtr<V>; else
// the record the message points at, never null) and its reply cell (void: none).
template <uint32_t Id, class Block = void, class Reply = void>
struct TFrameMsgDesc {
    static constexpr uint32_t id = Id;
    using BlockType = Block;
    using ReplyType = Reply;
};

constexpr uint32_t CLASS_FLAG_DISPATCHABLE = 0x80000000;

enum FRAME_MSG : uint32_t {
    FRAME_MSG_CONTENT = 1,
    FRAME_MSG_ACTIVATE = 2,
    FRAME_MSG_CHAR = 3,
    FRAME_MSG_GET_BASE_CLASS = 4,
    FRAME_MSG_CLASS_INIT = 5,
    FRAME_MSG_CLASS_EXIT = 6,
    FRAME_MSG_CLOSE_QUERY = 7,
    FRAME_MSG_BUILD_CONTENT = 8,
    FRAME_MSG_CREATE = 9,
    FRAME_MSG_CREATED = 10,
    FRAME_MSG_DESTROY = 11,
    FRAME_MSG_ENABLE = 12,
    FRAME_MSG_DEVICE_MODE = 13, // broadcast: the graphics device took a new display mode
    FRAME_MSG_MARGINS = 19,
    FRAME_MSG_HITTEST = 20,
    FRAME_MSG_HITTEST_NONCLIENT = 21,
    FRAME_MSG_IME_CANDIDATE_UPDATE = 22,
    FRAME_MSG_IME_CANDIDATE_CLOSE = 23,
    FRAME_MSG_IME_CANDIDATE_OPEN = 24,
    FRAME_MSG_IME_STATE = 25,
    FRAME_MSG_IME_READING_CLOSE = 26,
    FRAME_MSG_IME_READING = 27,
    FRAME_MSG_IME_SELECTION = 28,
    FRAME_MSG_IME_COMPOSITION = 29,
    FRAME_MSG_KEY_DOWN = 30,
    FRAME_MSG_FOCUS = 31,
    FRAME_MSG_KEY_UP = 32,
    FRAME_MSG_OPACITY = 33,
    FRAME_MSG_MOUSE_DOWN = 34,
    FRAME_MSG_MOUSE_OVER = 35,
    FRAME_MSG_DRAG_END = 36,
    FRAME_MSG_DRAG_MOVE = 37,
    FRAME_MSG_DROP = 38,
    FRAME_MSG_DRAG_OVER = 39,
    FRAME_MSG_DRAG_QUERY = 40,
    FRAME_MSG_NONCLIENT_STATE = 41,
    FRAME_MSG_MOUSE_MOVE = 42,
    FRAME_MSG_MOUSE_MOVE_RELATIVE = 43,
    FRAME_MSG_MOUSE_UP = 44,
    FRAME_MSG_MOUSE_WHEEL = 45,
    FRAME_MSG_NOTIFY = 46,
    FRAME_MSG_NOTIFY_SELF = 47,
    FRAME_MSG_RECT_CHANGED = 48,
    FRAME_MSG_CACHE_INVALID = 49,
    FRAME_MSG_SHOW = 50,
    FRAME_MSG_LAYOUT = 51,
    FRAME_MSG_MEASURE = 52,
    FRAME_MSG_TEXT_STYLE = 53,
    FRAME_MSG_TEXT = 54,
    FRAME_MSG_TIMER = 55,
    FRAME_MSG_MOVE_BEGIN = 56,
    FRAME_MSG_MOVE_END = 57,
    FRAME_MSG_SIZE_BEGIN = 58,
    FRAME_MSG_SIZE_END = 59,
    FRAME_MSG_UPDATE = 60,
    FRAME_MSG_STEP_BEGIN = 61,
    FRAME_MSG_IME_LANGUAGE = 62,
    FRAME_MSG_KEY_MAP_CHANGED = 63,
    FRAME_MSG_FONT_SET_CHANGED = 64,
    FRAME_MSG_MOUSE_OVER_CHANGED = 65,
    FRAME_MSG_ASYNC_RESULT = 66,
    FRAME_MSG_RENDER = 67,
    FRAME_MSG_RENDER_DONE = 68,
    FRAME_MSG_SCREEN_SIZE = 69,
    // Ids from here up belong to the users of frames.
    FRAME_MSG_EX = 70,
};

enum FRAME_NOTIFY : uint32_t {
    FRAME_NOTIFY_CLOSE = 1,
    FRAME_NOTIFY_CREATED = 2,
    FRAME_NOTIFY_DESTROYING = 3,
    FRAME_NOTIFY_SIZE = 4,
    FRAME_NOTIFY_CLICK = 5,
    // Ids from here up belong to controls and screens.
    FRAME_NOTIFY_EX = 6,
};

// FRAME_MSG_GET_BASE_CLASS, to each procedure while a chain is built. The
// class names its base through the three out cells and may change the new
// frame's styles.
struct FrameMsgGetBaseClass {
    FrameId parentId; // 0 for none
    uint32_t* styles;
    uintptr_t data;      // the data this class is created with
    FrameProc* baseProc; // null: no base
    uint32_t* baseFlags; // the base class's class data; never CLASS_FLAG_DISPATCHABLE
    uintptr_t* baseData; // the data the base class is created with
};

// FRAME_MSG_CREATE: the data of the class being created.
struct FrameMsgCreate {
    uintptr_t data;
};

// FRAME_MSG_NOTIFY_SELF and FRAME_MSG_NOTIFY.
struct FrameMsgNotify {
    FrameId childId;
    uint32_t childCode;
    uint32_t notifyId;
    uintptr_t param;
    uintptr_t data;
};

// ---------------------------------------------------------------------------
// State, styles and anchors.

enum FRAME_STATE : uint32_t {
    FRAME_STATE_CHILD_OFFSET = 0x1,
    FRAME_STATE_CLIPPED = 0x2,
    FRAME_STATE_CREATED = 0x4,
    FRAME_STATE_DESTROYING = 0x8,
    FRAME_STATE_DISABLED = 0x10,
    FRAME_STATE_FOCUS = 0x20,
    FRAME_STATE_MOUSE_OVER = 0x40,
    FRAME_STATE_DRAG_OVER = 0x80,
    FRAME_STATE_HIDDEN = 0x200,
    FRAME_STATE_OWN_OPACITY = 0x400,
    FRAME_STATE_PLACED = 0x800,
    FRAME_STATE_NO_DRAW_MSG = 0x1000,
    FRAME_STATE_LAYOUT_DIRTY = 0x2000,
    FRAME_STATE_INTERFACE = 0x4000,
    FRAME_STATE_MOVING = 0x8000,
    FRAME_STATE_SIZING = 0x10000,
    FRAME_STATE_TRANSPARENT = 0x20000,
};

// A frame is invisible when it or an ancestor has one of these.
constexpr uint32_t FRAME_STATE_INVISIBLE_MASK =
    FRAME_STATE_TRANSPARENT | FRAME_STATE_HIDDEN | FRAME_STATE_CLIPPED;

enum FRAME_STYLE : uint32_t {
    FRAME_STYLE_HIDDEN = 0x1,
    FRAME_STYLE_DISABLED = 0x2,
    FRAME_STYLE_EPHEMERAL = 0x8, // a popup that a press elsewhere or Esc closes
    FRAME_STYLE_MODAL = 0x10,    // holds the keys and the mouse while it lives
    FRAME_STYLE_POPUP = 0x20,
    FRAME_STYLE_MOUSE_NORMALIZED = 0x40,
    FRAME_STYLE_FILL_PARENT = 0x80,
    FRAME_STYLE_PARENT_RELAYOUT = 0x100,
    FRAME_STYLE_PARENT_RESIZE = 0x200,
    FRAME_STYLE_OVERLAY = 0x400,
};

// Child codes the frame system gives the root's own children.
constexpr uint32_t FRAME_CHILD_CODE_TIP = 0xFFFFFFFF;
constexpr uint32_t FRAME_CHILD_CODE_DRAG = 0xFFFFFFFE;

// FrameGetRelative.
enum FRAME_RELATION : uint32_t {
    FRAME_RELATION_FIRST_DEPTH = 0,
    FRAME_RELATION_FIRST_CHILD = 1,
    FRAME_RELATION_NEXT_DEPTH = 2,
    FRAME_RELATION_LAST_CHILD = 3,
    FRAME_RELATION_PREV_DEPTH = 4,
    FRAME_RELATION_NEXT_CHILD = 5,
    FRAME_RELATION_PREV_CHILD = 6,
    FRAME_RELATION_LAST_DEPTH = 7,
};

// FrameSetOrder.
enum FRAME_ORDER : uint32_t {
    FRAME_ORDER_AFTER = 0,  // after the sibling, or first without one
    FRAME_ORDER_BEFORE = 1, // before the sibling, or last without one
};

// ---------------------------------------------------------------------------
// Lifetime and the tree.

struct FrameRecord;

// A new frame under parentId (0: the root) with the class chain that starts
// at frameProc. controlName, when given, names the frame for form binding.
FrameId FrameCreate(FrameId parentId, uint32_t styles, uint32_t childCode, FrameProc frameProc,
                    uintptr_t createParam, const char16_t controlName[]);
// Destroys the frame and its subtree; an id that is not live is ignored.
void FrameDestroy(FrameId frameId);
void FrameDestroyChildren(FrameId frameId);
// Destroys the frame unless message 7 or notification 1 refuses.
void FrameClose(FrameId frameId);

void FrameValidate(FrameId frameId);
FrameRecord* FrameLookup(FrameId frameId);
bool FrameExists(FrameId frameId);

FrameId FrameGetParent(FrameId frameId);
uint32_t FrameGetChildCode(FrameId frameId);
// The first-entered child of parentId (0: the root) with that code, else 0.
FrameId FrameGetChild(FrameId parentId, uint32_t childCode);
// A child or sibling by FRAME_RELATION; fromId names the sibling to start
// from (0: from the end of the order that the relation walks away from).
FrameId FrameGetRelative(FrameId frameId, uint32_t relation, FrameId fromId);
bool FrameIsAncestor(FrameId ancestorId, FrameId frameId);

void FrameSetOrder(FrameId frameId, uint32_t where, FrameId siblingId);
void FrameSetLayer(FrameId frameId, int layer);
int FrameActivatePopup(FrameId frameId);

uintptr_t FrameGetUserData(FrameId frameId);
void FrameSetUserData(FrameId frameId, uintptr_t value);
uint32_t FrameTestStyles(FrameId frameId, uint32_t styleMask);

// ---------------------------------------------------------------------------
// State.

int FrameShow(FrameId frameId, bool show);
int FrameEnable(FrameId frameId, bool enable);
bool FrameIsShown(FrameId frameId);
bool FrameIsEnabled(FrameId frameId);
bool FrameHasFocus(FrameId frameId);
bool FrameIsMouseOver(FrameId frameId);
uint32_t FrameIsDestroying(FrameId frameId);
bool FrameIsVisible(FrameId frameId);
bool FrameIsEnabledInTree(FrameId frameId);
void FrameSetHideWithInterface(FrameId frameId, bool flag);
void FrameEnableDrawMessage(FrameId frameId, bool enable);
void FrameSetOwnOpacity(FrameId frameId, bool flag);

// Hiding the interface (a negative show count) leaves out of the drawing
// every frame that is hidden with the interface.
void FrameShowInterface(bool show);
bool FrameIsInterfaceShown();

// ---------------------------------------------------------------------------
// Messages and classes.
//
// A destroyed frame goes at once for everyone who asks by id: its id stops
// resolving. While class procedures run, what they send to it or notify
// from it is dropped (0), its timers, layout and content requests are
// ignored and its state reads as hidden, disabled and unfocused; outside
// them a gone id is fatal as any stale id. Its record, its class entries and
// the instances its classes retire live on until the outermost class
// procedure returns, so a handler that destroyed its own frame, its parent
// or a sibling may finish what it was doing.

int FrameSendMessage(FrameId frameId, uint32_t msgId, const void* msg, void* reply);
int FrameSendTextMessage(FrameId frameId, uint32_t msgId, const char16_t text[], uint32_t maxChars,
                         const FrameRect& rect, uint32_t word0, uint32_t word1, uint32_t word2,
                         uintptr_t data, void* outModels);
int FrameDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The frame system's own class: answers FRAME_MSG_CONTENT and passes the rest on.
int FrameBaseProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int FrameNotifyParent(FrameId childId, uint32_t notifyId, uintptr_t param, uintptr_t data);
void FrameSubscribe(FrameId frameId, uint32_t msgId);
void FrameUnsubscribe(FrameId frameId, uint32_t msgId);
void FrameBroadcast(uint32_t msgId, const void* msg, void* reply);

uint32_t FrameAddClass(FrameId frameId, FrameProc frameProc, uint32_t classData);
int FrameInsertClass(FrameId frameId, uint32_t index, FrameProc frameProc, uint32_t classData);
void FramePopClass(FrameId frameId, uint32_t index);
void FrameSetClassFlags(FrameId frameId, FrameProc subclassFrameProc, uint32_t set, uint32_t clear);
bool FrameHasClass(FrameId frameId, FrameProc frameProc);
int FrameRequestContent(FrameId frameId, uint32_t kind, uint32_t value, const FrameRect& rect, uint32_t layer,
                        void** outModel);
// Frees a class's instance with free once no class procedure runs any more
// (at once when none does).
void FrameRetireInstance(void* instance, void (*free)(void* instance));

// FRAME_MSG_ASYNC_RESULT: a result that another module posted to the
// interactive context (EVENT_POSTED).
struct FrameMsgAsyncResult {
    uint32_t id;
    uint32_t source;
    uint32_t bytes;
    const void* data; // bytes bytes, valid during the broadcast only
};

// ---------------------------------------------------------------------------
// Frame timers: one-shot FRAME_MSG_TIMER messages after a delay counted in
// the steps' measured time. They belong to the frame and die with it.

struct FrameMsgTimer {
    uint32_t code;
    float seconds; // the time accumulated by the timer, at least its interval
};

// Adds a timer (another of the same code is left as it is); seconds must be
// finite and not negative.
void FrameSetTimer(FrameId frameId, uint32_t timerCode, float seconds);
// Removes every timer of the frame with that code.
void FrameKillTimer(FrameId frameId, uint32_t timerCode);
