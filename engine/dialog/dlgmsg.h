// The engine's message box: a body text above a row of buttons.
//
// The create parameter is the body's coded text (or 0). The body is the
// text view, child 1; the buttons are children 2 to 6, which the styles
// choose (DLG_MSG_STYLE_*). A press of button n notifies the parent
// DLG_MSG_NOTIFY_BUTTON_n (n + 5); then the message box destroys itself
// unless it has DLG_MSG_STYLE_KEEP. The message box is a dialog
// (CtlDefDlgProc): Enter presses button 6 (button 2 without it) and Escape
// button 4 (button 2 without it).
//
// When it is created the message box asks the classes above it with
// DLG_MSG_MSG_GET_PART_PROCS for the procedures of its buttons and of its
// text view; a class that does not answer leaves the engine's.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int DlgMsgProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// DLG_MSG_MSG_GET_PART_PROCS: the reply block, filled with the engine's
// procedures before it is asked.
struct DlgMsgPartProcs {
    FrameProc buttonProc;
    FrameProc textProc;
};

// The message box's messages as they are sent and answered.
using DlgMsgGetPartProcsMsg = TFrameMsgDesc<DLG_MSG_MSG_GET_PART_PROCS, void, DlgMsgPartProcs>;
using DlgMsgSetBodyMsg = TFrameMsgDesc<DLG_MSG_MSG_SET_BODY, TFramePtr<char16_t>>;
using DlgMsgSetLabel2Msg = TFrameMsgDesc<DLG_MSG_MSG_SET_LABEL_2, TFramePtr<char16_t>>;
using DlgMsgSetLabel3Msg = TFrameMsgDesc<DLG_MSG_MSG_SET_LABEL_3, TFramePtr<char16_t>>;
using DlgMsgSetLabel4Msg = TFrameMsgDesc<DLG_MSG_MSG_SET_LABEL_4, TFramePtr<char16_t>>;
using DlgMsgSetLabel5Msg = TFrameMsgDesc<DLG_MSG_MSG_SET_LABEL_5, TFramePtr<char16_t>>;
using DlgMsgSetLabel6Msg = TFrameMsgDesc<DLG_MSG_MSG_SET_LABEL_6, TFramePtr<char16_t>>;

// The child codes.
enum : uint32_t {
    DLG_MSG_CHILD_TEXT = 1,
    DLG_MSG_CHILD_BUTTON_2 = 2,
    DLG_MSG_CHILD_BUTTON_3 = 3,
    DLG_MSG_CHILD_BUTTON_4 = 4,
    DLG_MSG_CHILD_BUTTON_5 = 5,
    DLG_MSG_CHILD_BUTTON_6 = 6,
};

// The buttons a message box of these styles shows, as a mask of 1 << code.
uint32_t DlgMsgGetButtons(uint32_t styles);

// A message box under parent with a coded body text (or null) and the
// styles; its labels are set with the DLG_MSG_MSG_SET_LABEL_* messages or
// DlgMsgSetLabel.
FrameId DlgMsgCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t codedBody[]);
void DlgMsgSetBody(FrameId frameId, const char16_t codedBody[]);
// buttonCode 2 to 6.
void DlgMsgSetLabel(FrameId frameId, uint32_t buttonCode, const char16_t codedLabel[]);
