// Scroll bars and sliders.
//
// A scroll bar (CtlScrollProc) is two arrows, a track and a thumb, vertical
// unless styled CTL_SCROLL_STYLE_HORIZONTAL, or only the arrows with
// CTL_SCROLL_STYLE_SPINNER. It keeps a position in a range {min, max}; a
// click on an arrow moves it by the line step, a click on the track by the
// page step toward the click, a dragged thumb to the point under the mouse,
// and the wheel over it by three lines; each then notifies its parent
// (CTL_SCROLL_NOTIFY_*, parameter the new position). A held arrow or track
// repeats. Its parts are drawn by asking the frame's own chain for
// FRAME_MSG_CONTENT of kinds CTL_SCROLL_PART_*, so that a class above it
// gives them its own look; the arrows' size is asked with
// CTL_SCROLL_MSG_GET_WIDTH.
//
// A slider (CtlSliderProc) is a horizontal track with a thumb over a range
// of values (default {0, 100}); its create parameter, when not 0, points at
// a CtlScrollRange. A click on the track moves the thumb there and starts a
// drag; dragging notifies CTL_SLIDER_NOTIFY_MOVING, the release
// CTL_SLIDER_NOTIFY_CHANGED. With the focus, the arrows, Page Up/Down, Home
// and End change it.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

struct CtlScrollRange {
    int32_t min;
    int32_t max;
};

// CTL_SCROLL_MSG_GET_WIDTH: the size of one arrow button; the bar's
// thickness is the arrow's width (vertical) or height (horizontal).
struct CtlScrollMetrics {
    float arrowWidth;
    float arrowHeight;
};

// CTL_SLIDER_MSG_GET_METRICS.
struct CtlSliderMetrics {
    float trackHeight; // default 16
    float thumbWidth;  // default 32
    float thumbHeight; // default 32
};

// The messages as they are sent and answered.
using CtlScrollGetWidthMsg = TFrameMsgDesc<CTL_SCROLL_MSG_GET_WIDTH, void, CtlScrollMetrics>;
using CtlScrollGetPressedPartMsg = TFrameMsgDesc<CTL_SCROLL_MSG_GET_PRESSED_PART, void, uint32_t>;
using CtlScrollGetPosMsg = TFrameMsgDesc<CTL_SCROLL_MSG_GET_POS, void, int32_t>;
using CtlScrollGetRangeMsg = TFrameMsgDesc<CTL_SCROLL_MSG_GET_RANGE, void, CtlScrollRange>;
using CtlScrollSetPosMsg = TFrameMsgDesc<CTL_SCROLL_MSG_SET_POS, TFrameValue<int32_t>>;
using CtlScrollSetRangeMsg = TFrameMsgDesc<CTL_SCROLL_MSG_SET_RANGE, CtlScrollRange>;
using CtlScrollSetPageMsg = TFrameMsgDesc<CTL_SCROLL_MSG_SET_PAGE, TFrameValue<uint32_t>>;
using CtlScrollSetLineMsg = TFrameMsgDesc<CTL_SCROLL_MSG_SET_LINE, TFrameValue<uint32_t>>;
using CtlSliderSetRangeMsg = TFrameMsgDesc<CTL_SLIDER_MSG_SET_RANGE, CtlScrollRange>;
using CtlSliderSetValueMsg = TFrameMsgDesc<CTL_SLIDER_MSG_SET_VALUE, TFrameValue<int32_t>>;
using CtlSliderGetValueMsg = TFrameMsgDesc<CTL_SLIDER_MSG_GET_VALUE, void, int32_t>;
using CtlSliderGetMetricsMsg = TFrameMsgDesc<CTL_SLIDER_MSG_GET_METRICS, void, CtlSliderMetrics>;

int CtlScrollProc(const FrameMsgHdr& hdr, const void* msg, void* reply);
int CtlSliderProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// A scroll bar or slider under parent over the range {min, max}; placed by
// the caller, or at its measured size by a layout.
FrameId CtlScrollCreate(FrameId parentId, uint32_t styles, uint32_t childCode, int32_t min, int32_t max);
FrameId CtlSliderCreate(FrameId parentId, uint32_t styles, uint32_t childCode, int32_t min, int32_t max);

int32_t CtlScrollGetPos(FrameId frameId);
void CtlScrollSetPos(FrameId frameId, int32_t pos);
CtlScrollRange CtlScrollGetRange(FrameId frameId);
void CtlScrollSetRange(FrameId frameId, int32_t min, int32_t max);
void CtlScrollSetPage(FrameId frameId, uint32_t page);
void CtlScrollSetLine(FrameId frameId, uint32_t line);
// The part held pressed (CTL_SCROLL_PART_*), 0 when none.
uint32_t CtlScrollGetPressedPart(FrameId frameId);

void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max);
void CtlSliderSetValue(FrameId frameId, int32_t value);
int32_t CtlSliderGetValue(FrameId frameId);
