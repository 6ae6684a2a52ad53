// The control messages and notifications of the engine's controls.
//
// Controls are frame classes. A control message is a frame message of
// FRAME_MSG_EX (70) and up, sent with FrameSendMessage; its number means
// something only to the class it is sent to, so the numbers below are given
// per control. A notification goes to the parent with FrameNotifyParent;
// numbers from FRAME_NOTIFY_EX (6) up belong to the control that sends them.
// Some messages go the other way: a control asks the classes above it in its
// chain (the screens' classes built over the engine's) for procedures, looks
// or drawing; those are marked "asked".
//
// Where the users of a control gave one number two meanings, one meaning was
// kept:
//   - mark-up text 70: "clear" (a second user named it "decode again"); the
//     re-decode of a kept coded text is CTL_TEXTML_MSG_REDECODE (81);
//   - edit notifications: 7 focus gained, 8 focus lost, 9 Enter, 10 Escape,
//     11 Tab (one user read 8 as Enter; the dialogs press their default
//     button on 9, which only this reading keeps);
//   - drop list 78: the data word of the item at an index (named both
//     CtlDropListGetItemData and CtlDropListFindData: one message);
//   - frame list 83: the spacing (CtlFrameListSetSpacing); the measure
//     procedure a user put at 83 is CTL_FLIST_MSG_SET_MEASURE_PROC (89);
//   - frame list 87: answers whether an item is selected, the code through
//     its out cell (one user read the code as the answer);
//   - page control 73: the selected page's code (the button's 73 is its
//     pushed state: another class, another meaning);
//   - image control 72: {material, texture rectangle, width, height, offset}
//     (users passed subsets of this record);
//   - progress bar 74 / text 74: the maximum of a bar, the colour of a text
//     (two classes).
#pragma once

#include "engine/frame/frapi.h"

#include <cstdint>

// Buttons (CtlBtnProc, ctlbtn.h) --------------------------------------------------

enum : uint32_t {
    CTL_BTN_MSG_CLICK = 70,          // press as a click would; ignored while disabled
    CTL_BTN_MSG_SET_CHECKED = 71,    // value: checked; no notification
    CTL_BTN_MSG_IS_CHECKED = 72,     // reply: bool checked (fatal without a reply: "checked")
    CTL_BTN_MSG_GET_STATE = 73,      // reply: bool pushed (fatal without a reply: "pushed")
    CTL_BTN_MSG_SET_CODED_TEXT = 76, // msg: coded label
    CTL_BTN_MSG_SET_TEXT = 77,       // msg: plain label
    CTL_BTN_MSG_DRAW_LABEL = 79,     // asked: draw the label (CtlBtnMsgDrawLabel); 1 when drawn
    CTL_BTN_MSG_CHECK_METRICS = 80,  // asked: the check box's metrics (CtlBtnCheckMetrics)
};
enum : uint32_t {
    CTL_BTN_NOTIFY_CLICKED = 6,
    CTL_BTN_NOTIFY_CHECKED = 7,
    CTL_BTN_NOTIFY_UNCHECKED = 8,
};
enum : uint32_t {
    CTL_BTN_STYLE_CHECK = 0x8000,        // toggles: a check box
    CTL_BTN_STYLE_RADIO = 0x40000,       // one of its group
    CTL_BTN_STYLE_GROUP_FIRST = 0x80000, // the first radio button of a group
};

// Text (CtlTextProc) -----------------------------------------------------------

enum : uint32_t {
    CTL_TEXT_MSG_GET_CODED_TEXT = 70,
    CTL_TEXT_MSG_GET_DECODED_TEXT = 72, // msg: {max characters, out buffer}
    CTL_TEXT_MSG_SET_MODEL_COLOR = 73,  // msg: const uint32_t* ARGB; style CTL_TEXT_STYLE_MODEL only
    CTL_TEXT_MSG_SET_COLOR = 74,        // msg: const uint32_t* ARGB; 0 the style's colour
    CTL_TEXT_MSG_SET_ALIGN = 75,        // value: alignment flags (8, 64 centred)
    CTL_TEXT_MSG_SET_CODED_TEXT = 76,
    CTL_TEXT_MSG_SET_TEXT = 77, // plain text
};
enum : uint32_t {
    CTL_TEXT_NOTIFY_DECODED = 6,
};
enum : uint32_t {
    CTL_TEXT_STYLE_MODEL = 0x100000,
};

// Mark-up text (CtlTextMlProc) -------------------------------------------------

enum : uint32_t {
    CTL_TEXTML_MSG_CLEAR = 70,
    CTL_TEXTML_MSG_GET_ANCHOR_TEXT = 71,    // {anchor key, max characters, out}: each anchor's text, in order
    CTL_TEXTML_MSG_GET_ANCHOR_TEXT_EX = 72, // {anchor key, TArray out}: the same appended to an array
    CTL_TEXTML_MSG_GET_CODED_TEXT = 74,     // reply {text, length}: a copy freed by the caller
    CTL_TEXTML_MSG_SET_LINK_COLOR = 75,     // by pointer, default 0xFF64BEEB
    CTL_TEXTML_MSG_SET_INDENT = 76,         // value: the indent of the hanging-indent style
    CTL_TEXTML_MSG_SET_HOVER_COLOR = 77,    // by pointer, default 0xFF78D2FF
    CTL_TEXTML_MSG_SET_COLOR_SLOT = 78,     // by pointer: the text colour; alpha 0 the style's
    CTL_TEXTML_MSG_SET_OPTION = 79,         // 1: report the decoded text (8) before it is shown
    CTL_TEXTML_MSG_SET_STYLE = 80,          // layout flag word (CTL_TEXTML_STYLE_*)
    CTL_TEXTML_MSG_REDECODE = 81,           // decode the kept coded text again
    CTL_TEXTML_MSG_SET_CODED_TEXT = 82,
    CTL_TEXTML_MSG_SET_IMAGE_LIST = 83, // {image list or null, image count}: the images of <img=ID>
};
enum : uint32_t {
    CTL_TEXTML_NOTIFY_LINKS = 6, // the links {key, text} after formatting: param count, data the list
    CTL_TEXTML_NOTIFY_ANCHOR_CLICKED = 7, // param the anchor key, data the click flags
    CTL_TEXTML_NOTIFY_DECODED = 8,        // the decoded text's array, which the parent may rewrite in place
    CTL_TEXTML_NOTIFY_SHOWN = 9,
};

// Text button (CtlTextBtnProc) -------------------------------------------------

enum : uint32_t {
    CTL_TEXTBTN_MSG_GET_TEXT = 73,   // {capacity, out}
    CTL_TEXTBTN_MSG_GET_LENGTH = 74, // reply: characters
    CTL_TEXTBTN_MSG_SET_COLOR = 75,
    CTL_TEXTBTN_MSG_SET_PARAMS = 76,
    CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77,
    CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,
};
enum : uint32_t {
    CTL_TEXTBTN_NOTIFY_CLICKED = 6,
};

// Edit (CtlEditProc, CtlEditAutocompleteProc) ----------------------------------

enum : uint32_t {
    CTL_EDIT_MSG_IS_READ_ONLY = 70,  // reply: bool (fatal without a reply: "readOnly")
    CTL_EDIT_MSG_GET_TEXT = 71,      // {max characters with the terminator, out}
    CTL_EDIT_MSG_GET_LENGTH = 72,    // reply: characters without the terminator
    CTL_EDIT_MSG_SET_MARKS = 73,     // {count, flags}: marked characters draw as invalid; count 0 clears
    CTL_EDIT_MSG_SET_MAX_CHARS = 74, // value: with the terminator, at least 1 ("charCount >= 1")
    CTL_EDIT_MSG_SET_READ_ONLY = 75, // value: flag
    CTL_EDIT_MSG_SET_HINT = 76,      // coded text shown while empty, or null
    CTL_EDIT_MSG_SET_SELECTION = 77, // {caret, selection end}
    CTL_EDIT_MSG_SET_TEXT = 78,
    CTL_EDIT_MSG_GET_TOOLTIP = 80,    // asked: {text, procedure}
    CTL_EDIT_MSG_GET_IME_PROCS = 81,  // asked: {candidate list, reading window, scroll bar}
    CTL_EDIT_MSG_GET_POPUP_LOOK = 83, // asked (auto-completion): the seven-word popup look
};
enum : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11,
};
enum : uint32_t {
    CTL_EDIT_STYLE_TRIM_TRAILING = 0x100000, // one trailing white-space character is not counted
};

// Input-method windows (CtlImeCandProc, CtlImeReadingProc) ------------------------

enum : uint32_t {
    CTL_IME_MSG_GET_PART_PROCS = 71, // asked by the candidate list
};

// Drop list (CtlDropListProc) --------------------------------------------------

enum : uint32_t {
    CTL_DROPLIST_MSG_ADD_ITEM = 70,    // {coded text, data}: shown in sorted order
    CTL_DROPLIST_MSG_APPEND_ITEM = 71, // {coded text, data}: shown at the end
    CTL_DROPLIST_MSG_CLEAR = 72,
    CTL_DROPLIST_MSG_CLOSE = 73,
    CTL_DROPLIST_MSG_GET_COUNT = 74,
    CTL_DROPLIST_MSG_GET_LIST_LOOK = 75, // asked: {list frame procedure, four list offsets}
    CTL_DROPLIST_MSG_GET_SELECTION = 76, // reply: index, -1 none
    CTL_DROPLIST_MSG_GET_ITEM_TEXT = 77, // {index, max characters, out}
    CTL_DROPLIST_MSG_GET_ITEM_DATA = 78, // index ("msg->index < prop->items.Count()")
    CTL_DROPLIST_MSG_OPEN = 79,
    CTL_DROPLIST_MSG_SET_LIST_HEIGHT = 80,
    CTL_DROPLIST_MSG_SELECT = 81, // without a notification
    CTL_DROPLIST_MSG_SET_SORT_PROC = 82,
};
enum : uint32_t {
    CTL_DROPLIST_NOTIFY_SELECTED = 6, // the player chose: the new index
    CTL_DROPLIST_NOTIFY_OPENING = 8,
};

// Frame list (CtlFrameListProc, CtlFrameListSelectProc) ---------------------------

enum : uint32_t {
    CTL_FLIST_MSG_CLEAR = 70,
    CTL_FLIST_MSG_ADD_ITEM = 71,    // {styles, code, procedure, create parameter} -> item frame
    CTL_FLIST_MSG_REMOVE_ITEM = 72, // code ("itemFrameId")
    CTL_FLIST_MSG_GET_RELATED = 73, // {relation, sibling code, out code}
    CTL_FLIST_MSG_GET_RELATED_SHOWN = 74,
    CTL_FLIST_MSG_GET_ITEM_FRAME = 75, // code -> frame or 0
    CTL_FLIST_MSG_GET_ITEM_RECT = 76,
    CTL_FLIST_MSG_IS_EMPTY = 77,
    CTL_FLIST_MSG_IS_ITEM_SHOWN = 78,
    CTL_FLIST_MSG_MOVE_ITEM = 79, // {code, relation, sibling code}
    CTL_FLIST_MSG_RESORT = 80,
    CTL_FLIST_MSG_RESORT_ITEM = 81,
    CTL_FLIST_MSG_SET_PLACE_PROC = 82,
    CTL_FLIST_MSG_SET_SPACING = 83,
    CTL_FLIST_MSG_SET_SORT_PROC = 84, // compare(a, b): true when a goes after b; sorts at once
    CTL_FLIST_MSG_SHOW_ITEM = 85,     // {code, show}
    CTL_FLIST_MSG_CLEAR_SELECTION = 86,
    CTL_FLIST_MSG_GET_SELECTION = 87, // reply: whether an item is selected; out code
    CTL_FLIST_MSG_SELECT = 88,        // code
    CTL_FLIST_MSG_SET_MEASURE_PROC = 89,
};
enum : uint32_t {
    CTL_FLIST_RELATION_AFTER = 0,
    CTL_FLIST_RELATION_BEFORE = 1,
    CTL_FLIST_RELATION_FIRST = 2,
    CTL_FLIST_RELATION_LAST = 3,
};
// Sent to items by the selecting list.
enum : uint32_t {
    CTL_FLIST_ITEM_MSG_DESELECTED = 70,
    CTL_FLIST_ITEM_MSG_SELECTED = 71,
};
enum : uint32_t {
    CTL_FLIST_NOTIFY_ITEM = 6,              // an item's notification block {frame, code, id, param, data}
    CTL_FLIST_NOTIFY_SELECTION_CLEARED = 7, // {old code}
    CTL_FLIST_NOTIFY_SELECTED = 8,          // {code}
    CTL_FLIST_ITEM_NOTIFY_SELECT = 7,       // an item asks to be selected
};
enum : uint32_t {
    CTL_FLIST_STYLE_SELECT_FIRST = 0x10000, // the selecting list selects the first item added
};

// Page control (CtlPageProc) ------------------------------------------------------

enum : uint32_t {
    CTL_PAGE_MSG_ADD_PAGE = 70, // {tab caption, page styles, page code, procedure, create parameter} -> page
    CTL_PAGE_MSG_DISABLE = 71,
    CTL_PAGE_MSG_ENABLE = 72,
    CTL_PAGE_MSG_GET_SELECTED = 73,
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74,
    CTL_PAGE_MSG_GET_TAB_CODE = 75,
    CTL_PAGE_MSG_IS_ENABLED = 76,
    CTL_PAGE_MSG_SELECT = 77,
    CTL_PAGE_MSG_GET_PART_PROCS = 78, // asked: {page procedure, button procedure, metrics}
};
enum : uint32_t {
    CTL_PAGE_NOTIFY_SELECTED = 6, // {page code}
    CTL_PAGE_NOTIFY_PAGE = 7,     // {page code, the page's notification, its parameter}
};

// Scroll bar (CtlScrollProc) and slider (CtlSliderProc) -----------------------------

enum : uint32_t {
    CTL_SCROLL_MSG_GET_WIDTH = 70, // asked: the bar's width
    CTL_SCROLL_MSG_GET_POS = 73,
    CTL_SCROLL_MSG_GET_RANGE = 74, // out {min, max}
    CTL_SCROLL_MSG_SET_POS = 78,
    CTL_SCROLL_MSG_SET_RANGE = 79, // {min, max}
};
enum : uint32_t {
    CTL_SCROLL_PART_LINE_BACK = 1, // the arrows, the track and the thumb, as FRAME_MSG_CONTENT kinds
    CTL_SCROLL_PART_LINE_FORWARD = 2,
    CTL_SCROLL_PART_TRACK = 3,
    CTL_SCROLL_PART_THUMB = 4,
};
enum : uint32_t {
    CTL_SCROLL_NOTIFY_LINE_FORWARD = 6,
    CTL_SCROLL_NOTIFY_LINE_BACK = 7,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 9,
    CTL_SCROLL_NOTIFY_MOVED = 10, // parameter: the position
};
enum : uint32_t {
    CTL_SLIDER_MSG_SET_VALUE = 71,
};
enum : uint32_t {
    CTL_SLIDER_NOTIFY_MOVING = 7, // the value while the thumb is dragged
    CTL_SLIDER_NOTIFY_CHANGED = 8,
};

// Scrolling view (CtlViewProc) ------------------------------------------------------

enum : uint32_t {
    CTL_VIEW_MSG_GET_SCROLL_V = 0x7FFFFFF3,
    CTL_VIEW_MSG_SET_SCROLL_V = 0x7FFFFFF4,
    CTL_VIEW_MSG_SET_SCROLL_PARAMS = 0x7FFFFFF5, // {view, 0, page procedure, page parameter}
    CTL_VIEW_MSG_SET_FLAGS = 0x7FFFFFF6,
    CTL_VIEW_MSG_SET_SCROLL_H = 0x7FFFFFF7,
    CTL_VIEW_MSG_GET_SCROLL_BAR_PROC = 0x7FFFFFFD, // asked
    CTL_VIEW_MSG_GET_SCROLL_H = 0x7FFFFFFE,
};
enum : uint32_t {
    CTL_VIEW_NOTIFY_SCROLL_CHANGED = 0x7FFFFFFF, // {.., position, range}
};

// Image (CtlImgProc) and image-list image (CtlImageListProc) ------------------------

enum : uint32_t {
    CTL_IMG_MSG_SET_IMAGE = 72,      // {material, texture rectangle, width, height, offset}
    CTL_IMG_MSG_SET_TRANSFORMS = 73, // {count, twelve floats and a flag word each}
};
enum : uint32_t {
    CTL_IMGLIST_MSG_GET_IMAGE = 70, // reply {image list, index}
    CTL_IMGLIST_MSG_GET_INDEX = 71,
    CTL_IMGLIST_MSG_SET_INDEX = 72,
    CTL_IMGLIST_MSG_SET_IMAGE = 73, // {image list, index}
};

// Progress bar (CtlProgressProc) ------------------------------------------------------

enum : uint32_t {
    CTL_PROGRESS_MSG_SET_VALUE = 72,
    CTL_PROGRESS_MSG_SET_RATE = 73, // float increments per second
    CTL_PROGRESS_MSG_SET_MAX = 74,
    CTL_PROGRESS_MSG_SET_TEXT = 76, // coded text
    CTL_PROGRESS_MSG_DRAW = 78,     // asked
    CTL_PROGRESS_MSG_CHANGED = 79,  // asked: a change notice
};

// Message box (DlgMsgProc, engine/dialog/dlgmsg.h) --------------------------------------
//
// Buttons 2, 4 and 6 (child codes): a press of button n notifies n + 5.

enum : uint32_t {
    DLG_MSG_MSG_GET_PART_PROCS = 70, // asked on creation: {button procedure, text view procedure}
    DLG_MSG_MSG_SET_BODY = 72,       // coded text
    DLG_MSG_MSG_SET_LABEL_2 = 73,    // coded text
    DLG_MSG_MSG_SET_LABEL_4 = 76,
    DLG_MSG_MSG_SET_LABEL_6 = 78,
};
enum : uint32_t {
    DLG_MSG_NOTIFY_BUTTON_2 = 7,
    DLG_MSG_NOTIFY_BUTTON_4 = 9,  // the refusing button
    DLG_MSG_NOTIFY_BUTTON_6 = 11, // the confirming button
};
// The buttons shown: 6 with DLG_MSG_STYLE_BUTTON_6, 4 with
// DLG_MSG_STYLE_BUTTON_4, 2 with DLG_MSG_STYLE_BUTTON_2 or
// DLG_MSG_STYLE_CANCEL_2, and 2 alone when no style asks for a button.
// Enter presses 6, else 2; Escape presses 2 with DLG_MSG_STYLE_CANCEL_2,
// else 4, else 2.
enum : uint32_t {
    DLG_MSG_STYLE_CANCEL_2 = 0x1000,  // button 2, as a cancel button
    DLG_MSG_STYLE_BUTTON_4 = 0x4000,  // button 4: refuse
    DLG_MSG_STYLE_BUTTON_2 = 0x8000,  // button 2: acknowledge
    DLG_MSG_STYLE_BUTTON_6 = 0x10000, // button 6: confirm
    DLG_MSG_STYLE_KEEP = 0x100000,    // stays after a press
};
