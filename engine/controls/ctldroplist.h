// Drop lists: a box showing the selected item and, while open, a list of
// every item below it (or above it where the screen has no room below).
//
// Items are {coded text, data word}; their indices follow the order of
// adding and never change until the list is cleared. The open list shows
// the items added with CTL_DROPLIST_MSG_ADD_ITEM in sorted order (by the
// compare procedure, else by their decoded text ignoring letter case),
// then those appended with CTL_DROPLIST_MSG_APPEND_ITEM in the order of
// appending. Texts are decoded in the background; a text not yet
// decoded shows empty and sorts first.
//
// The open list is the drop list's child 0, a popup (FRAME_STYLE_POPUP |
// FRAME_STYLE_EPHEMERAL: a press elsewhere closes it) made with the
// procedure the classes above answer CTL_DROPLIST_MSG_GET_LIST_LOOK with
// (CtlDropListPopupProc by default; a replacement names it as its base). It
// is as wide as the box less the look's left and right offsets and as high
// as its rows, at most the list height (CTL_DROPLIST_MSG_SET_LIST_HEIGHT,
// 0: no limit) and at most the room on the screen. It opens below the box,
// or above it when there is more room above than below and the rows do not
// fit below. The drop list notifies CTL_DROPLIST_NOTIFY_OPENING before it
// opens. A disabled drop list does not open.
//
// Input: a click on the box opens or closes the list; a click on a row
// chooses it. With the focus on the box: Enter, Space, Alt+Down or F4 opens;
// while open Up/Down/Home/End/PageUp/PageDown move the highlight, Enter
// chooses the highlighted row, Escape closes without a choice; while closed
// Up/Down choose the neighbouring item at once. The mouse wheel over the
// open list scrolls it. A choice that changes the selection notifies
// CTL_DROPLIST_NOTIFY_SELECTED with the new index; choosing the selected
// item again only closes the list.
//
// Drawing: the box (layer 0: a border, lighter with the focus, and a face,
// lighter while open or under the mouse) and its text, which the drop list
// asks the classes above to draw with CTL_DROPLIST_MSG_DRAW_ITEM_TEXT before
// drawing it itself.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlDropListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
// The open list's class: rows of the owning drop list's items.
int CtlDropListPopupProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// CTL_DROPLIST_MSG_DRAW_ITEM_TEXT (asked) comes through FrameSendTextMessage:
// {text, characters, rectangle (client units), words {FRAME_TEXT_* layout
// flags, GR_FONT_TEXT_* render flags, CTL_DROPLIST_TEXT_* state}, data 0,
// outModels}; a class that draws the text answers without passing on.

// true when item A belongs after item B (names are the decoded texts).
using CtlDropListCompareProc = bool (*)(const char16_t nameA[], uintptr_t dataA, const char16_t nameB[],
                                        uintptr_t dataB);

// CTL_DROPLIST_MSG_ADD_ITEM and _APPEND_ITEM; the reply cell, when given,
// gets the new item's index (uint32_t).
struct CtlDropListItemMsg {
    const char16_t* codedText; // copied; null is the empty text
    uintptr_t data;
};

// CTL_DROPLIST_MSG_GET_ITEM_DATA's block (the reply cell: uintptr_t).
struct CtlDropListIndexMsg {
    uint32_t index;
};

// CTL_DROPLIST_MSG_GET_ITEM_TEXT: copies at most maxChars - 1 characters of
// the decoded text and a terminator; answers the characters copied. An
// index past the items copies the empty text.
struct CtlDropListTextMsg {
    uint32_t index;
    uint32_t maxChars;
    char16_t* out;
};

// CTL_DROPLIST_MSG_GET_LIST_LOOK's reply: the drop list fills in its own
// look, then the classes above may change it. Offsets in frame units: the
// list's left edge from the box's left edge, its right edge from the box's
// right edge, its top from the box's bottom when it opens below, its bottom
// from the box's top when it opens above.
struct CtlDropListLook {
    FrameProc listProc;
    float offsets[4];
};

// The drop list's messages as they are sent and answered.
using CtlDropListAddItemMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_ADD_ITEM, CtlDropListItemMsg, uint32_t>;
using CtlDropListAppendItemMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_APPEND_ITEM, CtlDropListItemMsg, uint32_t>;
using CtlDropListClearMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_CLEAR>;
using CtlDropListCloseMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_CLOSE>;
using CtlDropListGetCountMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_GET_COUNT, void, uint32_t>;
using CtlDropListGetListLookMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_GET_LIST_LOOK, void, CtlDropListLook>;
using CtlDropListGetSelectionMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_GET_SELECTION, void, int32_t>;
using CtlDropListGetItemTextMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_GET_ITEM_TEXT, CtlDropListTextMsg>;
using CtlDropListGetItemDataMsg =
    TFrameMsgDesc<CTL_DROPLIST_MSG_GET_ITEM_DATA, CtlDropListIndexMsg, uintptr_t>;
using CtlDropListOpenMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_OPEN>;
using CtlDropListSetListHeightMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_SET_LIST_HEIGHT, TFrameValue<uint32_t>>;
using CtlDropListSelectMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_SELECT, TFrameValue<int32_t>>;
using CtlDropListSetSortProcMsg =
    TFrameMsgDesc<CTL_DROPLIST_MSG_SET_SORT_PROC, TFrameValue<CtlDropListCompareProc>>;
using CtlDropListDrawItemTextMsg = TFrameMsgDesc<CTL_DROPLIST_MSG_DRAW_ITEM_TEXT, FrameMsgText>;

// Other messages: COUNT and GET_SELECTION reply in a uint32_t / int32_t
// cell (-1: none); SET_LIST_HEIGHT and SELECT carry their value (SELECT's
// index -1 clears the selection; an index past the items is ignored);
// SET_SORT_PROC carries the procedure as its value (null: the default order).

uint32_t CtlDropListAddItem(FrameId frameId, const char16_t codedText[], uintptr_t data);
uint32_t CtlDropListAppendItem(FrameId frameId, const char16_t codedText[], uintptr_t data);
void CtlDropListClear(FrameId frameId);
void CtlDropListOpen(FrameId frameId);
void CtlDropListClose(FrameId frameId);
bool CtlDropListIsOpen(FrameId frameId);
uint32_t CtlDropListGetCount(FrameId frameId);
int CtlDropListGetSelection(FrameId frameId);
uint32_t CtlDropListGetItem(FrameId frameId, uint32_t index, uint32_t maxChars, char16_t out[]);
uintptr_t CtlDropListGetItemData(FrameId frameId, uint32_t index);
// The same message under the name other screens use.
uintptr_t CtlDropListFindData(FrameId frameId, uint32_t index);
void CtlDropListSetListHeight(FrameId frameId, uint32_t height);
void CtlDropListSelect(FrameId frameId, int index);
void CtlDropListSetSortProc(FrameId frameId, CtlDropListCompareProc proc);
