// Frames: input. Keyboard focus and keys, the mouse with drag and drop, tool
// tips and cursors.
#pragma once

#include "engine/frame/frtree.h"
#include "engine/gr/grtexobj.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Input messages.

// FRAME_MSG_HITTEST (client) and FRAME_MSG_HITTEST_NONCLIENT (outer).
struct FrameMsgHitTest {
    float x; // relative to the rectangle's origin
    float y;
    float width;
    float height;
    uint32_t* result;
};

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
