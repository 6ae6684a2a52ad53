// The re-authentication prompt.
#include "game/ui/dialog/uireauth.h"

#include "game/ui/controls/uictlskin.h"
#include "game/ui/ui.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"

#include <new>

namespace {

// Runs the prompt as a frame procedure: UiReauthProc hands create, destroy, notify and layout
// messages to the helpers here, then passes each message on to FrameDefProc. The panel's state
// lives in the frame's instance slot from create to destroy. The chat flag is separate, one for
// the whole process, and the prompt's own handlers don't read it.
constexpr uint32_t TEXT_EXPLANATION = 484;
constexpr uint32_t TEXT_BUTTON = 485;

// The shell's dialog answers 6 when the player confirmed and 7 when the
// player cancelled; either way it is gone.
constexpr uint32_t DIALOG_NOTIFY_CONFIRMED = 6;
constexpr uint32_t DIALOG_NOTIFY_CANCELLED = 7;

struct Reauth {
    FrameId frameId;
};

bool s_chatOpen;

void Create(const FrameMsgHdr& hdr) {
    ASSERTMSG(!FrameMsgInstance(hdr), "!obj");
    FrameMsgInstance(hdr) = new (MEM_ALLOC(sizeof(Reauth))) Reauth{hdr.frameId};
    const FrameId button =
        FrameCreate(hdr.frameId, UI_CTL_BTN_STYLE_SKINNED, UI_REAUTH_CHILD_BUTTON, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetCodedText(button, TextEncode(TEXT_BUTTON));
    const FrameId text = CtlTextCreate(hdr.frameId, UI_REAUTH_CHILD_TEXT, 0, TextEncode(TEXT_EXPLANATION));
    FrameSendMsg<CtlTextSetAlignMsg>(text, CTL_TEXT_ALIGN_CENTER);
}

void Destroy(const FrameMsgHdr& hdr) {
    void* const instance = FrameMsgInstance(hdr);
    ASSERTMSG(instance, "obj");
    FrameMsgInstance(hdr) = nullptr;
    // Frees the memory without running a destructor, which is enough while Reauth holds only plain
    // data; a member that owns something would need the destructor called here first.
    MemFree(instance);
}

void OnNotify(FrameId frame, const FrameMsgNotify& notify) {
    const FrameId button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON);
    if (notify.childCode == UI_REAUTH_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        // Disabled before the dialog is created, so an answer arriving during creation would still
        // leave the button enabled.
        FrameEnable(button, false);
        UiAuthDialogCreate(frame, UI_REAUTH_CHILD_DIALOG);
        return;
    }
    // Any other notification from the dialog leaves the button disabled.
    if (notify.childCode == UI_REAUTH_CHILD_DIALOG &&
        (notify.notifyId == DIALOG_NOTIFY_CONFIRMED || notify.notifyId == DIALOG_NOTIFY_CANCELLED))
        FrameEnable(button, true);
}

// Works from fractions of the client size: at 800 by 600 the text starts at (100, 270) and
// measures 600 by 300. A child that doesn't exist is skipped.
void Layout(FrameId frame, const FrameMsgLayout& layout) {
    const float w = layout.clientWidth;
    const float h = layout.clientHeight;
    if (const FrameId text = FrameGetChild(frame, UI_REAUTH_CHILD_TEXT))
        FrameSetRect(text, {0.125f * w, 0.45f * h}, {0.75f * w, 0.5f * h});
    if (const FrameId button = FrameGetChild(frame, UI_REAUTH_CHILD_BUTTON)) {
        FrameSize size = {0, 0};
        // The button keeps its own measured size, so a longer label widens it about the centre:
        // 200 wide in 800 starts at x = 300.
        FrameMeasureUnbounded(&size, button);
        FrameSetRect(button, {(w - size.width) / 2, 0.25f * h}, size);
    }
}

} // namespace

int UiReauthProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE:
        Create(hdr);
        break;
    case FRAME_MSG_DESTROY:
        Destroy(hdr);
        break;
    case FRAME_MSG_NOTIFY:
        OnNotify(hdr.frameId, *static_cast<const FrameMsgNotify*>(msg));
        break;
    case FRAME_MSG_LAYOUT:
        Layout(hdr.frameId, *static_cast<const FrameMsgLayout*>(msg));
        break;
    default:
        break;
    }
    // Reached after the handled cases too, so on destroy the instance slot is already null here.
    return FrameDefProc(hdr, msg, reply);
}

void UiReauthSetChatOpen(bool open) {
    s_chatOpen = open;
}

bool UiReauthIsChatOpen() {
    return s_chatOpen;
}
