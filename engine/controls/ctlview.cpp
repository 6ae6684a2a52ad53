#include "engine/controls/ctlview.h"

#include "engine/controls/ctldef.h"

int CtlViewProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

namespace {
FrameId AskFrame(FrameId viewId, uint32_t msgId, const void* msg) {
    FrameId id = 0;
    FrameSendMessage(viewId, msgId, msg, &id);
    return id;
}
} // namespace

FrameId CtlViewSetScrollParams(FrameId viewId, uint32_t pageStyles, FrameProc pageProc, uintptr_t pageParam) {
    const CtlViewCreate create = {pageStyles, pageProc, pageParam};
    return AskFrame(viewId, CTL_VIEW_MSG_SET_SCROLL_PARAMS, &create);
}
FrameId CtlViewGetPage(FrameId viewId) {
    return AskFrame(viewId, CTL_VIEW_MSG_GET_PAGE, nullptr);
}
FrameId CtlViewCreateHeader(FrameId viewId, uint32_t styles, FrameProc proc, uintptr_t param) {
    const CtlViewCreate create = {styles, proc, param};
    return AskFrame(viewId, CTL_VIEW_MSG_CREATE_HEADER, &create);
}
FrameId CtlViewGetHeader(FrameId viewId) {
    return AskFrame(viewId, CTL_VIEW_MSG_GET_HEADER, nullptr);
}
void CtlViewSetFlags(FrameId viewId, uint32_t flags) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_FLAGS, FrameMsgValue(flags), nullptr);
}
void CtlViewSetLine(FrameId viewId, uint32_t line) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_LINE, FrameMsgValue(line), nullptr);
}
int32_t CtlViewGetScrollV(FrameId viewId, CtlViewScroll* out) {
    CtlViewScroll scroll = {CTL_VIEW_AXIS_V, 0, 0, 0};
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_SCROLL_V, nullptr, &scroll);
    if (out)
        *out = scroll;
    return scroll.position;
}
int32_t CtlViewGetScrollH(FrameId viewId, CtlViewScroll* out) {
    CtlViewScroll scroll = {CTL_VIEW_AXIS_H, 0, 0, 0};
    FrameSendMessage(viewId, CTL_VIEW_MSG_GET_SCROLL_H, nullptr, &scroll);
    if (out)
        *out = scroll;
    return scroll.position;
}
void CtlViewSetScrollV(FrameId viewId, int32_t position) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_SCROLL_V, FrameMsgValue((uint32_t)position), nullptr);
}
void CtlViewSetScrollH(FrameId viewId, int32_t position) {
    FrameSendMessage(viewId, CTL_VIEW_MSG_SET_SCROLL_H, FrameMsgValue((uint32_t)position), nullptr);
}
