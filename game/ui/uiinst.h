// Instances of the interface's frame classes, as a class procedure reaches
// them from a message header.
//
// Each class of a frame keeps one instance word; the header's param is the
// address of that word. The game's control classes (CUiCtl, in
// game/ui/controls/uictl.h) and the plain procedures over an engine-style
// record both fill it on FRAME_MSG_CREATE and empty it on FRAME_MSG_DESTROY.
// Asking for an instance that is not there is a programming error and fatal.
#pragma once

#include "engine/frame/frtree.h"

#include "base/os/core/err.h"

class CUiCtl;

// The CUiCtl instance of the receiving class.
CUiCtl* UiCtlInstancePtr(const FrameMsgHdr& hdr);

// The empty default body of the one-argument CUiCtl handlers.
void UiCtlNoOp(const void* arg);

// The engine-style record of the receiving class (a plain procedure's).
template <class T = void>
T* Ptr(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    void* const instance = FrameMsgInstance(hdr);
    ASSERTMSG(instance, "*hdr.param");
    return static_cast<T*>(instance);
}
