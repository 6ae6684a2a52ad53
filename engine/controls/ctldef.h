// The base of the engine's controls.
//
// Every control class names CtlDefProc as its base procedure (directly or
// through another control): what a control does not answer itself passes
// down to it, and from it to the frame system's defaults. The base keeps
// what every control draws by: it rebuilds the control's content when the
// focus, the hover or the enabled state changes, gives up the focus when the
// control is disabled or hidden, and passes a key that no class of the
// control took to the parent frame as CTL_DEF_MSG_KEY_DOWN (the frame
// system sends its own messages, below FRAME_MSG_EX, to one frame only), so
// that the dialog a control sits in sees Enter, Escape and Tab.
//
// Focus order: a control takes the keyboard focus when it is shown, enabled
// in its tree and focusable. A class answers CTL_DEF_MSG_CAN_FOCUS to say it
// takes the focus; the base answers with the flag CtlSetFocusable set (none
// by default). The Tab order of a dialog is the order of its descendants,
// parents before children, siblings in child order.
#pragma once

#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlDefProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Messages of the base. They are numbered from the top of the range so that
// they cross no control's own numbers: a control passes them down unless it
// answers them for itself.
enum : uint32_t {
    CTL_DEF_MSG_CAN_FOCUS = 0x7FFFFF00,     // reply: bool; a class above may answer true
    CTL_DEF_MSG_SET_FOCUSABLE = 0x7FFFFF01, // value: flag kept by the base
    CTL_DEF_MSG_KEY_DOWN = 0x7FFFFF02,      // FrameMsgKey: a key a child control left to its parent
};

using CtlDefCanFocusMsg = TFrameMsgDesc<CTL_DEF_MSG_CAN_FOCUS, void, bool>;
using CtlDefSetFocusableMsg = TFrameMsgDesc<CTL_DEF_MSG_SET_FOCUSABLE, TFrameValue<bool>>;
using CtlDefKeyDownMsg = TFrameMsgDesc<CTL_DEF_MSG_KEY_DOWN, FrameMsgKey>;

// The plain look every control draws with (ARGB).
enum : uint32_t {
    CTL_COLOR_FACE = 0xFF3A4452,          // a control's face
    CTL_COLOR_FACE_HOVER = 0xFF4A5668,    // under the mouse
    CTL_COLOR_FACE_PUSHED = 0xFF262E38,   // pressed
    CTL_COLOR_FACE_DISABLED = 0xFF30343A, // disabled
    CTL_COLOR_BORDER = 0xFF8090A4,
    CTL_COLOR_BORDER_FOCUS = 0xFFFFC850, // the focus frame, drawn inside the border
    CTL_COLOR_TEXT = 0xFFF0F0F0,
    CTL_COLOR_TEXT_DISABLED = 0xFF808488,
    CTL_COLOR_MARK = 0xFF70C8FF, // a check mark, a radio dot, a selection
    CTL_COLOR_WELL = 0xFF1C2228, // the inside of a box a player fills in (check box, edit)
    CTL_COLOR_DIALOG = 0xFF242A32,
};

// Whether the frame would take the keyboard focus now: shown, enabled in its
// tree and focusable.
bool CtlIsFocusable(FrameId frameId);
void CtlSetFocusable(FrameId frameId, bool focusable);
// The focusable descendant of container that follows from (0: before the
// first) in focus order, or precedes it with backward; wraps around at the
// ends. 0 when container holds none.
FrameId CtlFindNextFocus(FrameId container, FrameId from, bool backward);
// Moves the focus within container from the focus frame (or from before
// the first when the focus is elsewhere) and returns the new focus frame, 0
// when none was found.
FrameId CtlMoveFocus(FrameId container, bool backward);

// Drawing states of a control, as its build of content sees them.
bool CtlIsHovered(FrameId frameId);
bool CtlIsDisabled(FrameId frameId);

// One pixel in frame units, at least one unit: the width of the lines the
// controls draw, so that no scale loses them between pixels.
float CtlGetLineWidth();
// A rectangle of fill with a border of one line of border's colour inside
// its edges (alpha 0: no border), into the layer. The models of one layer
// draw in no set order: what overlaps goes into a higher layer.
void CtlDrawBox(FrameId frameId, const FrameRect& rect, uint32_t fill, uint32_t border, uint32_t layer);
// A frame of width units inside rect's edges, nothing inside.
void CtlDrawOutline(FrameId frameId, const FrameRect& rect, float width, uint32_t color, uint32_t layer);
