// Frames: the tree that every piece of user interface is built from.
//
// A frame is a rectangle in one tree under a single root, named by a small
// integer id and driven by numbered messages that pass down a chain of class
// procedures. Callers hold frames only by FrameId; every operation asserts
// that the id is live (0 names the root only where an operation says so).
// Positions are queued, never applied at once: the layout pass places every
// queued frame once per drawn step, before drawing.
//
// Frame space is y-up with its origin at the bottom-left corner of the
// screen; rectangles are {x0, y0, x1, y1} with y0 the bottom edge.
//
// Everything here runs on the interactive event context's thread and takes
// no lock. Dispatch is re-entrant: any message may create, destroy, send,
// notify, broadcast and subscribe at any depth.
#pragma once

#include "engine/event/evtapi.h"
#include "engine/event/evtgr.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexobj.h"
#include "engine/gr/grtransform.h"

#include "base/rtl/array.h"
#include "base/rtl/coord.h"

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

// FRAME_MSG_CONTENT, answered by FrameBaseProc with a solid rectangle.
struct FrameMsgContent {
    uint32_t kind;
    uint32_t value;
    FrameRect rect;  // frame units
    uint32_t layer;  // below FRAME_CONTENT_LAYERS
    void** outModel; // where the added model is returned, or null
};

constexpr uint32_t FRAME_CONTENT_LAYERS = 10;

// FRAME_MSG_BUILD_CONTENT: rebuild the invalid layers (client coordinates).
struct FrameMsgBuildContent {
    uint32_t invalidLayers; // bit n: layer n
    float clientWidth;
    float clientHeight;
    FrameRect client; // {0, 0, clientWidth, clientHeight}
    FrameRect outer;  // relative to the client origin
};

// FRAME_MSG_CACHE_INVALID: a frame of FRAME_STYLE_MOUSE_NORMALIZED draws
// what its layers do not hold, into the viewport set last (frame units).
struct FrameMsgCacheInvalid {
    float seconds;
    FrameRect viewport;
};

// The block of FrameSendTextMessage: how controls ask one another to lay out text.
struct FrameMsgText {
    const char16_t* text;
    uint32_t maxChars;
    FrameRect rect;
    uint32_t words[3];
    uintptr_t data;
    void* outModels;
};

// FRAME_MSG_LAYOUT: arrange the children.
struct FrameMsgLayout {
    float clientWidth;
    float clientHeight;
    FrameRect outer; // relative to the client origin
};

// FRAME_MSG_MEASURE: the content's size within the inner size; components
// left at 0 are filled by the form and the layout items.
struct FrameMsgMeasure {
    float width;
    float height;
    FrameSize* result;
};

// FRAME_MSG_RECT_CHANGED.
struct FrameMsgRectChanged {
    float x; // outer origin relative to the parent's client origin
    float y;
    float width;
    float height;
    float parentWidth; // the parent's client size
    float parentHeight;
};

// FRAME_MSG_HITTEST (client) and FRAME_MSG_HITTEST_NONCLIENT (outer).
struct FrameMsgHitTest {
    float x; // relative to the rectangle's origin
    float y;
    float width;
    float height;
    uint32_t* result;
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

enum FRAME_ANCHOR : uint32_t {
    FRAME_ANCHOR_FORM = 0x1,
    FRAME_ANCHOR_LEFT = 0x2,
    FRAME_ANCHOR_BOTTOM = 0x4,
    FRAME_ANCHOR_RIGHT = 0x8,
    FRAME_ANCHOR_TOP = 0x10,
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

// The record FrameGetPosition and FrameSetPosition exchange, as it stands.
struct FramePosition {
    uint32_t anchorFlags;
    float left;
    float bottom;
    float right;
    float top;
};

// ---------------------------------------------------------------------------
// Input messages.

// FRAME_MSG_KEY_DOWN and FRAME_MSG_KEY_UP.
struct FrameMsgKey {
    uint32_t key; // the delivered key: the remapped one for a registration of it
    uint32_t repeat;
    uint32_t modifiers; // EVENT_MODIFIER_*
};

// FRAME_MSG_CHAR.
struct FrameMsgChar {
    char16_t ch;
    uint32_t repeat;
    uint32_t modifiers;
};

// FRAME_MSG_IME_CANDIDATE_UPDATE and FRAME_MSG_IME_CANDIDATE_OPEN: the input
// method's candidate block as it arrived, then its strings.
struct FrameMsgImeCandidates {
    uint32_t vertical;
    uint32_t totalCount;
    uint32_t readingHorizontal;
    uint32_t selection; // or -1
    uint32_t pageStart;
    uint32_t pageSize;
    uint32_t stringCount;
    uint32_t stringBytes;
    const void* strings;
};

// FRAME_MSG_IME_STATE.
struct FrameMsgImeState {
    uint32_t conversion; // 0 closed; bit 0 open, bits 16-31 a mode index
    uint32_t language;
};

// FRAME_MSG_IME_READING.
struct FrameMsgImeReading {
    uint32_t horizontal;
    uint32_t charCount;
    uint32_t caret; // or -1
    uint32_t cellBytes;
    const void* cells;
};

// FRAME_MSG_IME_SELECTION.
struct FrameMsgImeSelection {
    uint32_t caret;
    uint32_t selectionStart;
    uint32_t selectionEnd;
};

// FRAME_MSG_IME_COMPOSITION.
struct FrameMsgImeComposition {
    uint32_t start;
    uint32_t end;
    uint32_t caret;
    uint32_t composing;
    uint32_t blockCaret;
    const char16_t* text;
    uint32_t textLength; // UTF-16 units, the NUL included
    const void* clauses; // three words each, or null without clauses
    uint32_t clauseCount;
};

// FRAME_MSG_IME_LANGUAGE (broadcast).
struct FrameMsgImeLanguage {
    uint32_t oldLanguage;
    uint32_t newLanguage;
};

// The mouse messages 34, 42, 43, 44 and 45. Positions are in the receiver's
// client space, or -1..1 across it with FRAME_STYLE_MOUSE_NORMALIZED; the
// relative move carries its deltas in frame units.
struct FrameMsgMouse {
    uint32_t button;      // the wheel's signed delta for FRAME_MSG_MOUSE_WHEEL
    uint32_t doubleClick; // 0 or 1
    float x;
    float y;
    uint32_t underMouse;  // 1 when the receiver is the frame under the mouse
    uint32_t buttonState; // the presses the receiver holds after this event
    uint32_t modifiers;
};

// FRAME_MSG_DRAG_QUERY and FRAME_MSG_DROP, to the frame under a drag: it
// accepts by writing a non-zero accept word.
struct FrameMsgDragTarget {
    float x;
    float y;
    uint32_t param; // the drag's parameter
    const void* payload;
    int32_t* accept;
    uint32_t modifiers;
    uint32_t doubleClick;
};

// FRAME_MSG_DRAG_MOVE and FRAME_MSG_DRAG_END, to the drag's source.
struct FrameMsgDragSource {
    float x;
    float y;
    uint32_t param;
    const void* payload;
    int32_t accept; // -1 before any target answered; 0 for a drag that ends without a drop
    uint32_t modifiers;
    uint32_t doubleClick;
};

// FRAME_MSG_MOUSE_OVER_CHANGED (broadcast).
struct FrameMsgMouseOverChanged {
    FrameId newFrameId; // 0: none
    FrameId oldFrameId; // 0: none, or gone
};

// FRAME_MSG_NONCLIENT_STATE: the elements a window frame draws pressed or lit.
struct FrameMsgNonClientState {
    uint32_t flags;        // bit 0: a double click
    uint32_t changed;      // 1 << code of the old and the new value of each changed element
    uint32_t clickElement; // the element pressed, FRAME_NC_NONE when none
    uint32_t trackElement; // the element under the mouse
};

// Keys that a frame receives without having the focus (FrameRegisterKey).
enum FRAME_KEY : uint32_t {
    FRAME_KEY_PRIORITY = 0x1,      // wins over the focus frame
    FRAME_KEY_ALT = 0x2,           // only with Alt held
    FRAME_KEY_ANY_MODIFIERS = 0x4, // whatever is held; an exact match wins over it
    FRAME_KEY_CTRL = 0x8,          // only with Control held
    FRAME_KEY_REPEAT = 0x10,       // auto-repeated presses too
    FRAME_KEY_SHIFT = 0x20,        // only with Shift held
    FRAME_KEY_REGISTERED = 0x40,   // set on every key registration by the system
};

// The key of a registration for every character (FrameRegisterAnyKey).
constexpr uint32_t FRAME_KEY_ANY_CHAR = 0xFFFFFFFF;

// The kinds of mouse input a frame takes (FrameSetMouseFlags); a new frame
// takes the left button and hovering.
enum FRAME_MOUSE : uint32_t {
    FRAME_MOUSE_LEFT = 0x1,
    FRAME_MOUSE_MIDDLE = 0x2,
    FRAME_MOUSE_RIGHT = 0x4,
    FRAME_MOUSE_DROP = 0x8,
    FRAME_MOUSE_HOVER = 0x10, // hovered, and receives moves
    FRAME_MOUSE_WHEEL = 0x20,
    // The frame's non-client hit test may claim points outside its
    // rectangle (inside its parent's clip), such as resize borders beyond
    // its edges. Other frames are asked about the points of their rectangle
    // only, which lets a hit test skip every frame away from the pointer.
    FRAME_MOUSE_BEYOND_RECT = 0x40,
};

// What a frame answers FRAME_MSG_HITTEST_NONCLIENT with for the points of
// its window parts. Any other non-zero code is only tracked.
enum FRAME_NC : uint32_t {
    FRAME_NC_NONE = 0,
    FRAME_NC_CLIENT = 1,
    FRAME_NC_CLOSE = 2,
    FRAME_NC_SIZE_TOPLEFT = 4,
    FRAME_NC_SIZE_TOPRIGHT = 5,
    FRAME_NC_SIZE_BOTTOMRIGHT = 6,
    FRAME_NC_SIZE_BOTTOMLEFT = 7,
    FRAME_NC_SIZE_TOP = 8,
    FRAME_NC_SIZE_RIGHT = 9,
    FRAME_NC_SIZE_BOTTOM = 10,
    FRAME_NC_SIZE_LEFT = 11,
    FRAME_NC_TITLE = 12,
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
// Keyboard focus and keys. Keys reach the focus frame, or a frame that
// registered them when the registration wins: a priority registration, a
// registered function key, or any registration while the focus frame cannot
// take the key. A modal frame confines registrations to itself and its
// descendants. The release of a key goes to the frames that got its press.

void FrameSetFocus(FrameId frameId); // 0: none
FrameId FrameGetFocus();
void FrameRegisterKey(FrameId frameId, uint32_t key, uint32_t flags);
// Removes the frame's registrations of key made with exactly these flags.
void FrameUnregisterKey(FrameId frameId, uint32_t key, uint32_t flags);
// The frame's one registration for every typed character.
void FrameRegisterAnyKey(FrameId frameId, uint32_t flags);
void FrameUnregisterAnyKey(FrameId frameId);
void FrameUnregisterAllKeys(FrameId frameId);
// The remap table maps each of the KEYS physical keys to the logical key
// that registrations see; count must be KEYS.
void FrameSetKeyRemapTable(uint32_t count, const uint32_t table[]);
void FrameGetKeyRemapTable(uint32_t count, uint32_t table[]);
// From *enumIndex on, the next physical key mapped onto key: stores it in
// *osKey, moves *enumIndex past it and returns true; false when none is left.
bool FrameEnumKeyRemap(uint32_t key, uint32_t* enumIndex, uint32_t* osKey);
bool FrameIsKeyDown(uint32_t key);
bool FrameIsKeyToggled(uint32_t key);

// ---------------------------------------------------------------------------
// Mouse, drag and drop.

// flags = set | (flags & ~clear); returns the new flags.
uint32_t FrameSetMouseFlags(FrameId frameId, uint32_t set, uint32_t clear);
// The hovered frame, 0 when none.
FrameId FrameGetMouseFrame();
bool FrameIsButtonDown(uint32_t button);
// Mouse moves arrive as FRAME_MSG_MOUSE_MOVE_RELATIVE while button is held.
void FrameBeginMouseLock(uint32_t button);
// Starts dragging from the source: the frames with FRAME_MOUSE_DROP under the
// mouse are asked whether they accept, and the release of button (flags bit
// 0: its next press) drops. With payloadBytes 0 the caller keeps payload
// alive until the drag ends; otherwise the drag keeps a copy.
void FrameBeginDrag(FrameId sourceFrameId, uint32_t button, uint32_t flags, uint32_t param,
                    const void* payload, uint32_t payloadBytes);
// Ends a drag without a drop.
void FrameCancelDrag();

// ---------------------------------------------------------------------------
// Titles and hot-key texts: coded strings (engine/text/text.h) that the text
// system decodes in the background; the frame's content is rebuilt when the
// decoded text arrives. A new font set decodes every title again, not the
// hot-key texts.

void FrameSetTitle(FrameId frameId, const char16_t encodedTitle[]);
void FrameSetHotkey(FrameId frameId, const char16_t encodedHotkey[]);
// The decoded text, or an empty string while there is none (no text set, or
// its decoding has not finished). Valid until the frame's texts change (set,
// decoded, decoded again) or the frame goes. Asking for the title of a frame
// that has only a hot-key text is fatal.
const char16_t* FrameGetTitleText(FrameId frameId);
const char16_t* FrameGetHotkeyText(FrameId frameId);

// ---------------------------------------------------------------------------
// Tool tips: one tip frame at a time, the root's child of code
// FRAME_CHILD_CODE_TIP, made from the tip of the frame under the mouse and
// placed beside it. It is a popup that takes no mouse input, so the mouse
// passes through it to the frames below; a frame inside the tip that takes
// the mouse keeps the tip while the mouse is over it.

// Which point of the owner the tip goes to (anchor), and which point of the
// tip lies there (alignment): left or right edge, bottom or top edge, the
// middle of an axis where neither of its flags is given.
enum FRAME_TIP_POINT : uint32_t {
    FRAME_TIP_BOTTOM = 0x1,
    FRAME_TIP_LEFT = 0x2,
    FRAME_TIP_RIGHT = 0x4,
    FRAME_TIP_TOP = 0x8,
};

// By default the tip's bottom-left corner sits on the owner's top-right corner.
constexpr uint32_t FRAME_TIP_ANCHOR_DEFAULT = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t FRAME_TIP_ALIGN_DEFAULT = FRAME_TIP_LEFT | FRAME_TIP_BOTTOM;

// The tip frame is created with styles | FRAME_STYLE_POPUP, tipFrameProc and
// the create parameter. With createBytes the frame keeps a copy of the
// createBytes bytes at createParam and the tip frame gets the copy's
// address; with 0 it gets createParam itself, which the caller keeps valid
// while the tip is set. A tip showing for this frame is made again at once.
void FrameSetTip(FrameId frameId, uint32_t styles, FrameProc tipFrameProc, const void* createParam,
                 uint32_t createBytes);
// FRAME_TIP_* flags; offset is added to the tip's position (frame units, y up).
void FrameSetTipOptions(FrameId frameId, uint32_t anchorFlags, uint32_t alignFlags, const FramePoint& offset);
bool FrameHasTip(FrameId frameId);
// Clears the tip (its options stay) and closes the tip frame when it is this frame's.
void FrameResetTip(FrameId frameId);

// ---------------------------------------------------------------------------
// Cursors.

constexpr uint32_t FRAME_CURSORS = 6; // 0 the arrow, 2 to 5 the resize cursors

// Counted: the cursor shows while there were at least as many shows as hides.
void FrameShowSysCursor(bool show);
// The art of a system cursor: a 32 x 32 image file and its hot spot in
// pixels from the image's top-left corner.
void FrameSetSysCursorArt(uint32_t cursor, const char16_t filename[], const int32_t hotSpot[2]);
// The frame's own cursor, shown while the mouse is over the frame: a copy of
// a system cursor, another image (the hot spot kept), or art and a hot spot.
void FrameSetSysCursor(FrameId frameId, uint32_t cursor);
void FrameSetCursorTexture(FrameId frameId, HGrTexture texture);
void FrameSetCursorImage(FrameId frameId, const char16_t filename[]);
void FrameSetCursorArt(FrameId frameId, const char16_t filename[], const int32_t hotSpot[2]);
// The frame shows the system cursor again.
void FrameClearCursor(FrameId frameId);
// The drag frame: one root child (code FRAME_CHILD_CODE_DRAG) that follows
// the mouse, hotSpotOffset from its bottom-left corner, and takes no mouse
// input. One at a time.
FrameId FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, uintptr_t createParam,
                             const FrameSize& size, const FramePoint& hotSpotOffset);
void FrameDestroyDragFrame();
bool FrameIsDragFrame(FrameId frameId);

// ---------------------------------------------------------------------------
// Image lists: equally sized images packed into texture pages, one or two
// layers of pages, each image drawn as a quad of its page's material.
// Closed with HandleClose.

HANDLE_DECLARE(HFrameImageList);

// Empty; pages as large as one image rounded up to powers of two (at most
// 512), so that a page holds one image or, for small images, several.
HFrameImageList FrameImageListCreate(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                     const Coord2u& imgDims);
// The first imageCount images are those of an art file of artDims pixels.
HFrameImageList FrameImageListCreateFromArt(uint32_t format, uint32_t texOp, uint32_t texFlags,
                                            const Coord2u& imgDims, const Coord2u& artDims,
                                            const char16_t artFilename[], uint32_t imageCount);
// A second layer of pages, combined with the first by texOp.
void FrameImageListAddLayer(HFrameImageList imgList, uint32_t format, uint32_t texOp, uint32_t texFlags);
// The material flags (with 0x3E0 added) and sort order of the page materials.
void FrameImageListSetParams(HFrameImageList imgList, uint32_t materialFlags, uint32_t sortOrder);
// The last freed image first, else a new one.
uint32_t FrameImageListAllocImage(HFrameImageList imgList);
void FrameImageListFreeImage(HFrameImageList imgList, uint32_t imageIndex);
void FrameImageListGetImageSize(Coord2f* outDims, HFrameImageList imgList);
// The material of the image's page (a handle of the caller's), with the
// image's texture-coordinate size and position on it: half a texel inside
// every edge.
HGrMaterial FrameImageListGetImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                   Coord2f* outTexPos);
// The image alone in a new ARGB 8888 texture, with its texture coordinates.
HGrTexture FrameImageListExtractImage(HFrameImageList imgList, uint32_t imageIndex, Coord2f* outTexDims,
                                      Coord2f* outTexPos);
// Copies sourceRect {left, top, right, bottom} of the source (levelOffset
// as GrTextureBltRect takes it) to pos inside the image, on the page of
// layer (flags >> 1) & 1; flags & 1 is the blit's flag.
void FrameImageListSetImage(HFrameImageList imgList, uint32_t imageIndex, const Coord2u& pos,
                            HGrTexture source, const uint32_t sourceRect[4], uint32_t levelOffset,
                            uint32_t flags);
// The image-sized rectangle of the source at sourcePos.
void FrameImageListBlitImage(HFrameImageList imgList, uint32_t imageIndex, HGrTexture source,
                             const Coord2u& sourcePos, uint32_t levelOffset, uint32_t flags);
// Another list's image of the same size, from its first layer.
void FrameImageListCopyImage(HFrameImageList dstList, uint32_t dstIndex, HFrameImageList srcList,
                             uint32_t srcIndex, uint32_t flags);
// A quad of the image over rect in a content layer (as FrameContentAddMaterial).
void FrameContentAddImage(FrameId frameId, const FrameRect& rect, HFrameImageList imgList,
                          uint32_t imageIndex, uint32_t layer, HGrModel* outModel);

// ---------------------------------------------------------------------------
// Messages and classes.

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

// ---------------------------------------------------------------------------
// Content: what frames draw, kept as models in numbered content layers.

// Each frame keeps its content as models in FRAME_CONTENT_LAYERS layers and
// builds a layer only when it is invalid, by answering
// FRAME_MSG_BUILD_CONTENT with the operations below; adding models at any
// other time is fatal. Models are built in client coordinates (0, 0 the
// client rectangle's bottom-left). Layers 0-3 and 9 are clipped by the
// parent, 4-8 by the frame's own clip rectangle; 0 is the background, 6
// laid-out text, 7 the blinking caret. outModel may be null; the frame keeps
// the model, the caller gets a borrowed handle.

// FrameSetOpacityFade flags.
enum FRAME_FADE : uint32_t {
    FRAME_FADE_DESTROY = 0x1,     // destroy the frame when the fade ends
    FRAME_FADE_FOCUS = 0x2,       // give the frame the keyboard focus when the fade ends
    FRAME_FADE_FROM_SOURCE = 0x4, // start from the source opacity, not the current one
};

// A rectangle of one colour (ARGB); flags are the colour texture's flags.
void FrameContentAddRect(FrameId frameId, const FrameRect& rect, uint32_t color, uint32_t flags,
                         uint32_t layer, HGrModel* outModel);
// A quad of the material showing texture coordinates texPos..texPos + texSize
// (texPos at the rectangle's top-left).
void FrameContentAddMaterial(FrameId frameId, const FrameRect& rect, HGrMaterial material,
                             const Coord2f& texPos, const Coord2f& texSize, uint32_t layer,
                             HGrModel* outModel);
// The art pixels texRect ({x0, y0, x1, y1} from the art's top-left) of an
// art file of artDims (powers of two, x >= y), tinted by color (ARGB) and
// drawn with the texture operation texOp and texture flags texFlags. An
// empty rectangle adds nothing (outModel null).
void FrameContentAddArt(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                        const Coord2u& artDims, const FrameRect& texRect, uint32_t color, uint32_t texOp,
                        uint32_t texFlags, uint32_t layer, HGrModel* outModel);
// The art as a nine-slice border: borders in frame units are also the
// border sizes in art pixels. FrameContentAddArtBorder takes a third of the
// art on every side.
void FrameContentAddArtBorderRect(FrameId frameId, const FrameRect& rect, const FrameMargins& borders,
                                  const char16_t artFilename[], const Coord2u& artDims, uint32_t texOp,
                                  uint32_t texFlags, uint32_t layer, HGrModel* outModel);
void FrameContentAddArtBorder(FrameId frameId, const FrameRect& rect, const char16_t artFilename[],
                              const Coord2u& artDims, uint32_t texOp, uint32_t texFlags, uint32_t layer,
                              HGrModel* outModel);
// The layer takes duplicates of the caller's models.
void FrameContentAddModels(FrameId frameId, uint32_t modelCount, const HGrModel models[], uint32_t layer);
void FrameInvalidateContent(FrameId frameId);
void FrameInvalidateContentFlags(FrameId frameId, uint32_t layerFlags);

// Opacity multiplies down the tree to the nearest popup or overlay; a frame
// whose opacity reaches 0 is not drawn and not hit.
void FrameSetOpacity(FrameId frameId, float opacity);
void FrameSetOpacityFade(FrameId frameId, float sourceOpacity, float targetOpacity, float seconds,
                         uint32_t flags);
// The effective opacity: the frame's times its ancestors'.
float FrameGetOpacity(FrameId frameId);

// Closes every cached art texture; the next use of an art file loads it again.
void FrameFlushArtCache();

// ---------------------------------------------------------------------------
// Geometry and layout. Positions are relative to the parent's client origin.

void FrameSetRect(FrameId frameId, const FramePoint& pos, const FrameSize& size);
void FrameSetRectAnchored(FrameId frameId, const FramePoint& pos, const FrameSize& size,
                          uint32_t anchorFlags);
void FrameMove(FrameId frameId, const FramePoint& pos);
void FrameSetSize(FrameId frameId, const FrameSize& size);
void FrameSetWidth(FrameId frameId, float width);
void FrameSetHeight(FrameId frameId, float height);
void FrameSetPosition(FrameId frameId, const FramePosition& position);
void FrameGetPosition(FrameId frameId, FramePosition* position);
// Any output may be null. frameId 0 is the root, whose parent size is the screen.
void FrameGetPlacement(FrameId frameId, FramePoint* outPos, FrameSize* outSize, FrameSize* outParentSize,
                       uint32_t* outAnchorFlags);
void FrameSetMaxSize(FrameId frameId, int width, int height);
void FrameSetDefaultSize(FrameId frameId, int width, int height);
void FrameGetDefaultSize(FrameSize* outSize, FrameId frameId);
void FrameSetChildOffset(FrameId frameId, float x, float y);
void FrameMeasure(FrameSize* outSize, FrameId frameId, const FrameSize& availSize);
void FrameMeasureUnbounded(FrameSize* outSize, FrameId frameId);
void FrameGetMargins(FrameMargins* outMargins, FrameId frameId);
void FrameGetClipRect(FrameRect* outRect, FrameId frameId);
// For a frame that draws a three-dimensional view: loads the identity into
// the projection stack's current level, then, unless the frame's clip
// rectangle is empty, a perspective over it (aspect its width / height).
// fov is the diagonal angle of a 4:3 view, in radians; aspectMode names what
// the angle spans in the frame, into which it is converted (0 keeps it
// diagonal). Fatal "frameId", "fov > 0.0f", "zFar > 0.0f".
void FrameSetProjection(FrameId frameId, float fov, float zFar, EGrPerspectiveType aspectMode);
// A point in the client space of srcFrameId to that of dstFrameId (0: the root).
void FrameMapPoint(FramePoint* outPoint, FrameId srcFrameId, const FramePoint& point, FrameId dstFrameId);
// A point in -1..1 over the frame's client rectangle to its client space.
void FrameMapNormalizedPoint(FramePoint* outPoint, FrameId frameId, const FramePoint& point);
void FrameInvalidateLayout(FrameId frameId);
void FrameInvalidateSize(FrameId frameId);

// Places every frame queued since the last pass, parents before children.
void FrameLayoutPass();

// ---------------------------------------------------------------------------
// Layout items: children placed by child code against the frame's edges or
// next to the item placed before them.

enum FRAME_LAYOUT : uint32_t {
    FRAME_LAYOUT_ABOVE = 0x1,
    FRAME_LAYOUT_RIGHT_OF = 0x2,
    FRAME_LAYOUT_LEFT_OF = 0x4,
    FRAME_LAYOUT_BELOW = 0x8,
    FRAME_LAYOUT_BAND = 0x10, // widen the reference to its band first
    FRAME_LAYOUT_GAP = 0x20,  // gap of one line of text style 0
    FRAME_LAYOUT_BOTTOM = 0x40,
    FRAME_LAYOUT_CENTER = 0x80,
    FRAME_LAYOUT_LEFT = 0x100,
    FRAME_LAYOUT_RIGHT = 0x200,
    FRAME_LAYOUT_TOP = 0x400,
    FRAME_LAYOUT_ABSOLUTE = 0x800,
    FRAME_LAYOUT_FILL_WIDTH = 0x10000,
    FRAME_LAYOUT_FILL_HEIGHT = 0x20000,
    FRAME_LAYOUT_MEASURE_NO_HEIGHT = 0x40000,
    FRAME_LAYOUT_MEASURE_NO_WIDTH = 0x80000,
    FRAME_LAYOUT_SAME_SIZE = 0x100000,
    FRAME_LAYOUT_AT_MOST_REF = 0x200000,
    FRAME_LAYOUT_AT_LEAST_REF = 0x400000,
    FRAME_LAYOUT_SKIP_HIDDEN = 0x4000000,
};

// siblingKey: the child code of the reference item, or this for the item added just before.
constexpr uint32_t FRAME_LAYOUT_PREVIOUS = 0xFFFFFFFF;

void FrameLayoutAdd(FrameId frameId, uint32_t childCode, uint32_t flags, uint32_t siblingKey);

// ---------------------------------------------------------------------------
// Margin placement: children docked against the edges of a shrinking
// rectangle of the parent's client area.

enum FRAME_MARGIN : uint32_t {
    FRAME_MARGIN_BOTTOM = 0x1,
    FRAME_MARGIN_CENTER = 0x2,
    FRAME_MARGIN_LEFT = 0x4,
    FRAME_MARGIN_RIGHT = 0x8,
    FRAME_MARGIN_TOP = 0x10,
    FRAME_MARGIN_FILL_WIDTH = 0x20,
    FRAME_MARGIN_FILL_HEIGHT = 0x40,
    FRAME_MARGIN_CONSUME_X = 0x80,
    FRAME_MARGIN_CONSUME_Y = 0x100,
};

constexpr uint32_t FRAME_MARGIN_EDGES =
    FRAME_MARGIN_BOTTOM | FRAME_MARGIN_LEFT | FRAME_MARGIN_RIGHT | FRAME_MARGIN_TOP;

struct FrameMarginsParams {
    enum : uint32_t {
        INPUT_WIDTH = 0x1,
        INPUT_WIDTH_MAX = 0x2,
        INPUT_WIDTH_MIN = 0x4,
        INPUT_HEIGHT = 0x8,
        INPUT_HEIGHT_MAX = 0x10,
        INPUT_HEIGHT_MIN = 0x20,
        INPUT_ILLEGAL_BIT_FIRST = 0x40,
    };
    uint32_t inputMask;
    float width;
    float height;
    FramePoint outPos; // written by every call
    FrameSize outSize;
};

void FramePlaceInMargins(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params);
// The same rules without moving anything: adds the space taken to occupiedDims.
void FrameMarginsPlace(FrameId frameId, uint32_t flags, FrameRect* margins, FrameSize* occupiedDims,
                       FrameMarginsParams* params);
void FrameMarginsCompute(FrameId frameId, uint32_t flags, FrameRect* margins, FrameMarginsParams* params,
                         bool place);
void FrameMarginsShrink(float distance, uint32_t marginsFlags, FrameRect* margins);
void FrameMarginsAddOccupied(float distance, uint32_t marginsFlags, FrameRect* margins,
                             FrameSize* occupiedDims);

// ---------------------------------------------------------------------------
// Screen and pixels.

// The UI scale and screen size for a window of width x height pixels;
// broadcasts FRAME_MSG_SCREEN_SIZE when the window's size in pixels or the
// frame space it maps to changed.
void FrameComputeScreenSize(uint32_t width, uint32_t height);
void FrameGetScreenSize(FrameSize* outSize);
// Frame units per pixel.
float FrameGetPixelSize();
float FrameSnapToPixel(float value);
void FrameSnapPointToPixel(FramePoint* dst, const FramePoint& src);
void FrameSnapRectToPixel(FrameRect* dst, const FrameRect& src);

// ---------------------------------------------------------------------------
// The frame system's start and its steps.
//
// The frame system starts once, on the interactive event context's thread,
// with the graphics device it draws on; from then on the context's events
// drive it. Every step whose smoothed time is positive broadcasts, in this
// order: FRAME_MSG_STEP_BEGIN at the step's start; FRAME_MSG_UPDATE at its
// end, then the frame timers run; and, while the window has a usable size,
// the layout pass, FRAME_MSG_RENDER, the drawing and FRAME_MSG_RENDER_DONE.

// Starts the frame system: hands the device to the event system, registers
// the frame system's event handlers, applies the last known client size (a
// 1024 x 768 stand-in until a usable one arrives) and creates the root.
void FrameInitialize(HGrDevice device);
// Destroys every frame; nothing when the frame system is not started. The
// event handlers stay registered.
void FrameShutdown();

// Screen capture. When the working folder holds a folder named "Capture" at
// the start, the device is switched to its hidden mode at 640 x 480 and every
// drawn step writes its frame into that folder as "00000000.bmp",
// "00000001.bmp", ... A long session must not fill the disk: capture stops,
// with one log line, before a file would pass either bound of these
// settings. The defaults, 3,600 files and 1 GiB, keep about a minute of
// frames at 60 steps a second; at 640 x 480 a BMP takes 900 KiB, so the
// bytes stop BMP capture after about 1,165 files.
constexpr uint32_t FRAME_CAPTURE_DEFAULT_MAX_FILES = 3600;
constexpr uint64_t FRAME_CAPTURE_DEFAULT_MAX_BYTES = (uint64_t)1 << 30;
constexpr uint32_t FRAME_CAPTURE_WIDTH = 640;
constexpr uint32_t FRAME_CAPTURE_HEIGHT = 480;
// The bounds of the next capture session (counted from the frame system's
// start); zero restores a default.
void FrameSetCaptureLimits(uint32_t maxFiles, uint64_t maxBytes);
// The file format by the extension of the files written (".bmp" by default,
// ".jpg" for JPEG, ...); null restores ".bmp". False, and the format
// unchanged, for an extension no image writer takes.
bool FrameSetCaptureFormat(const char16_t extension[]);
// Whether capture mode is on and still writing.
bool FrameIsCapturing();

// FRAME_MSG_STEP_BEGIN: the step's time as the frames see it and as measured.
struct FrameMsgStepBegin {
    float seconds; // smoothed
    float rawSeconds;
};

// FRAME_MSG_UPDATE.
struct FrameMsgUpdate {
    float seconds; // smoothed
    float rawSeconds;
    EventStepEndRecord* stepEnd; // the frame check pair and the sleep limit of this step
};

// FRAME_MSG_RENDER: the time the drawn step animates by, at most one second.
struct FrameMsgRender {
    float seconds;
};

// FRAME_MSG_FONT_SET_CHANGED.
struct FrameMsgFontSetChanged {
    uint32_t fontSet;
    uint32_t flag; // 1 when FrameSetFontSet was given FRAME_FONT_SET_BROADCAST_FLAG
};

// FRAME_MSG_ASYNC_RESULT: a result that another module posted to the
// interactive context (EVENT_POSTED).
struct FrameMsgAsyncResult {
    uint32_t id;
    uint32_t source;
    uint32_t bytes;
    const void* data; // bytes bytes, valid during the broadcast only
};

// The UI scale step: the step last set (FrameIsUiScaleAuto is always false).
// Setting it re-computes the frame space and places the whole tree again.
void FrameSetUiScale(int step);
int FrameGetUiScale();
bool FrameIsUiScaleAuto();

enum FRAME_FONT_SET : uint32_t {
    FRAME_FONT_SET_KEEP = 0x1,           // keep the current font set: titles and the broadcast only
    FRAME_FONT_SET_BROADCAST_FLAG = 0x2, // passed on in FrameMsgFontSetChanged::flag
};

void FrameSetFontSet(uint32_t fontSet, uint32_t flags);

// ---------------------------------------------------------------------------
// Text and fonts.
//
// A text style names a font index, text flags (GR_FONT_TEXT_*) and a colour.
// The font index resolves, for the current font set and UI scale step, to a
// font registered at start; a missing index borrows the nearest registered
// one below it, and with no font at all the built-in font is used. Text is
// laid out in lines inside a rectangle (frame units, y up) with word wrap
// that keeps East Asian punctuation off the wrong end of a line.

// Stands for the frame's own text style wherever a style is passed.
constexpr uint32_t FRAME_TEXT_STYLE_DEFAULT = 0xFFFFFFFF;

// Layout flags.
enum FRAME_TEXT : uint32_t {
    FRAME_TEXT_CENTER = 0x1,       // each line centred horizontally
    FRAME_TEXT_RIGHT = 0x2,        // each line right-aligned
    FRAME_TEXT_VCENTER = 0x4,      // the block centred vertically
    FRAME_TEXT_BOTTOM = 0x8,       // the block bottom-aligned
    FRAME_TEXT_SINGLE_LINE = 0x10, // one line, no wrapping, line feeds drawn as glyphs
};

// One laid-out line.
struct FrameTextLine {
    const char16_t* text; // the line's first character
    uint32_t charsDrawn;
    uint32_t charsConsumed; // drawn, and the space or line feed taken at the break
    FrameRect rect;
};

// FrameTextParams::flags: which outputs the block asks for.
enum FRAME_TEXT_PARAM : uint32_t {
    FRAME_TEXT_PARAM_BOUNDS = 0x1, // *bounds: the union of the drawn line rectangles
    FRAME_TEXT_PARAM_CHARS = 0x2,  // *chars: the characters consumed
    FRAME_TEXT_PARAM_LINES = 0x4,  // *lines grows by one record per line
    FRAME_TEXT_PARAM_PEN = 0x8,    // *pen carries the position from one run of text to the next
};

// Optional outputs of a layout. The pen's x is the horizontal position after
// the last line (the next run's first line starts there), its y the offset
// (0 or negative) of the current line from the rectangle's top.
struct FrameTextParams {
    uint32_t flags; // FRAME_TEXT_PARAM_*
    FrameRect* bounds;
    uint32_t* chars;
    TArray<FrameTextLine>* lines;
    FramePoint* pen;
};

// The arguments of FrameContentAddTextParams.
struct FrameTextArgs {
    const char16_t* text;
    uint32_t maxChars; // at most this many characters, or up to the terminator
    FrameRect rect;
    uint32_t flags;              // FRAME_TEXT_*
    uint32_t style;              // or FRAME_TEXT_STYLE_DEFAULT
    uint32_t renderFlags;        // GR_FONT_TEXT_*, added to the style's and the font's
    uint32_t color;              // ARGB; alpha 0 takes the style's colour
    FrameTextParams* params;     // or null
    TArray<HGrModel>* outModels; // or null: receives borrowed handles of the new models
};

// FRAME_MSG_TEXT: a coded text that FrameDecodeText was given has been decoded.
struct FrameMsgTextDecoded {
    uint32_t code;
    const char16_t* text; // valid during the message only
};

// The characters first to last (inclusive; the low 16 bits are used) that
// one glyph file draws.
struct FrameFontRange {
    uint32_t first;
    uint32_t last;
};

// Registers the font of (fontSet, scaleStep, fontIndex) once at start: its
// text flags, its cell size in pixels (extents.y the line height, not 0)
// and fileCount glyph files, each with the range it draws; an empty name
// leaves its range out. Without glyph files the built-in font is drawn at
// that line height.
void FrameFontRegister(uint32_t fontSet, uint32_t scaleStep, uint32_t fontIndex, uint32_t flags,
                       const Coord2u& extents, uint32_t fileCount, const char16_t* const filenames[],
                       const FrameFontRange charRanges[]);
// The ratio of the current font set and step's line height to that of set 0
// step 0; below step 0 each step takes a tenth off.
float FrameGetFontScale();

// Defines a text style (alpha 0 is refused); tagName (or null) is the
// mark-up tag that finds it.
void FrameTextStyleDefine(uint32_t style, uint32_t fontIndex, uint32_t flags, uint32_t color,
                          const char16_t tagName[]);
// The first style whose tag name equals tagName in any letter case, or -1.
int FrameTextStyleFind(const char16_t tagName[]);
// The frame's style (children start with their parent's); sends FRAME_MSG_TEXT_STYLE.
void FrameSetTextStyle(FrameId frameId, uint32_t style);
uint32_t FrameGetTextStyle(FrameId frameId);
// Line heights in frame units: of the frame's style, of a style.
float FrameGetFontHeight(FrameId frameId);
float FrameGetTextStyleHeight(uint32_t style);

// Lays out up to maxChars characters of text (or up to its terminator) in
// rect: params receives what it asks for, outModels (or null) the text
// models, which the caller owns.
void FrameLayoutText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                     uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                     FrameTextParams* params, TArray<HGrModel>* outModels);
// The size of the laid-out text's extent (0 x 0 when nothing is drawn);
// params (or null) receives what it asks for besides.
FrameSize* FrameMeasureText(FrameSize* outSize, FrameId frameId, const char16_t text[], uint32_t maxChars,
                            const FrameRect& rect, uint32_t flags, uint32_t style, uint32_t renderFlags,
                            FrameTextParams* params);
// Lays the text out into a content layer that is being built; outModels (or
// null) receives borrowed handles of the new models.
void FrameContentAddText(FrameId frameId, const char16_t text[], uint32_t maxChars, const FrameRect& rect,
                         uint32_t flags, uint32_t style, uint32_t renderFlags, uint32_t color,
                         FrameTextParams* params, TArray<HGrModel>* outModels, uint32_t layer);
// The same into the text layer (6).
void FrameContentAddTextParams(FrameId frameId, const FrameTextArgs& args);

// Decodes a coded string for the frame: FRAME_MSG_TEXT brings {code, text}
// once. A newer request of the same frame and code replaces a pending one;
// a frame that dies first hears nothing.
void FrameDecodeText(FrameId frameId, const char16_t codedString[], uint32_t code);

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

// ---------------------------------------------------------------------------
// Forms: the layout of a dialog described once, as a default size and per
// control a rectangle in a reference layout of that size with anchor
// letters. A form bound to a frame places the children it names, by control
// name (form files) or by child code (forms registered from code).

enum FRAME_FORM_ANCHOR : uint32_t {
    FRAME_FORM_ANCHOR_BOTTOM = 0x1,  // B
    FRAME_FORM_ANCHOR_LEFT = 0x2,    // L
    FRAME_FORM_ANCHOR_RIGHT = 0x4,   // R
    FRAME_FORM_ANCHOR_TOP = 0x8,     // T
    FRAME_FORM_ANCHOR_SCREEN = 0x10, // S: relative to the screen, not the parent
};

// A control of a form registered from code; the low 16 bits of each
// position and size word are kept.
struct FrameFormControl {
    uint32_t childCode;
    int32_t x; // of the top-left corner, y measured downward from the top
    int32_t y;
    uint32_t width; // 0 leaves the size to measurement
    uint32_t height;
    uint32_t anchorFlags;  // FRAME_FORM_ANCHOR_*
    uint32_t defaultWidth; // the smallest size the layout pass gives the control
    uint32_t defaultHeight;
};

// Adds every form of a form file (a profile: one section per form, DefSize
// and one key per control). A file that cannot be read is logged and adds
// nothing; so are forms and control keys whose names hash like ones already
// known, each skipped.
void FrameLoadForms(const char16_t filename[]);

// Registers the form unless one of that name exists, then binds it to the
// frame (0: the root) either way.
void FrameRegisterForm(FrameId frameId, const char16_t formName[], uint32_t defaultWidth,
                       uint32_t defaultHeight, uint32_t formControlCount,
                       const FrameFormControl formControls[]);
// Binds the form to the frame (0: the root): each child the form names is
// placed by its control from the next layout pass on. Children created later
// are bound by the next binding. A name of no form changes nothing.
void FrameSetForm(FrameId frameId, const char16_t formName[]);
