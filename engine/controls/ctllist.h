// Lists: rows of one-line text items in a box, one of them selected.
//
// An item is a coded text (decoded by the text system) or a plain text, a
// data word and a parameter word the caller keeps there. An item's index is
// its row: rows follow the order of adding and inserting, or, with a compare
// procedure (CTL_LIST_MSG_SET_SORT_PROC), the sorted order, in which a new
// item and an item whose coded text has just been decoded take their place
// (the selection follows its item).
//
// Input: a left click on an enabled row selects it and takes the keyboard
// focus; a double click then notifies CTL_LIST_NOTIFY_DOUBLE_CLICK. With
// the focus, Up/Down/Home/End/PageUp/PageDown move the selection over the
// enabled rows. A change the player made notifies CTL_LIST_NOTIFY_SELECTED
// with the new row; the messages change the selection without a
// notification. Rows that overflow the box scroll: the wheel moves three
// rows, and the selection moved by keys is kept in view. Other keys go on
// to the parent (Enter and Escape reach the dialog).
//
// Looks: the list asks the classes above for its item look
// (CTL_LIST_MSG_GET_ITEM_LOOK) when it first needs it. It asks its box as
// FRAME_MSG_CONTENT kind CTL_LIST_PART_BOX in layer 0, then for each row
// shown kind CTL_LIST_PART_ROW in layer 1 (the base draws a plain box, and
// the selection and hover bars)
// and the row's text with 89, 90 or 91 through FrameSendTextMessage {text,
// characters, rectangle (client units), words {FRAME_TEXT_* flags of the
// look, 0, CTL_LIST_ROW_*}, data: the row, outModels}. A class that draws a
// part answers without passing it on.
//
// It measures as all its rows, at the width it is given.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// The item look (CTL_LIST_MSG_GET_ITEM_LOOK's reply, 28 bytes): the list
// fills its defaults before it asks.
struct CtlListItemLook {
    float rowHeight;  // 0: the font's height and 4 units
    float indentLeft; // the text's inset from the row's edges
    float indentRight;
    float spacing;      // between rows
    uint32_t textFlags; // FRAME_TEXT_* of the row texts
    uint32_t textStyle; // FRAME_TEXT_STYLE_* of the row texts
    uint32_t wheelRows; // rows a notch of the wheel scrolls
};
static_assert(sizeof(CtlListItemLook) == 28);

// CTL_LIST_MSG_ADD_ITEM: a coded text, else a plain text (null: empty).
struct CtlListItemMsg {
    const char16_t* codedText; // copied
    const char16_t* text;      // copied
    uintptr_t data;
    uintptr_t param;
    uint32_t flags; // CTL_LIST_ITEM_*
};

// CTL_LIST_MSG_INSERT_ITEM; in a sorted list the row is ignored.
struct CtlListInsertMsg {
    uint32_t row;
    CtlListItemMsg item;
};

struct CtlListItemInfo {
    uintptr_t data;
    uintptr_t param;
    uint32_t flags;
};

// CTL_LIST_MSG_GET_ITEM: answers 0 and leaves out alone past the rows.
struct CtlListGetItemMsg {
    uint32_t row;
    CtlListItemInfo* out;
};

// CTL_LIST_MSG_GET_ITEM_TEXT: at most maxChars - 1 characters of the decoded
// text and a terminator; an index past the rows copies the empty text.
struct CtlListTextMsg {
    uint32_t row;
    uint32_t maxChars;
    char16_t* out;
};

struct CtlListEnableMsg {
    uint32_t row;
    bool enable;
};

// true when item A belongs after item B (texts decoded, empty until then).
using CtlListCompareProc = bool (*)(const char16_t textA[], uintptr_t dataA, const char16_t textB[],
                                    uintptr_t dataB);
// The common order: by text, ignoring letter case.
bool CtlListCompareText(const char16_t textA[], uintptr_t dataA, const char16_t textB[], uintptr_t dataB);

// The list's messages as they are sent and answered.
using CtlListClearMsg = TFrameMsgDesc<CTL_LIST_MSG_CLEAR>;
using CtlListAddItemMsg = TFrameMsgDesc<CTL_LIST_MSG_ADD_ITEM, CtlListItemMsg, uint32_t>;
using CtlListInsertItemMsg = TFrameMsgDesc<CTL_LIST_MSG_INSERT_ITEM, CtlListInsertMsg, uint32_t>;
using CtlListRemoveItemMsg = TFrameMsgDesc<CTL_LIST_MSG_REMOVE_ITEM, TFrameValue<uint32_t>>;
using CtlListGetCountMsg = TFrameMsgDesc<CTL_LIST_MSG_GET_COUNT, void, uint32_t>;
using CtlListGetSelectionMsg = TFrameMsgDesc<CTL_LIST_MSG_GET_SELECTION, void, int32_t>;
using CtlListSelectMsg = TFrameMsgDesc<CTL_LIST_MSG_SELECT, TFrameValue<int32_t>>;
using CtlListGetItemMsgDesc = TFrameMsgDesc<CTL_LIST_MSG_GET_ITEM, CtlListGetItemMsg>;
using CtlListGetItemLookMsg = TFrameMsgDesc<CTL_LIST_MSG_GET_ITEM_LOOK, void, CtlListItemLook>;
using CtlListGetItemTextMsg = TFrameMsgDesc<CTL_LIST_MSG_GET_ITEM_TEXT, CtlListTextMsg>;
using CtlListSetSortProcMsg = TFrameMsgDesc<CTL_LIST_MSG_SET_SORT_PROC, TFrameValue<CtlListCompareProc>>;
using CtlListFindDataMsg = TFrameMsgDesc<CTL_LIST_MSG_FIND_DATA, TFrameValue<uintptr_t>, int32_t>;
using CtlListGetTopMsg = TFrameMsgDesc<CTL_LIST_MSG_GET_TOP, void, int32_t>;
using CtlListSetTopMsg = TFrameMsgDesc<CTL_LIST_MSG_SET_TOP, TFrameValue<int32_t>>;
using CtlListEnableItemMsg = TFrameMsgDesc<CTL_LIST_MSG_ENABLE_ITEM, CtlListEnableMsg>;
using CtlListDrawTextMsg = TFrameMsgDesc<CTL_LIST_MSG_DRAW_TEXT, FrameMsgText>;
using CtlListDrawTextDisabledMsg = TFrameMsgDesc<CTL_LIST_MSG_DRAW_TEXT_DISABLED, FrameMsgText>;
using CtlListDrawTextSelectedMsg = TFrameMsgDesc<CTL_LIST_MSG_DRAW_TEXT_SELECTED, FrameMsgText>;

// A list child of parent with the engine's look (no class above).
FrameId CtlListCreate(FrameId parentId, uint32_t styles, uint32_t childCode);
uint32_t CtlListAddItem(FrameId frameId, const CtlListItemMsg& item);
uint32_t CtlListAddText(FrameId frameId, const char16_t text[], uintptr_t data);
uint32_t CtlListAddCodedText(FrameId frameId, const char16_t codedText[], uintptr_t data);
void CtlListInsertItem(FrameId frameId, uint32_t row, const CtlListItemMsg& item);
void CtlListRemoveItem(FrameId frameId, uint32_t row);
void CtlListClear(FrameId frameId);
uint32_t CtlListGetCount(FrameId frameId);
int CtlListGetSelection(FrameId frameId);
void CtlListSelect(FrameId frameId, int row);
bool CtlListGetItem(FrameId frameId, uint32_t row, CtlListItemInfo* out);
uintptr_t CtlListGetItemData(FrameId frameId, uint32_t row); // 0 past the rows
uint32_t CtlListGetItemText(FrameId frameId, uint32_t row, uint32_t maxChars, char16_t out[]);
int CtlListFindData(FrameId frameId, uintptr_t data);
void CtlListSetSortProc(FrameId frameId, CtlListCompareProc proc);
int CtlListGetTop(FrameId frameId);
void CtlListSetTop(FrameId frameId, int row);
void CtlListEnableItem(FrameId frameId, uint32_t row, bool enable);
