// The network-wait dialog.
#include "game/ui/dialog/uidlgnet.h"

#include "game/ui/dialog/uictldlg.h"

#include "engine/controls/ctltext.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/text/text.h"

#include "base/os/core/err.h"

namespace {

constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_NET_WAIT = 342;

// The box keeps itself after a press, Escape presses its one button, and it
// is hidden until its timer shows it.
constexpr uint32_t NET_CANCEL_STYLES =
    (uint32_t)DLG_MSG_STYLE_KEEP | (uint32_t)DLG_MSG_STYLE_CANCEL_2 | (uint32_t)FRAME_STYLE_HIDDEN;
constexpr uint32_t TIMER_SHOW = 0;
constexpr FrameSize DIALOG_SIZE = {420, 170};

void AnswerBase(const FrameMsgGetBaseClass& base) {
    *base.styles |= NET_CANCEL_STYLES;
    *base.baseProc = UiCtlDlgMsgProc;
    *base.baseData = 0;
}

// In the middle of the screen, whatever the creator's frame.
void CenterOnScreen(FrameId frame) {
    FrameSize screen = {};
    FrameGetScreenSize(&screen);
    FramePoint at = {(screen.width - DIALOG_SIZE.width) / 2, (screen.height - DIALOG_SIZE.height) / 2};
    if (const FrameId parent = FrameGetParent(frame))
        FrameMapPoint(&at, 0, at, parent);
    FrameSetRect(frame, at, DIALOG_SIZE);
}

void Create(FrameId frame) {
    DlgMsgSetLabel(frame, DLG_MSG_CHILD_BUTTON_2, TextEncode(TEXT_CANCEL));
    DlgMsgSetBody(frame, TextEncode(TEXT_NET_WAIT));
    FrameSetTimer(frame, TIMER_SHOW, NET_CANCEL_DELAY_SECONDS);
    FrameAddClass(frame, UiCtlDlgProc, 0);
    CenterOnScreen(frame);
}

void Show(FrameId frame, const FrameMsgTimer& timer) {
    ASSERTMSG(timer.code == TIMER_SHOW, "((FrameMsgTimer const *)msg)->code == 0");
    FrameShow(frame, true);
    FrameSetFocus(FrameGetChild(frame, DLG_MSG_CHILD_BUTTON_2));
}

// The body is a text control, whose text a screen (and a test) can read
// back, as in the shell's other dialogs.
int PartProcs(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const int result = FrameDefProc(hdr, msg, reply);
    ASSERTMSG(reply, "reply");
    static_cast<DlgMsgPartProcs*>(reply)->textProc = CtlTextProc;
    return result;
}

} // namespace

int DlgNetCancelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        AnswerBase(*static_cast<const FrameMsgGetBaseClass*>(msg));
        return 0;
    case FRAME_MSG_CREATE:
        Create(hdr.frameId);
        break;
    case FRAME_MSG_TIMER:
        Show(hdr.frameId, *static_cast<const FrameMsgTimer*>(msg));
        break;
    case DLG_MSG_MSG_GET_PART_PROCS:
        return PartProcs(hdr, msg, reply);
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
