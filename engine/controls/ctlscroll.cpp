#include "engine/controls/ctlscroll.h"

#include "engine/controls/ctldef.h"

int CtlScrollProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

int CtlSliderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

int32_t CtlScrollGetPos(FrameId frameId) {
    int32_t pos = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_POS, nullptr, &pos);
    return pos;
}
void CtlScrollSetPos(FrameId frameId, int32_t pos) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_POS, FrameMsgValue((uint32_t)pos), nullptr);
}
CtlScrollRange CtlScrollGetRange(FrameId frameId) {
    CtlScrollRange range = {0, 0};
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_RANGE, nullptr, &range);
    return range;
}
void CtlScrollSetRange(FrameId frameId, int32_t min, int32_t max) {
    const CtlScrollRange range = {min, max};
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_RANGE, &range, nullptr);
}
void CtlScrollSetPage(FrameId frameId, uint32_t page) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_PAGE, FrameMsgValue(page), nullptr);
}
void CtlScrollSetLine(FrameId frameId, uint32_t line) {
    FrameSendMessage(frameId, CTL_SCROLL_MSG_SET_LINE, FrameMsgValue(line), nullptr);
}
uint32_t CtlScrollGetPressedPart(FrameId frameId) {
    uint32_t part = 0;
    FrameSendMessage(frameId, CTL_SCROLL_MSG_GET_PRESSED_PART, nullptr, &part);
    return part;
}
void CtlSliderSetRange(FrameId frameId, int32_t min, int32_t max) {
    const CtlScrollRange range = {min, max};
    FrameSendMessage(frameId, CTL_SLIDER_MSG_SET_RANGE, &range, nullptr);
}
void CtlSliderSetValue(FrameId frameId, int32_t value) {
    FrameSendMessage(frameId, CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue((uint32_t)value), nullptr);
}
int32_t CtlSliderGetValue(FrameId frameId) {
    int32_t value = 0;
    FrameSendMessage(frameId, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
    return value;
}
