// The game's control class: the instance's life in its frame and the
// dispatch of frame messages to the handlers.
#include "game/ui/controls/uictl.h"

#include "base/os/core/err.h"

namespace {

// Runs the destructor and frees the block. The frame system calls it once
// no class procedure runs any more, so that a handler that destroyed its
// own frame may still finish with its instance.
void FreeInstance(void* block) {
    // The destructor is called by hand because MemFree only releases memory. It must come first,
    // while the members can still be read.
    CUiCtl* const instance = static_cast<CUiCtl*>(block);
    instance->~CUiCtl();
    MemFree(block);
}

template <class Block>
const Block& BlockOf(const void* msg) {
    // A message that should carry a block but has none stops here, before a reference is made from
    // a null pointer.
    ASSERTMSG(msg, "msg");
    return *static_cast<const Block*>(msg);
}

// For messages whose pointer is itself the number. There is no null check as in BlockOf, and only
// the low 32 bits are kept.
uint32_t ValueOf(const void* msg) {
    return (uint32_t)FrameMsgGetValue(msg);
}

} // namespace

// ---------------------------------------------------------------------------
// The instance word.

void UiCtlClassProcCheckEmpty(const FrameMsgHdr& hdr) {
    // The slot is checked before the word in it, since the second check reads through hdr.param.
    // The word must be empty because attaching over a live instance would lose the only pointer by
    // which it is later freed.
    ASSERTMSG(hdr.param, "hdr.param");
    ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
}

void UiCtlClassProcAttach(const FrameMsgHdr& hdr, void* block, CUiCtl* instance) {
    // The block is freed through the CUiCtl pointer: single inheritance keeps
    // the base at the block's start.
    ASSERT(static_cast<void*>(instance) == block);
    // The word is filled first, as the next line fetches the instance back through the header.
    // From here on UiCtlClassProcFinish lets messages through to the handlers.
    FrameMsgInstance(hdr) = instance;
    UiCtlInstancePtr(hdr)->m_frameId = hdr.frameId;
}

// Passes one message to the instance and, after the destroy message, ends the instance's life. Its
// result is that of the lower classes, or 0 when there is no instance.
int UiCtlClassProcFinish(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    // Before the create message and after the destroy message the class has
    // no instance, and nothing of it runs.
    if (!hdr.param || !FrameMsgInstance(hdr))
        return 0;
    // A handler may destroy its own frame in here. The nested destroy message then clears the word
    // and retires the instance, so for other messages nothing below touches the instance again.
    const int result = CUiCtl::Dispatch(UiCtlInstancePtr(hdr), hdr, msg, reply);
    if (hdr.msgId == FRAME_MSG_DESTROY) {
        CUiCtl* const instance = UiCtlInstancePtr(hdr);
        // Cleared before the instance is retired, so a later message finds an empty word and
        // returns early instead of reaching an instance about to be freed.
        FrameMsgInstance(hdr) = nullptr;
        FrameRetireInstance(instance, FreeInstance);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Dispatch.

int CUiCtl::Dispatch(CUiCtl* instance, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    ASSERT(instance);
    // One jump on the id and one indirect call; the compiler refuses a second
    // case for one message.
    switch (hdr.msgId) {
    case FRAME_MSG_UPDATE:
        instance->OnUpdate(BlockOf<FrameMsgUpdate>(msg));
        break;
    case FRAME_MSG_STEP_BEGIN:
        instance->OnStepBegin(BlockOf<FrameMsgStepBegin>(msg));
        break;
    case FRAME_MSG_CONTENT:
        instance->OnContent(BlockOf<FrameMsgContent>(msg));
        break;
    case FRAME_MSG_CHAR:
        instance->OnChar(BlockOf<FrameMsgChar>(msg));
        break;
    // The handler gets the reply slot alone. The lower classes are given the same slot afterwards
    // and may write to it again.
    case FRAME_MSG_CLOSE_QUERY:
        instance->OnCloseQuery(static_cast<uint32_t*>(reply));
        break;
    case FRAME_MSG_BUILD_CONTENT:
        instance->OnBuildContent(BlockOf<FrameMsgBuildContent>(msg));
        break;
    // The instance is already attached when this runs, so OnCreate may rely on m_frameId.
    case FRAME_MSG_CREATE:
        instance->OnCreate(BlockOf<FrameMsgCreate>(msg));
        break;
    // OnDestroy runs before the lower classes see the message and before the instance is retired,
    // so its members and frame id are still there to use.
    case FRAME_MSG_DESTROY:
        instance->OnDestroy();
        break;
    case FRAME_MSG_ENABLE:
        instance->OnEnable(ValueOf(msg));
        break;
    case FRAME_MSG_MARGINS:
        instance->OnGetMargins(static_cast<FrameMargins*>(reply));
        break;
    case FRAME_MSG_KEY_DOWN:
        instance->OnKeyDown(BlockOf<FrameMsgKey>(msg));
        break;
    case FRAME_MSG_KEY_MAP_CHANGED:
        instance->OnKeyMapChanged();
        break;
    case FRAME_MSG_FONT_SET_CHANGED:
        instance->OnFontSetChanged(BlockOf<FrameMsgFontSetChanged>(msg));
        break;
    case FRAME_MSG_MOUSE_DOWN:
        instance->OnMouseDown(BlockOf<FrameMsgMouse>(msg));
        break;
    // Unlike the other mouse messages, this one carries a number, passed on as entered, and no
    // mouse block.
    case FRAME_MSG_MOUSE_OVER:
        instance->OnMouseOver(ValueOf(msg));
        break;
    case FRAME_MSG_MOUSE_MOVE:
        instance->OnMouseMove(BlockOf<FrameMsgMouse>(msg));
        break;
    case FRAME_MSG_MOUSE_UP:
        instance->OnMouseUp(BlockOf<FrameMsgMouse>(msg));
        break;
    case FRAME_MSG_ASYNC_RESULT:
        instance->OnAsyncResult(BlockOf<FrameMsgAsyncResult>(msg));
        break;
    case FRAME_MSG_NOTIFY:
        instance->OnNotify(BlockOf<FrameMsgNotify>(msg));
        break;
    // Both the notice and the reply slot are passed, so an override can answer the notice as well
    // as react to it.
    case FRAME_MSG_NOTIFY_SELF:
        instance->OnNotifySelf(BlockOf<FrameMsgNotify>(msg), static_cast<uint32_t*>(reply));
        break;
    case FRAME_MSG_RECT_CHANGED:
        instance->OnRectChanged(BlockOf<FrameMsgRectChanged>(msg));
        break;
    case FRAME_MSG_RENDER:
        instance->OnRender(BlockOf<FrameMsgRender>(msg));
        break;
    case FRAME_MSG_CUSTOM_DRAW:
        instance->OnCustomDraw(BlockOf<FrameMsgCustomDraw>(msg));
        break;
    case FRAME_MSG_SHOW:
        instance->OnShow(ValueOf(msg));
        break;
    case FRAME_MSG_LAYOUT:
        instance->OnLayout(BlockOf<FrameMsgLayout>(msg));
        break;
    case FRAME_MSG_MEASURE:
        instance->OnMeasure(BlockOf<FrameMsgMeasure>(msg));
        break;
    case FRAME_MSG_TEXT:
        instance->OnTextDecoded(BlockOf<FrameMsgTextDecoded>(msg));
        break;
    case FRAME_MSG_TIMER:
        instance->OnTimer(BlockOf<FrameMsgTimer>(msg));
        break;
    default:
        // Every other id, the mouse wheel and the control messages among
        // them, goes to the lower classes alone.
        break;
    }
    // Reached from every case, handled or not. A new case must therefore leave the switch by
    // break: a return would keep the message from the lower classes.
    return FrameDefProc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// The default handlers: nothing.

void CUiCtl::OnUpdate(const FrameMsgUpdate& msg) {
    // The defaults hand their argument to UiCtlNoOp and do no more. As Dispatch calls the lower
    // classes itself, an override need not call the default it replaces.
    UiCtlNoOp(&msg);
}
void CUiCtl::OnStepBegin(const FrameMsgStepBegin& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnContent(const FrameMsgContent& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnChar(const FrameMsgChar& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnCloseQuery(uint32_t* reply) {
    // The default gives no answer of its own, so the decision is left to the lower classes.
    UiCtlNoOp(reply);
}
void CUiCtl::OnBuildContent(const FrameMsgBuildContent& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnCreate(const FrameMsgCreate& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnReserved8() {}
void CUiCtl::OnDestroy() {}
void CUiCtl::OnEnable(uint32_t enabled) {
    // UiCtlNoOp takes a pointer, so a plain number is wrapped in message form first, the reverse
    // of ValueOf.
    UiCtlNoOp(FrameMsgValue(enabled));
}
void CUiCtl::OnGetMargins(FrameMargins* reply) {
    // No margins are added here; a class without an override keeps those that the lower classes
    // report.
    UiCtlNoOp(reply);
}
void CUiCtl::OnReserved12(const void* arg) {
    UiCtlNoOp(arg);
}
void CUiCtl::OnReserved13(const void* arg) {
    UiCtlNoOp(arg);
}
void CUiCtl::OnKeyDown(const FrameMsgKey& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnKeyMapChanged() {}
void CUiCtl::OnFontSetChanged(const FrameMsgFontSetChanged& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnMouseDown(const FrameMsgMouse& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnMouseOver(uint32_t entered) {
    UiCtlNoOp(FrameMsgValue(entered));
}
void CUiCtl::OnMouseMove(const FrameMsgMouse& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnMouseUp(const FrameMsgMouse& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnAsyncResult(const FrameMsgAsyncResult& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnNotify(const FrameMsgNotify& msg) {
    UiCtlNoOp(&msg);
}
// With unnamed parameters there is nothing to hand to UiCtlNoOp, and the reply is left as it came.
void CUiCtl::OnNotifySelf(const FrameMsgNotify&, uint32_t*) {}
void CUiCtl::OnRectChanged(const FrameMsgRectChanged& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnRender(const FrameMsgRender& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnCustomDraw(const FrameMsgCustomDraw& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnShow(uint32_t shown) {
    UiCtlNoOp(FrameMsgValue(shown));
}
void CUiCtl::OnLayout(const FrameMsgLayout& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnMeasure(const FrameMsgMeasure& msg) {
    // Measuring is left to the lower classes, which receive the same message right after this
    // returns.
    UiCtlNoOp(&msg);
}
void CUiCtl::OnTextDecoded(const FrameMsgTextDecoded& msg) {
    UiCtlNoOp(&msg);
}
void CUiCtl::OnTimer(const FrameMsgTimer& msg) {
    UiCtlNoOp(&msg);
}
