// The game's control class: every control, screen and HUD widget of the
// game is a class derived from CUiCtl, one class per kind of frame and one
// instance per frame, with one virtual handler per frame message.
//
// A class joins a frame through its class procedure, which the frame system
// names (FrameCreate, FrameAddClass, the forms). The procedure first answers
// what the class takes outside the handler table in its own switch: the
// base class (FRAME_MSG_GET_BASE_CLASS, when it extends another procedure),
// its static resources (FRAME_MSG_CLASS_INIT and _EXIT), its control
// messages (70 and up) and the UI broadcasts it subscribed to. Such a case
// returns its own result, and the message goes no further unless the case
// passes it on with FrameDefProc. Everything else it hands to
// UiCtlClassProc<T>, which makes the instance on FRAME_MSG_CREATE, runs the
// message through CUiCtl::Dispatch and frees the instance after
// FRAME_MSG_DESTROY:
//
//   int UiCtlFooProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
//       switch (hdr.msgId) {
//       case FRAME_MSG_GET_BASE_CLASS:
//           *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
//           return 0;
//       case UI_CTL_FOO_MSG_SET:
//           return UiCtlInstance<CUiCtlFoo>(hdr)->Set(FrameMsgGetValue(msg));
//       }
//       return UiCtlClassProc<CUiCtlFoo>(hdr, msg, reply);
//   }
//
// Dispatch calls the handler of the message, if it has one, and then always
// FrameDefProc: the lower classes see every message, handled or not, after
// the handler, and the procedure answers what they answer.
//
// Everything runs on the interactive context's thread.
#pragma once

#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "game/ui/uiinst.h"

#include "base/os/core/mem.h"

#include <cstdint>
#include <new>
#include <type_traits>

// Message 49, as the game's classes name it: the frame system sends it while
// the frame tree is drawn, at the frame's place in the drawing order, to a
// frame that draws what its content layers do not hold (its own 3D view).
constexpr uint32_t FRAME_MSG_CUSTOM_DRAW = FRAME_MSG_CACHE_INVALID;
using FrameMsgCustomDraw = FrameMsgCacheInvalid;

class CUiCtl {
public:
    CUiCtl() = default;
    CUiCtl(const CUiCtl&) = delete;
    CUiCtl& operator=(const CUiCtl&) = delete;
    virtual ~CUiCtl() = default;

    // Calls the handler of hdr.msgId, if the table has one, then passes the
    // message down the chain; answers what the lower classes answer.
    static int Dispatch(CUiCtl* instance, const FrameMsgHdr& hdr, const void* msg, void* reply);

    // The frame that owns the instance; 0 while the constructor runs.
    FrameId m_frameId = 0;

protected:
    // The handlers, in their fixed order; each does nothing by default. A
    // handler's result is not used: the class answers through its switch.
    virtual void OnUpdate(const FrameMsgUpdate& msg);
    virtual void OnStepBegin(const FrameMsgStepBegin& msg);
    virtual void OnContent(const FrameMsgContent& msg);
    virtual void OnChar(const FrameMsgChar& msg);
    // Setting *reply vetoes the close; reply may be null.
    virtual void OnCloseQuery(uint32_t* reply);
    virtual void OnBuildContent(const FrameMsgBuildContent& msg);
    virtual void OnCreate(const FrameMsgCreate& msg);
    virtual void OnReserved8();
    virtual void OnDestroy();
    virtual void OnEnable(uint32_t enabled);
    // {left, bottom, right, top}; reply may be null.
    virtual void OnGetMargins(FrameMargins* reply);
    virtual void OnReserved12(const void* arg);
    virtual void OnReserved13(const void* arg);
    virtual void OnKeyDown(const FrameMsgKey& msg);
    virtual void OnKeyMapChanged();
    virtual void OnFontSetChanged(const FrameMsgFontSetChanged& msg);
    virtual void OnMouseDown(const FrameMsgMouse& msg);
    virtual void OnMouseOver(uint32_t entered);
    virtual void OnMouseMove(const FrameMsgMouse& msg);
    virtual void OnMouseUp(const FrameMsgMouse& msg);
    virtual void OnAsyncResult(const FrameMsgAsyncResult& msg);
    virtual void OnNotify(const FrameMsgNotify& msg);
    // Setting *handled keeps the notification from the parent; it may be null.
    virtual void OnNotifySelf(const FrameMsgNotify& msg, uint32_t* handled);
    virtual void OnRectChanged(const FrameMsgRectChanged& msg);
    virtual void OnRender(const FrameMsgRender& msg);
    virtual void OnCustomDraw(const FrameMsgCustomDraw& msg);
    virtual void OnShow(uint32_t shown);
    virtual void OnLayout(const FrameMsgLayout& msg);
    virtual void OnMeasure(const FrameMsgMeasure& msg);
    virtual void OnTextDecoded(const FrameMsgTextDecoded& msg);
    virtual void OnTimer(const FrameMsgTimer& msg);
};

// The instance of class T of the receiving frame (see UiCtlInstancePtr).
template <class T>
T* UiCtlInstance(const FrameMsgHdr& hdr) {
    static_assert(std::is_base_of_v<CUiCtl, T>, "an instance of a CUiCtl class");
    return static_cast<T*>(UiCtlInstancePtr(hdr));
}

// The part of a class procedure after its own switch, shared by every class:
// the instance's birth, dispatch and death.
int UiCtlClassProcFinish(const FrameMsgHdr& hdr, const void* msg, void* reply);
// Fills the empty instance word with a new instance made in block.
void UiCtlClassProcAttach(const FrameMsgHdr& hdr, void* block, CUiCtl* instance);
// Asserts that the instance word is empty, as a new instance needs it.
void UiCtlClassProcCheckEmpty(const FrameMsgHdr& hdr);

template <class T>
int UiCtlClassProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    static_assert(std::is_base_of_v<CUiCtl, T>, "a CUiCtl class");
    if (hdr.msgId == FRAME_MSG_CREATE) {
        UiCtlClassProcCheckEmpty(hdr);
        // The constructor sets every field itself: no zero-fill.
        void* const block = MEM_ALLOC(sizeof(T));
        UiCtlClassProcAttach(hdr, block, new (block) T);
    }
    return UiCtlClassProcFinish(hdr, msg, reply);
}
