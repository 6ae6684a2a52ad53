// Scrolling views.
//
// A view (CtlViewProc) shows one content frame, its page, through a window
// of its own size: the page takes the view's width (or, with
// CTL_VIEW_FLAG_SCROLL_H, its measured width) and its measured height, and
// scroll bars beside it move it when it does not fit. The scroll bars'
// procedure is asked of the view's chain (CTL_VIEW_MSG_GET_SCROLL_BAR_PROC).
// A header, when made, sits above the page, keeps its place vertically and
// follows the page sideways. The wheel over the view scrolls it by three
// lines a notch (sideways with Shift, or when only that way scrolls); the
// arrow keys, Page Up/Down, Home and End scroll it while it has the focus or
// when a control in the page leaves them (other keys climb on to the view's
// parent). Positions are whole frame units from the page's top (left) edge.
// A new page shows from its start. Measured, a view wants its page and
// header whole.
//
// The create parameter, when not 0, points at a CtlViewPage that makes
// the page at once. The page's notifications reach the view's parent as the
// view's own; when the page's size or a scroll range changes the parent
// hears CTL_VIEW_NOTIFY_SCROLL_CHANGED once per changed axis.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// The page (or header) to make: the create parameter of a view and the
// block of CTL_VIEW_MSG_SET_SCROLL_PARAMS and CTL_VIEW_MSG_CREATE_HEADER.
struct CtlViewPage {
    uint32_t styles;
    FrameProc proc;
    uintptr_t param;
};

// The view's own children. The page is child 0 of the page window, the
// header child 0 of the header window: both windows clip to themselves.
enum : uint32_t {
    CTL_VIEW_CHILD_PAGE_WINDOW = 0xFFFFFF00,
    CTL_VIEW_CHILD_HEADER_WINDOW = 0xFFFFFF01,
    CTL_VIEW_CHILD_BAR_V = 0xFFFFFF02,
    CTL_VIEW_CHILD_BAR_H = 0xFFFFFF03,
};

enum : uint32_t {
    CTL_VIEW_AXIS_V = 0,
    CTL_VIEW_AXIS_H = 1,
};

// One axis's scrolling: the reply of the get messages and the parameter of
// CTL_VIEW_NOTIFY_SCROLL_CHANGED.
struct CtlViewScroll {
    uint32_t axis;
    int32_t position;
    int32_t range; // the largest position: 0 while the page fits (or is not laid out yet)
    int32_t page;  // the page's extent on the axis
};

// The view's messages as they are sent and answered.
using CtlViewGetPageMsg = TFrameMsgDesc<CTL_VIEW_MSG_GET_PAGE, void, FrameId>;
using CtlViewCreateHeaderMsg = TFrameMsgDesc<CTL_VIEW_MSG_CREATE_HEADER, CtlViewPage, FrameId>;
using CtlViewGetHeaderMsg = TFrameMsgDesc<CTL_VIEW_MSG_GET_HEADER, void, FrameId>;
using CtlViewGetScrollVMsg = TFrameMsgDesc<CTL_VIEW_MSG_GET_SCROLL_V, void, CtlViewScroll>;
using CtlViewGetScrollHMsg = TFrameMsgDesc<CTL_VIEW_MSG_GET_SCROLL_H, void, CtlViewScroll>;
using CtlViewSetScrollVMsg = TFrameMsgDesc<CTL_VIEW_MSG_SET_SCROLL_V, TFrameValue<int32_t>>;
using CtlViewSetScrollHMsg = TFrameMsgDesc<CTL_VIEW_MSG_SET_SCROLL_H, TFrameValue<int32_t>>;
using CtlViewSetScrollParamsMsg = TFrameMsgDesc<CTL_VIEW_MSG_SET_SCROLL_PARAMS, CtlViewPage, FrameId>;
using CtlViewSetFlagsMsg = TFrameMsgDesc<CTL_VIEW_MSG_SET_FLAGS, TFrameValue<uint32_t>>;
using CtlViewSetLineMsg = TFrameMsgDesc<CTL_VIEW_MSG_SET_LINE, TFrameValue<uint32_t>>;

int CtlViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A view under parent with a page of pageProc (null: none yet); placed by
// the caller, or at its measured size by a layout.
FrameId CtlViewCreate(FrameId parentId, uint32_t styles, uint32_t childCode, uint32_t pageStyles,
                      FrameProc pageProc, uintptr_t pageParam);

// Makes the view's page (destroying one it had) and returns it.
FrameId CtlViewSetScrollParams(FrameId viewId, uint32_t pageStyles, FrameProc pageProc, uintptr_t pageParam);
FrameId CtlViewGetPage(FrameId viewId);
FrameId CtlViewCreateHeader(FrameId viewId, uint32_t styles, FrameProc proc, uintptr_t param);
FrameId CtlViewGetHeader(FrameId viewId);
void CtlViewSetFlags(FrameId viewId, uint32_t flags);
void CtlViewSetLine(FrameId viewId, uint32_t line);
// The position; out (or null) receives the whole record.
int32_t CtlViewGetScrollV(FrameId viewId, CtlViewScroll* out = nullptr);
int32_t CtlViewGetScrollH(FrameId viewId, CtlViewScroll* out = nullptr);
void CtlViewSetScrollV(FrameId viewId, int32_t position);
void CtlViewSetScrollH(FrameId viewId, int32_t position);
