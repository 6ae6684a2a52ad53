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
//   - scroll bar parts: 3 the thumb and 4 the track, as the game's scroll
//     bar draws them (one user's line listed 3 as the track);
//   - image control 72: {material, texture rectangle, width, height, offset}
//     (users passed subsets of this record);
//   - progress bar 74 / text 74: the maximum of a bar, the colour of a text
//     (two classes);
//   - list 78: the default item record the list asks of the classes above
//     (the drop list's 78, an item's data word, is another class's; the
//     list's own messages keep clear of 78 and of the asked 89-91).
#pragma once

#include "engine/frame/frtree.h"

#include <cstdint>

// Buttons (CtlBtnProc, ctlbtn.h) --------------------------------------------------

enum : uint32_t {
    CTL_BTN_MSG_CLICK = 70,          // press as a click would; ignored while disabled
    CTL_BTN_MSG_SET_CHECKED = 71,    // value: checked; no notification
    CTL_BTN_MSG_IS_CHECKED = 72,     // reply: bool checked (fatal without a reply: "checked")
    CTL_BTN_MSG_GET_STATE = 73,      // reply: bool pushed (fatal without a reply: "pushed")
    CTL_BTN_MSG_GET_TEXT = 74,       // CtlTextBuffer {max characters, out}; reply: length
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
// The FRAME_MSG_CONTENT kinds of a button: its face, the frame's background
// part that the frame system asks for, and a check box's or radio button's
// box, which the button asks for (value: CTL_BTN_STATE_* bits).
enum : uint32_t {
    CTL_BTN_PART_FACE = 0,
    CTL_BTN_PART_CHECK = 1,
};
enum : uint32_t {
    CTL_BTN_STYLE_CHECK = 0x8000,        // toggles: a check box
    CTL_BTN_STYLE_RADIO = 0x40000,       // one of its group
    CTL_BTN_STYLE_GROUP_FIRST = 0x80000, // the first radio button of a group
};

// Text (CtlTextProc) -----------------------------------------------------------

enum : uint32_t {
    CTL_TEXT_MSG_GET_CODED_TEXT = 70,   // CtlTextBuffer {max characters, out}; reply: length
    CTL_TEXT_MSG_GET_DECODED_TEXT = 72, // CtlTextBuffer {max characters, out}; reply: length
    CTL_TEXT_MSG_SET_MODEL_COLOR = 73,  // msg: const uint32_t* ARGB tint; style CTL_TEXT_STYLE_MODEL only
    CTL_TEXT_MSG_SET_COLOR = 74,        // msg: const uint32_t* ARGB; 0 the style's colour
    CTL_TEXT_MSG_SET_ALIGN = 75,        // value: alignment flags (CTL_TEXT_ALIGN_*)
    CTL_TEXT_MSG_SET_CODED_TEXT = 76,
    CTL_TEXT_MSG_SET_TEXT = 77, // plain text
};
enum : uint32_t {
    CTL_TEXT_NOTIFY_DECODED = 6, // parameter: the decoded text, valid during the notification
};
enum : uint32_t {
    CTL_TEXT_STYLE_MODEL = 0x100000, // the text's models take the tint of 73
};
// Alignment flags of text 75 and text button 76; without any, the text starts
// at the top-left corner and wraps.
enum : uint32_t {
    CTL_TEXT_ALIGN_RIGHT = 0x4,
    CTL_TEXT_ALIGN_VCENTER = 0x8,
    CTL_TEXT_ALIGN_HCENTER = 0x10,
    CTL_TEXT_ALIGN_BOTTOM = 0x20,
    CTL_TEXT_ALIGN_CENTER = 0x40, // both ways
    CTL_TEXT_ALIGN_SINGLE_LINE = 0x80,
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
    CTL_TEXTBTN_MSG_GET_TEXT = 73,        // {capacity, out}: the decoded text
    CTL_TEXTBTN_MSG_GET_LENGTH = 74,      // reply: characters
    CTL_TEXTBTN_MSG_SET_COLOR = 75,       // const uint32_t* ARGB
    CTL_TEXTBTN_MSG_SET_PARAMS = 76,      // value: alignment flags (CTL_TEXT_ALIGN_*)
    CTL_TEXTBTN_MSG_SET_HOVER_COLOR = 77, // const uint32_t* ARGB
    CTL_TEXTBTN_MSG_SET_CODED_TEXT = 79,
};
enum : uint32_t {
    CTL_TEXTBTN_NOTIFY_CLICKED = 6,
    // After the text control's own CTL_TEXT_NOTIFY_DECODED, parameter 0: the
    // button shows a new text, so a list sorted by it may place it again.
    CTL_TEXTBTN_NOTIFY_TEXT_SHOWN = 8,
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
    CTL_EDIT_MSG_GET_TEXT_LOOK = 79,  // asked: {colour, text style} of the text
    CTL_EDIT_MSG_GET_TOOLTIP = 80,    // asked: {text, procedure}
    CTL_EDIT_MSG_GET_IME_PROCS = 81,  // asked: {candidate list, reading window, scroll bar}
    CTL_EDIT_MSG_SET_WORDS = 82,      // auto-completion: {count, words}
    CTL_EDIT_MSG_GET_POPUP_LOOK = 83, // asked (auto-completion): the seven-word popup look
    CTL_EDIT_MSG_REDRAW = 84,
    CTL_EDIT_MSG_GET_SELECTION = 85, // reply: {caret, selection end}
};
// The FRAME_MSG_CONTENT kinds an edit field draws with.
enum : uint32_t {
    CTL_EDIT_PART_BACKGROUND = 0,
    CTL_EDIT_PART_CARET = 1,
    CTL_EDIT_PART_SELECTION = 2,
    CTL_EDIT_PART_MARK = 3, // under a marked character
    CTL_EDIT_PART_IME_INDICATOR = 12,
    CTL_EDIT_PART_COMPOSITION = 13, // under the text being composed
};
enum : uint32_t {
    CTL_EDIT_NOTIFY_CHANGED = 6,
    CTL_EDIT_NOTIFY_FOCUS_GAINED = 7,
    CTL_EDIT_NOTIFY_FOCUS_LOST = 8,
    CTL_EDIT_NOTIFY_ENTER = 9,
    CTL_EDIT_NOTIFY_ESCAPE = 10,
    CTL_EDIT_NOTIFY_TAB = 11, // parameter: 1 with Shift held
};
enum : uint32_t {
    CTL_EDIT_STYLE_TRIM_TRAILING = 0x100000, // one trailing white-space character is not counted
    CTL_EDIT_STYLE_PASSWORD = 0x1000000,     // characters shown as '*', never copied out
};

// Input-method windows (CtlImeCandProc, CtlImeReadingProc) ------------------------

enum : uint32_t {
    CTL_IME_MSG_GET_PART_PROCS = 71, // asked by the candidate list
    CTL_IME_MSG_SET_CANDIDATES = 72, // msg: const FrameMsgImeCandidates*: the candidate list's new page
    CTL_IME_MSG_SET_READING = 73,    // msg: const FrameMsgImeReading*: the reading window's new reading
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
    CTL_DROPLIST_MSG_DRAW_ITEM_TEXT = 84, // asked: draw the box's text (FrameMsgText)
    CTL_DROPLIST_MSG_RESERVED = 85,       // between the drop list and its open list only
};
// The FRAME_MSG_CONTENT kind of a drop list's box and of its open list's
// box: the frame's background part, which the frame system asks for.
enum : uint32_t {
    CTL_DROPLIST_PART_BOX = 0,
};
enum : uint32_t {
    CTL_DROPLIST_BOX_DISABLED = 0x1,
    CTL_DROPLIST_BOX_OPEN = 0x2,
    CTL_DROPLIST_BOX_HOVER = 0x4,
    CTL_DROPLIST_BOX_FOCUS = 0x8,
};
enum : uint32_t {
    CTL_DROPLIST_TEXT_DISABLED = 0x1, // CTL_DROPLIST_MSG_DRAW_ITEM_TEXT's state word
    CTL_DROPLIST_TEXT_OPEN = 0x2,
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

// List (CtlListProc) ---------------------------------------------------------------
//
// Rows of text items; an item's index is its row, so a sorted list moves
// indices when items arrive. 78 and 89-91 are asked of the classes above.

enum : uint32_t {
    CTL_LIST_MSG_CLEAR = 70,
    CTL_LIST_MSG_ADD_ITEM = 71,           // const CtlListItemMsg* -> reply uint32_t: its row
    CTL_LIST_MSG_INSERT_ITEM = 72,        // const CtlListInsertMsg*: before a row (at the end past them)
    CTL_LIST_MSG_REMOVE_ITEM = 73,        // value: row ("index < list->items.Count()")
    CTL_LIST_MSG_GET_COUNT = 74,          // reply uint32_t
    CTL_LIST_MSG_GET_SELECTION = 75,      // reply int32_t, -1 none
    CTL_LIST_MSG_SELECT = 76,             // value: row, -1 none; no notification; scrolled into view
    CTL_LIST_MSG_GET_ITEM = 77,           // CtlListGetItemMsg {row, out}: data, parameter, flags
    CTL_LIST_MSG_GET_ITEM_LOOK = 78,      // asked: reply CtlListItemLook (28 bytes), the defaults first
    CTL_LIST_MSG_GET_ITEM_TEXT = 79,      // CtlListTextMsg {row, max characters, out}; reply: length
    CTL_LIST_MSG_SET_SORT_PROC = 80,      // value: CtlListCompareProc, null: the order of adding
    CTL_LIST_MSG_FIND_DATA = 81,          // value: data word -> reply int32_t first row holding it, -1
    CTL_LIST_MSG_GET_TOP = 82,            // reply int32_t: the first row shown
    CTL_LIST_MSG_SET_TOP = 83,            // value: row, kept in the scroll range
    CTL_LIST_MSG_ENABLE_ITEM = 84,        // CtlListEnableMsg {row, enable}
    CTL_LIST_MSG_DRAW_TEXT = 89,          // asked: draw a row's text (FrameMsgText, data: row)
    CTL_LIST_MSG_DRAW_TEXT_DISABLED = 90, // asked: the same for a disabled item
    CTL_LIST_MSG_DRAW_TEXT_SELECTED = 91, // asked: the same for the selected item
};
// The FRAME_MSG_CONTENT kinds a list asks for: its box in layer 0 (value:
// CTL_LIST_BOX_* bits) and each row shown (value: CTL_LIST_ROW_* bits) in
// layer 1; the list itself draws a plain box and the selection and hover.
enum : uint32_t {
    CTL_LIST_PART_BOX = 0,
    CTL_LIST_PART_ROW = 1,
};
enum : uint32_t {
    CTL_LIST_BOX_FOCUS = 0x1,
};
enum : uint32_t {
    CTL_LIST_ROW_SELECTED = 0x1,
    CTL_LIST_ROW_HOVER = 0x2,
    CTL_LIST_ROW_DISABLED = 0x4,
};
enum : uint32_t {
    CTL_LIST_NOTIFY_SELECTED = 6,     // the player changed the selection: the new row
    CTL_LIST_NOTIFY_DOUBLE_CLICK = 7, // a double click on a row: the row
};
enum : uint32_t {
    CTL_LIST_ITEM_DISABLED = 0x1, // shown with 90, never selected by the player
};

// Selectable text (CtlSelectableTextProc) -------------------------------------------
//
// 70 and 71 are the frame list's selection messages to its items, so that a
// selecting frame list of selectable texts shows its selection.

enum : uint32_t {
    CTL_SELTEXT_MSG_DESELECT = 70,            // = CTL_FLIST_ITEM_MSG_DESELECTED
    CTL_SELTEXT_MSG_SELECT = 71,              // = CTL_FLIST_ITEM_MSG_SELECTED
    CTL_SELTEXT_MSG_SET_STATE = 72,           // value: the state word (CTL_SELTEXT_STATE_*)
    CTL_SELTEXT_MSG_GET_STATE = 73,           // reply uint32_t (fatal without a reply: "state")
    CTL_SELTEXT_MSG_IS_SELECTED = 74,         // reply bool (fatal without a reply: "selected")
    CTL_SELTEXT_MSG_SET_CODED_TEXT = 76,      // coded text
    CTL_SELTEXT_MSG_SET_TEXT = 77,            // plain text
    CTL_SELTEXT_MSG_GET_TEXT = 78,            // CtlSelTextBuffer {max characters, out}; reply: length
    CTL_SELTEXT_MSG_DRAW_LABEL = 80,          // asked: draw the label (FrameMsgText, words[2] state)
    CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED = 81, // asked: the same while selected
    CTL_SELTEXT_MSG_DRAW_HIGHLIGHT = 82,      // asked: CtlSelTextHighlight; 1 when drawn
};
enum : uint32_t {
    CTL_SELTEXT_STATE_HOVER = 0x1, // highlighted while the mouse is over it
};
// The state bits of the label messages (FrameMsgText words[2]).
enum : uint32_t {
    CTL_SELTEXT_LABEL_DISABLED = 0x1,
    CTL_SELTEXT_LABEL_HOVER = 0x2,
};
enum : uint32_t {
    CTL_SELTEXT_NOTIFY_CLICKED = 7, // = CTL_FLIST_ITEM_NOTIFY_SELECT: a selecting list selects it
    CTL_SELTEXT_NOTIFY_DOUBLE_CLICK = 8,
    CTL_SELTEXT_NOTIFY_TEXT = 9, // a coded label's text arrived (parameter 0): a sorted list places it again
};

// Page control (CtlPageProc) ------------------------------------------------------

enum : uint32_t {
    CTL_PAGE_MSG_ADD_PAGE = 70,       // const CtlPageAdd* -> reply FrameId: the hidden page
    CTL_PAGE_MSG_DISABLE = 71,        // value: page code; its tab takes no clicks
    CTL_PAGE_MSG_ENABLE = 72,         // value: page code
    CTL_PAGE_MSG_GET_SELECTED = 73,   // reply uint32_t: the shown page's code, CTL_PAGE_NONE without pages
    CTL_PAGE_MSG_GET_PAGE_FRAME = 74, // value: page code -> reply FrameId, 0 for no such page
    CTL_PAGE_MSG_GET_TAB_CODE = 75,   // value: a tab button's frame -> reply uint32_t page code
    CTL_PAGE_MSG_IS_ENABLED = 76,     // value: page code -> reply bool
    CTL_PAGE_MSG_SELECT = 77,         // value: page code; shows it without a notification
    CTL_PAGE_MSG_GET_PART_PROCS = 78, // asked: reply CtlPageParts*, filled with the defaults first
};
enum : uint32_t {
    CTL_PAGE_NOTIFY_SELECTED = 6, // a tab was chosen: parameter the page code, data the page frame
    CTL_PAGE_NOTIFY_PAGE = 7, // parameter: const CtlPageNotify* {page code, notification, parameter, data}
};

// Scroll bar (CtlScrollProc) and slider (CtlSliderProc) -----------------------------
//
// Positions grow downward on a vertical bar and rightward on a horizontal
// one: "forward" is toward the second arrow. The scroll bar moves itself on
// clicks (by its line and page steps, kept in its range) and then notifies
// with the new position, so that a spinner with a range of {0, 1} still
// reports every click.

enum : uint32_t {
    CTL_SCROLL_MSG_GET_WIDTH =
        70, // asked: reply CtlScrollMetrics* {arrow width, arrow height}, 16 x 16 first
    CTL_SCROLL_MSG_GET_PRESSED_PART =
        71, // reply uint32_t: the part held pressed, 0 none (CtlImageListGetIndex reads it)
    CTL_SCROLL_MSG_GET_POS = 73,   // reply int32_t
    CTL_SCROLL_MSG_GET_RANGE = 74, // reply CtlScrollRange*
    CTL_SCROLL_MSG_SET_POS = 78,   // value: int32_t, kept in the range; no notification
    CTL_SCROLL_MSG_SET_RANGE = 79, // const CtlScrollRange*; max below min is taken as min
    CTL_SCROLL_MSG_SET_PAGE = 80,  // value: page size (thumb length and page step), 0 a fixed thumb
    CTL_SCROLL_MSG_SET_LINE = 81,  // value: line step, at least 1 (default 1)
};
// The parts, as FRAME_MSG_CONTENT kinds (value: CTL_SCROLL_STATE_* bits).
// The thumb is 3 and the track 4, as the game's scroll bar answers them
// (one user's line had the two the other way round).
enum : uint32_t {
    CTL_SCROLL_PART_LINE_BACK = 1, // the first arrow: top, or left
    CTL_SCROLL_PART_LINE_FORWARD = 2,
    CTL_SCROLL_PART_THUMB = 3,
    CTL_SCROLL_PART_TRACK = 4,
};
enum : uint32_t {
    CTL_SCROLL_STATE_PRESSED = 0x1,
    CTL_SCROLL_STATE_HOVER = 0x2,
    CTL_SCROLL_STATE_DISABLED = 0x4,
};
enum : uint32_t {
    CTL_SCROLL_NOTIFY_LINE_FORWARD = 6, // parameter of 6-10: the new position
    CTL_SCROLL_NOTIFY_LINE_BACK = 7,
    CTL_SCROLL_NOTIFY_PAGE_FORWARD = 8,
    CTL_SCROLL_NOTIFY_PAGE_BACK = 9,
    CTL_SCROLL_NOTIFY_MOVED = 10, // the thumb dragged, or a wheel turned over the bar
};
enum : uint32_t {
    CTL_SCROLL_STYLE_HORIZONTAL = 0x2000,
    CTL_SCROLL_STYLE_SPINNER = 0x8000, // the two arrows only
};
enum : uint32_t {
    CTL_SLIDER_MSG_SET_RANGE = 70,   // const CtlScrollRange*; the value is kept in it, without a notification
    CTL_SLIDER_MSG_SET_VALUE = 71,   // value: int32_t; no notification
    CTL_SLIDER_MSG_GET_VALUE = 72,   // reply int32_t
    CTL_SLIDER_MSG_GET_METRICS = 73, // asked: reply CtlSliderMetrics*, filled with the defaults first
};
enum : uint32_t {
    CTL_SLIDER_PART_TRACK = 1, // FRAME_MSG_CONTENT kinds (value: CTL_SCROLL_STATE_* bits)
    CTL_SLIDER_PART_THUMB = 2,
};
enum : uint32_t {
    CTL_SLIDER_NOTIFY_MOVING = 7,  // the value while the thumb is dragged, each time it changes
    CTL_SLIDER_NOTIFY_CHANGED = 8, // the value after a release, a click or a key that changed it
};

// Scrolling view (CtlViewProc) ------------------------------------------------------
//
// Every other control message sent to a view below the base's own
// (CTL_DEF_MSG_*) goes to its page, whose answer the view returns: a view
// holding a frame list is spoken to as the list.

enum : uint32_t {
    CTL_VIEW_MSG_GET_PAGE = 0x7FFFFFF0,          // reply FrameId, 0 without a page
    CTL_VIEW_MSG_CREATE_HEADER = 0x7FFFFFF1,     // const CtlViewPage* -> reply FrameId; replaces a header
    CTL_VIEW_MSG_GET_HEADER = 0x7FFFFFF2,        // reply FrameId, 0 without a header
    CTL_VIEW_MSG_GET_SCROLL_V = 0x7FFFFFF3,      // reply CtlViewScroll*
    CTL_VIEW_MSG_SET_SCROLL_V = 0x7FFFFFF4,      // value: int32_t position, kept in the range
    CTL_VIEW_MSG_SET_SCROLL_PARAMS = 0x7FFFFFF5, // const CtlViewPage* -> reply FrameId: a new page
    CTL_VIEW_MSG_SET_FLAGS = 0x7FFFFFF6,         // value: CTL_VIEW_FLAG_*
    CTL_VIEW_MSG_SET_SCROLL_H = 0x7FFFFFF7,
    CTL_VIEW_MSG_SET_LINE = 0x7FFFFFF8,            // value: a line in frame units (0: the font's height)
    CTL_VIEW_MSG_GET_SCROLL_BAR_PROC = 0x7FFFFFFD, // asked: reply FrameProc*, CtlScrollProc first
    CTL_VIEW_MSG_GET_SCROLL_H = 0x7FFFFFFE,
};
enum : uint32_t {
    CTL_VIEW_NOTIFY_SCROLL_CHANGED = 0x7FFFFFFF, // parameter: const CtlViewScroll*, once per changed axis
};
enum : uint32_t {
    CTL_VIEW_FLAG_SCROLL_H = 0x1,    // the page keeps its measured width and scrolls sideways
    CTL_VIEW_FLAG_BARS_ALWAYS = 0x2, // the bars show, disabled, while nothing scrolls
    CTL_VIEW_FLAG_FOLLOW_END = 0x4,  // a page that grows while scrolled to its end stays at its end
    CTL_VIEW_FLAG_NO_WHEEL = 0x8,
};

// Image (CtlImgProc) and image-list image (CtlImageListProc) ------------------------

enum : uint32_t {
    CTL_IMG_MSG_SET_IMAGE = 72,      // {material, texture rectangle, width, height, offset}
    CTL_IMG_MSG_SET_TRANSFORMS = 73, // {count, twelve floats and a flag word each}
};
enum : uint32_t {
    CTL_IMGLIST_MSG_GET_IMAGE = 70, // reply {image list, index}
    CTL_IMGLIST_MSG_GET_INDEX = 71, // reply: index
    CTL_IMGLIST_MSG_SET_INDEX = 72, // value: index
    CTL_IMGLIST_MSG_SET_IMAGE = 73, // {image list, index}
};

// Drag model (CtlDragModelProc) and model view (Ctl3dModelProc) ----------------------

enum : uint32_t {
    CTL_DRAGMODEL_MSG_SET_MODEL = 70, // HGrModel, or null
};
enum : uint32_t {
    CTL_3DMODEL_MSG_SET_CAMERA_POS = 70, // const float[3]
    CTL_3DMODEL_MSG_SET_LIGHT = 71,      // {direction, colour, factor, second colour, second factor}
    CTL_3DMODEL_MSG_SET_MODEL = 72,      // model file name
    CTL_3DMODEL_MSG_PLAY_ANIMATION = 73, // {sequence id, flags}
    CTL_3DMODEL_MSG_SET_GR_MODEL = 74,   // HGrModel, or null
    CTL_3DMODEL_MSG_SET_TARGET = 75,     // const float[3]: the point the camera looks at
    CTL_3DMODEL_MSG_LOAD_MODEL = 76,     // asked: {file name, out HGrModel}
    CTL_3DMODEL_MSG_GET_ANIMATION = 77,  // reply {sequence id, flags}
    CTL_3DMODEL_MSG_SET_OVERLAY = 78,    // HGrModel, or null: drawn with the model
};

// Progress bar (CtlProgressProc) ------------------------------------------------------

enum : uint32_t {
    CTL_PROGRESS_MSG_SET_VALUE = 72, // value
    CTL_PROGRESS_MSG_SET_RATE = 73,  // const float*: increments per second
    CTL_PROGRESS_MSG_SET_MAX = 74,   // value
    CTL_PROGRESS_MSG_SET_TEXT = 76,  // coded text, or null
    CTL_PROGRESS_MSG_DRAW = 78,      // asked: CtlProgressDraw
    CTL_PROGRESS_MSG_CHANGED = 79,   // asked: a change notice, CtlProgressState
    CTL_PROGRESS_MSG_GET_STATE = 80, // reply CtlProgressState
};

// Message box (DlgMsgProc, engine/dialog/dlgmsg.h) --------------------------------------
//
// Buttons 2 to 6 (child codes): a press of button n notifies n + 5.

enum : uint32_t {
    DLG_MSG_MSG_GET_PART_PROCS = 70, // asked on creation: {button procedure, text view procedure}
    DLG_MSG_MSG_SET_BODY = 72,       // coded text
    DLG_MSG_MSG_SET_LABEL_2 = 73,    // coded text
    DLG_MSG_MSG_SET_LABEL_3 = 75,
    DLG_MSG_MSG_SET_LABEL_4 = 76,
    DLG_MSG_MSG_SET_LABEL_5 = 77,
    DLG_MSG_MSG_SET_LABEL_6 = 78,
};
enum : uint32_t {
    DLG_MSG_NOTIFY_BUTTON_2 = 7,
    DLG_MSG_NOTIFY_BUTTON_3 = 8,
    DLG_MSG_NOTIFY_BUTTON_4 = 9, // the refusing button
    DLG_MSG_NOTIFY_BUTTON_5 = 10,
    DLG_MSG_NOTIFY_BUTTON_6 = 11, // the confirming button
};
// The buttons shown: 6 with DLG_MSG_STYLE_BUTTON_6, 5 and 4 and 3 with
// theirs, 2 with DLG_MSG_STYLE_BUTTON_2 or DLG_MSG_STYLE_CANCEL_2, and 2
// alone when no style asks for a button.
// Enter presses 6, else 2; Escape presses 2 with DLG_MSG_STYLE_CANCEL_2,
// else 4, else 2.
enum : uint32_t {
    DLG_MSG_STYLE_CANCEL_2 = 0x1000,   // button 2, as a cancel button
    DLG_MSG_STYLE_BUTTON_4 = 0x4000,   // button 4: refuse
    DLG_MSG_STYLE_BUTTON_2 = 0x8000,   // button 2: acknowledge
    DLG_MSG_STYLE_BUTTON_6 = 0x10000,  // button 6: confirm
    DLG_MSG_STYLE_BUTTON_3 = 0x400000, // buttons 3 and 5: further choices
    DLG_MSG_STYLE_BUTTON_5 = 0x800000,
    DLG_MSG_STYLE_KEEP = 0x100000, // stays after a press
};
