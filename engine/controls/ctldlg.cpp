#include "engine/controls/ctldlg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"

namespace {

struct DlgInstance {
    FrameId defaultButton = 0;
    FrameId cancelButton = 0;
};

DlgInstance* Instance(const FrameMsgHdr& hdr) {
    return static_cast<DlgInstance*>(FrameMsgInstance(hdr));
}

// The keys the dialog takes through its registrations while no frame has
// the focus; with the focus in the dialog they come up from its controls.
constexpr uint32_t DIALOG_KEYS[] = {OS_KEY_RETURN, OS_KEY_PAD_ENTER, OS_KEY_ESCAPE, OS_KEY_TAB};

FrameId FindStyled(FrameId parent, uint32_t style) {
    for (FrameId child = FrameGetRelative(parent, FRAME_RELATION_FIRST_CHILD, 0); child;
         child = FrameGetRelative(parent, FRAME_RELATION_NEXT_CHILD, child)) {
        if (FrameTestStyles(child, style) && FrameHasClass(child, CtlBtnProc))
            return child;
        if (const FrameId inside = FindStyled(child, style))
            return inside;
    }
    return 0;
}

FrameId ButtonOf(FrameId dialogId, FrameId set, uint32_t style) {
    if (set && FrameExists(set) && FrameIsAncestor(dialogId, set))
        return set;
    return FindStyled(dialogId, style);
}

// Presses the button as a click would; false when there is none to press.
bool PressButton(FrameId buttonId) {
    if (!buttonId || !FrameIsVisible(buttonId) || !FrameIsEnabledInTree(buttonId))
        return false;
    CtlBtnClick(buttonId);
    return true;
}

// Escape with no cancel button to press leaves the control being worked on:
// the next Escape goes to whoever registered it (a window that closes).
bool DropFocus(FrameId dialogId) {
    const FrameId focus = FrameGetFocus();
    if (!focus || !FrameIsAncestor(dialogId, focus))
        return false;
    FrameSetFocus(0);
    return true;
}

int OnKey(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgKey& key = *static_cast<const FrameMsgKey*>(msg);
    const DlgInstance& inst = *Instance(hdr);
    const uint32_t chords = key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL);
    bool handled = false;
    if (!chords && (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER))
        handled = key.repeat ||
                  PressButton(ButtonOf(hdr.frameId, inst.defaultButton, CTL_DLG_STYLE_DEFAULT_BUTTON));
    else if (!chords && key.key == OS_KEY_ESCAPE)
        handled = key.repeat ||
                  PressButton(ButtonOf(hdr.frameId, inst.cancelButton, CTL_DLG_STYLE_CANCEL_BUTTON)) ||
                  DropFocus(hdr.frameId);
    else if (!chords && key.key == OS_KEY_TAB)
        handled = CtlMoveFocus(hdr.frameId, (key.modifiers & EVENT_MODIFIER_SHIFT) != 0) != 0;
    if (handled)
        return 1;
    // Not the dialog's: on up the tree, as a control would pass it.
    return FrameDefProc(hdr, msg, reply);
}

void OnCreated(const FrameMsgHdr& hdr) {
    const FrameId focus = FrameGetFocus();
    if (focus && FrameIsAncestor(hdr.frameId, focus))
        return;
    const FrameId button = ButtonOf(hdr.frameId, Instance(hdr)->defaultButton, CTL_DLG_STYLE_DEFAULT_BUTTON);
    if (button && CtlIsFocusable(button))
        FrameSetFocus(button);
}

FrameId* ReplyCell(void* reply) {
    FrameId* const buttonId = static_cast<FrameId*>(reply);
    ASSERT(buttonId);
    return buttonId;
}

} // namespace

int CtlDefDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new DlgInstance;
        for (const uint32_t key : DIALOG_KEYS)
            FrameRegisterKey(hdr.frameId, key, FRAME_KEY_ANY_MODIFIERS);
        return 0;
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_CREATED: {
        const int result = FrameDefProc(hdr, msg, reply);
        if (FrameExists(hdr.frameId))
            OnCreated(hdr);
        return result;
    }
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        CtlDrawBox(hdr.frameId, build.client, CTL_COLOR_DIALOG, CTL_COLOR_BORDER, 0);
        return 1;
    }
    case FRAME_MSG_KEY_DOWN:
    case CTL_DEF_MSG_KEY_DOWN:
        return OnKey(hdr, msg, reply);
    case CTL_DLG_MSG_SET_DEFAULT:
        Instance(hdr)->defaultButton = (FrameId)FrameMsgGetValue(msg);
        return 1;
    case CTL_DLG_MSG_SET_CANCEL:
        Instance(hdr)->cancelButton = (FrameId)FrameMsgGetValue(msg);
        return 1;
    case CTL_DLG_MSG_GET_DEFAULT:
        *ReplyCell(reply) = ButtonOf(hdr.frameId, Instance(hdr)->defaultButton, CTL_DLG_STYLE_DEFAULT_BUTTON);
        return 1;
    case CTL_DLG_MSG_GET_CANCEL:
        *ReplyCell(reply) = ButtonOf(hdr.frameId, Instance(hdr)->cancelButton, CTL_DLG_STYLE_CANCEL_BUTTON);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

void CtlDlgSetDefaultButton(FrameId dialogId, FrameId buttonId) {
    FrameSendMessage(dialogId, CTL_DLG_MSG_SET_DEFAULT, FrameMsgValue(buttonId), nullptr);
}

void CtlDlgSetCancelButton(FrameId dialogId, FrameId buttonId) {
    FrameSendMessage(dialogId, CTL_DLG_MSG_SET_CANCEL, FrameMsgValue(buttonId), nullptr);
}

FrameId CtlDlgGetDefaultButton(FrameId dialogId) {
    FrameId buttonId = 0;
    FrameSendMessage(dialogId, CTL_DLG_MSG_GET_DEFAULT, nullptr, &buttonId);
    return buttonId;
}

FrameId CtlDlgGetCancelButton(FrameId dialogId) {
    FrameId buttonId = 0;
    FrameSendMessage(dialogId, CTL_DLG_MSG_GET_CANCEL, nullptr, &buttonId);
    return buttonId;
}
