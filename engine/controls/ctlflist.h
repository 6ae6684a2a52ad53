// Frame lists: lists whose items are frames, keyed by child code.
//
// CtlFrameListProc keeps its items as its children, in list order (the
// frames' sibling order), each created with its styles plus
// FRAME_STYLE_PARENT_RELAYOUT | FRAME_STYLE_PARENT_RESIZE so that a change
// of an item's size places the list again. With a compare procedure an item
// goes to its sorted place; without one, at the end. Codes are the items'
// child codes and name one item each: adding a second item with a code in use
// is fatal ("!itemFrameId"), and so is removing a code that names no item
// ("itemFrameId").
//
// Placement: by default the shown items are stacked from the top of the
// list's client area down, each as wide as the client area and as high as
// it measures for that width, with the spacing (CTL_FLIST_MSG_SET_SPACING,
// 0 by default) between neighbours; hidden items take no room. The list
// measures as the sum of its shown items' heights and spacings and as wide
// as its widest item. A placement or measure procedure replaces these (the
// defaults are public so that a replacement may build on them).
//
// Every notification numbered FRAME_NOTIFY_EX or more from an item reaches
// the list's parent as the list's notification CTL_FLIST_NOTIFY_ITEM whose
// parameter is the address of a copy of the item's notification block
// (FrameMsgNotify: item frame, code, notification, parameter, data), valid
// during the notification.
//
// CtlFrameListSelectProc, over CtlFrameListProc, keeps one selected item:
// an item's notification CTL_FLIST_ITEM_NOTIFY_SELECT (7), a click on an
// item, Up/Down/Home/End while the list has the focus and CTL_FLIST_MSG_SELECT
// select. A change sends the old item CTL_FLIST_ITEM_MSG_DESELECTED and
// notifies the parent CTL_FLIST_NOTIFY_SELECTION_CLEARED with the old code,
// then sends the new item CTL_FLIST_ITEM_MSG_SELECTED and notifies
// CTL_FLIST_NOTIFY_SELECTED with the new code. Selecting the selected item
// again does nothing; removing the selected item clears the selection (with
// its notification). Other item notifications (a double press: 8 or 9 among
// them) reach the parent as CTL_FLIST_NOTIFY_ITEM. With
// CTL_FLIST_STYLE_SELECT_FIRST the first item added is selected.
//
// A list never takes the mouse wheel itself: over a list inside a scrolling
// view the wheel reaches the view.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlFrameListProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int CtlFrameListSelectProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// true when item a belongs after item b.
using CtlFrameListCompareProc = bool (*)(FrameId a, FrameId b);
// Places the list's items for FRAME_MSG_LAYOUT.
using CtlFrameListPlaceProc = void (*)(FrameId listId, const FrameMsgLayout& layout, float spacing);
// Answers FRAME_MSG_MEASURE for the list (writes *measure.result).
using CtlFrameListMeasureProc = void (*)(FrameId listId, const FrameMsgMeasure& measure, float spacing);

void CtlFrameListPlaceDefault(FrameId listId, const FrameMsgLayout& layout, float spacing);
void CtlFrameListMeasureDefault(FrameId listId, const FrameMsgMeasure& measure, float spacing);

// CTL_FLIST_MSG_ADD_ITEM's block (the reply cell, when given, a FrameId);
// the wrapper's record also names the list.
struct CtlFrameListItemMsg {
    uint32_t styles;
    uint32_t code;
    FrameProc proc;
    uintptr_t createParam;
};
struct CtlFrameListAddItemParams {
    FrameId listId;
    uint32_t styles;
    uint32_t code;
    FrameProc proc;
    uintptr_t createParam;
};

// CTL_FLIST_MSG_GET_RELATED / _SHOWN: the reply cell is a uint32_t code; the
// message answers 1 when there is such an item, else 0 (the cell untouched).
// The sibling code is not read for FIRST and LAST.
struct CtlFrameListRelatedMsg {
    uint32_t relation; // CTL_FLIST_RELATION_*
    uint32_t siblingCode;
};
struct CtlFrameListRelatedParams {
    FrameId listId;
    uint32_t relation;
    uint32_t siblingCode;
    uint32_t* outCode;
};

// CTL_FLIST_MSG_MOVE_ITEM. AFTER and BEFORE place the item next to the
// sibling; FIRST and LAST at an end.
struct CtlFrameListMoveMsg {
    uint32_t code;
    uint32_t relation;
    uint32_t siblingCode;
};

// CTL_FLIST_MSG_SHOW_ITEM.
struct CtlFrameListShowMsg {
    uint32_t code;
    uint32_t show;
};

// The messages as they are sent and answered.
using CtlFrameListClearMsg = TFrameMsgDesc<CTL_FLIST_MSG_CLEAR>;
using CtlFrameListAddItemMsg = TFrameMsgDesc<CTL_FLIST_MSG_ADD_ITEM, CtlFrameListItemMsg, FrameId>;
using CtlFrameListRemoveItemMsg = TFrameMsgDesc<CTL_FLIST_MSG_REMOVE_ITEM, TFrameValue<uint32_t>>;
using CtlFrameListGetRelatedMsg = TFrameMsgDesc<CTL_FLIST_MSG_GET_RELATED, CtlFrameListRelatedMsg, uint32_t>;
using CtlFrameListGetRelatedShownMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_GET_RELATED_SHOWN, CtlFrameListRelatedMsg, uint32_t>;
using CtlFrameListGetItemFrameMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_GET_ITEM_FRAME, TFrameValue<uint32_t>, FrameId>;
using CtlFrameListGetItemRectMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_GET_ITEM_RECT, TFrameValue<uint32_t>, FrameRect>;
using CtlFrameListIsEmptyMsg = TFrameMsgDesc<CTL_FLIST_MSG_IS_EMPTY, void, bool>;
using CtlFrameListIsItemShownMsg = TFrameMsgDesc<CTL_FLIST_MSG_IS_ITEM_SHOWN, TFrameValue<uint32_t>, bool>;
using CtlFrameListMoveItemMsg = TFrameMsgDesc<CTL_FLIST_MSG_MOVE_ITEM, CtlFrameListMoveMsg>;
using CtlFrameListResortMsg = TFrameMsgDesc<CTL_FLIST_MSG_RESORT>;
using CtlFrameListResortItemMsg = TFrameMsgDesc<CTL_FLIST_MSG_RESORT_ITEM, TFrameValue<uint32_t>>;
using CtlFrameListSetPlaceProcMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_SET_PLACE_PROC, TFrameValue<CtlFrameListPlaceProc>>;
using CtlFrameListSetMeasureProcMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_SET_MEASURE_PROC, TFrameValue<CtlFrameListMeasureProc>>;
using CtlFrameListSetSpacingMsg = TFrameMsgDesc<CTL_FLIST_MSG_SET_SPACING, float>;
using CtlFrameListSetSortProcMsg =
    TFrameMsgDesc<CTL_FLIST_MSG_SET_SORT_PROC, TFrameValue<CtlFrameListCompareProc>>;
using CtlFrameListShowItemMsg = TFrameMsgDesc<CTL_FLIST_MSG_SHOW_ITEM, CtlFrameListShowMsg>;
using CtlFrameListClearSelectionMsg = TFrameMsgDesc<CTL_FLIST_MSG_CLEAR_SELECTION>;
using CtlFrameListGetSelectionMsg = TFrameMsgDesc<CTL_FLIST_MSG_GET_SELECTION, void, uint32_t>;
using CtlFrameListSelectMsg = TFrameMsgDesc<CTL_FLIST_MSG_SELECT, TFrameValue<uint32_t>>;
using CtlFrameListItemSelectedMsg = TFrameMsgDesc<CTL_FLIST_ITEM_MSG_SELECTED>;
using CtlFrameListItemDeselectedMsg = TFrameMsgDesc<CTL_FLIST_ITEM_MSG_DESELECTED>;

// Replies: IS_EMPTY and IS_ITEM_SHOWN write a bool cell; GET_SELECTION
// answers whether an item is selected and writes its code into a uint32_t cell;
// GET_ITEM_FRAME a FrameId cell; GET_ITEM_RECT (value: code) a FrameRect cell
// with the item's outer rectangle in the list's client space, answering 0
// for an unknown code. Messages that take a code carry it as their value;
// SET_PLACE_PROC, SET_MEASURE_PROC and SET_SORT_PROC carry the procedure as
// their value (null: the default); SET_SPACING points at a float.

void CtlFrameListClear(FrameId listId);
FrameId CtlFrameListAddItem(const CtlFrameListAddItemParams& params);
void CtlFrameListRemoveItem(FrameId listId, uint32_t code);
bool CtlFrameListGetRelatedItem(const CtlFrameListRelatedParams& params);
// Only shown items count.
bool CtlFrameListGetRelatedItemEx(const CtlFrameListRelatedParams& params);
FrameId CtlFrameListGetItemFrameId(FrameId listId, uint32_t code);
bool CtlFrameListGetItemRect(FrameId listId, uint32_t code, FrameRect* outRect);
bool CtlFrameListIsEmpty(FrameId listId);
bool CtlFrameListIsItemShown(FrameId listId, uint32_t code);
void CtlFrameListMoveItem(FrameId listId, uint32_t code, uint32_t relation, uint32_t siblingCode);
void CtlFrameListResort(FrameId listId);
void CtlFrameListResortItem(FrameId listId, uint32_t code);
void CtlFrameListSetPlaceProc(FrameId listId, CtlFrameListPlaceProc proc); // null: the default
void CtlFrameListSetMeasureProc(FrameId listId, CtlFrameListMeasureProc proc);
void CtlFrameListSetSpacing(FrameId listId, float spacing);
void CtlFrameListSetSortProc(FrameId listId, CtlFrameListCompareProc proc); // null: keep the order
void CtlFrameListShowItem(FrameId listId, uint32_t code, bool show);
// Selecting lists only.
void CtlFrameListClearSelection(FrameId listId);
bool CtlFrameListGetSelection(FrameId listId, uint32_t* outCode);
void CtlFrameListSelect(FrameId listId, uint32_t code);
