#include "engine/controls/ctlpage.h"

#include "engine/controls/ctldef.h"

int CtlPageProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

int CtlPageTabProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_GET_BASE_CLASS)
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
    return FrameDefProc(hdr, msg, reply);
}

FrameId CtlPageAddPage(FrameId frameId, const char16_t tabText[], uint32_t pageStyles, uint32_t pageCode,
                       FrameProc pageProc, uintptr_t createParam) {
    const CtlPageAdd add = {tabText, pageStyles, pageCode, pageProc, createParam};
    FrameId page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_ADD_PAGE, &add, &page);
    return page;
}
FrameId CtlPageGetPageFrame(FrameId frameId, uint32_t pageCode) {
    FrameId page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, FrameMsgValue(pageCode), &page);
    return page;
}
bool CtlPageIsEnabled(FrameId frameId, uint32_t pageCode) {
    bool enabled = false;
    FrameSendMessage(frameId, CTL_PAGE_MSG_IS_ENABLED, FrameMsgValue(pageCode), &enabled);
    return enabled;
}
void CtlPageEnable(FrameId frameId, uint32_t pageCode, bool enable) {
    FrameSendMessage(frameId, enable ? CTL_PAGE_MSG_ENABLE : CTL_PAGE_MSG_DISABLE, FrameMsgValue(pageCode),
                     nullptr);
}
void CtlPageSelect(FrameId frameId, uint32_t pageCode) {
    FrameSendMessage(frameId, CTL_PAGE_MSG_SELECT, FrameMsgValue(pageCode), nullptr);
}
uint32_t CtlPageGetSelected(FrameId frameId) {
    uint32_t code = CTL_PAGE_NONE;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
    return code;
}
uint32_t CtlPageGetTabCode(FrameId frameId, FrameId tabId) {
    uint32_t code = CTL_PAGE_NONE;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_TAB_CODE, FrameMsgValue(tabId), &code);
    return code;
}
