// Instances of the interface's frame classes.
#include "game/ui/uiinst.h"

CUiCtl* UiCtlInstancePtr(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    CUiCtl* const ptr = static_cast<CUiCtl*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

void UiCtlNoOp(const void*) {}
