// The default dialog: a frame that answers FRAME_MSG_GET_BASE_CLASS with
// CtlDefDlgProc (or has it added as a class) behaves as a dialog.
//
// Enter presses the default button, Escape the cancel button (or, without
// one, takes the focus from the control that has it), and Tab and Shift+Tab
// move the focus over the dialog's focusable descendants (see ctldef.h for
// the order). The keys reach the dialog when the focus is in it and the
// focus control passes them down to its base (an edit field does so when
// its parent leaves its Enter, Escape or Tab notification unanswered), and
// through the dialog's own registrations of them when no frame has the
// focus. A button that has the focus takes Enter itself: Enter presses the
// focused button.
//
// Without a default button set, the first descendant button with
// CTL_DLG_STYLE_DEFAULT_BUTTON is the default; the same for the cancel
// button. When the dialog has been created (FRAME_MSG_CREATED) it gives the
// focus to its default button, unless the focus is already inside it.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlDefDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// Messages of the dialog, numbered beside the base's so that they cross no
// control's numbers.
enum : uint32_t {
    CTL_DLG_MSG_SET_DEFAULT = 0x7FFFFF10, // value: the button's frame id, 0 none
    CTL_DLG_MSG_SET_CANCEL = 0x7FFFFF11,  // value: the button's frame id, 0 none
    CTL_DLG_MSG_GET_DEFAULT = 0x7FFFFF12, // reply: FrameId
    CTL_DLG_MSG_GET_CANCEL = 0x7FFFFF13,  // reply: FrameId
};

using CtlDlgSetDefaultMsg = TFrameMsgDesc<CTL_DLG_MSG_SET_DEFAULT, TFrameValue<FrameId>>;
using CtlDlgSetCancelMsg = TFrameMsgDesc<CTL_DLG_MSG_SET_CANCEL, TFrameValue<FrameId>>;
using CtlDlgGetDefaultMsg = TFrameMsgDesc<CTL_DLG_MSG_GET_DEFAULT, void, FrameId>;
using CtlDlgGetCancelMsg = TFrameMsgDesc<CTL_DLG_MSG_GET_CANCEL, void, FrameId>;

// Button styles the dialog looks for when none was set.
enum : uint32_t {
    CTL_DLG_STYLE_DEFAULT_BUTTON = 0x1000000,
    CTL_DLG_STYLE_CANCEL_BUTTON = 0x2000000,
};

void CtlDlgSetDefaultButton(FrameId dialogId, FrameId buttonId);
void CtlDlgSetCancelButton(FrameId dialogId, FrameId buttonId);
FrameId CtlDlgGetDefaultButton(FrameId dialogId);
FrameId CtlDlgGetCancelButton(FrameId dialogId);
