/*
 * Keys reach the dialog on two paths, its own key registrations and the message a child control's
 * base passes up, and both end in the same handler, which presses a button, moves the focus or
 * lets the key go on. Which button counts as default or cancel is worked out anew on each request:
 * a button set by message wins while it still exists below the dialog, otherwise the tree is
 * searched for a styled one. The two stored ids are the only state, and creation ends by giving
 * the default button the focus.
 */
#include "engine/controls/ctldlg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frtree.h"

#include "base/os/osinput.h"

namespace {

// The keys the dialog takes through its registrations while no frame has
// the focus; with the focus in the dialog they come up from its controls.
constexpr uint32_t DIALOG_KEYS[] = {OS_KEY_RETURN, OS_KEY_PAD_ENTER, OS_KEY_ESCAPE, OS_KEY_TAB};

// Searches depth first: a child is tested before its own descendants, and those before its next
// sibling. The style bit counts only on a frame that has the button class, so another control with
// the same bit is passed over, though its children are still searched.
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

// The set id is checked on every call, since the button may have been destroyed or moved out of
// the dialog after it was stored. A stale id is not cleared, just skipped in favour of the styled
// button.
FrameId ButtonOf(FrameId dialogId, FrameId set, uint32_t style) {
    if (set && FrameExists(set) && FrameIsAncestor(dialogId, set))
        return set;
    return FindStyled(dialogId, style);
}

// Presses the button as a click would; false when there is none to press.
bool PressButton(FrameId buttonId) {
    // A hidden or disabled button counts as none, which lets Escape go on to DropFocus and lets
    // Enter travel up the tree.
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

class CDialog {
public:
    int OnCreate(const FrameCall& call, const FrameMsgCreate&) {
        // Any modifiers are accepted here so that Shift+Tab arrives as well as Tab; OnKey sorts
        // out Alt and Control itself.
        for (const uint32_t key : DIALOG_KEYS)
            FrameRegisterKey(call.Id(), key, FRAME_KEY_ANY_MODIFIERS);
        return 0;
    }
    int OnCreated(const FrameCall& call) {
        const int result = call.Default();
        // A dialog the classes below destroyed has no focus to give: its
        // tree answers as empty.
        FocusDefault(call.Id());
        return result;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        CtlDrawBox(call.Id(), build.client, CTL_COLOR_DIALOG, CTL_COLOR_BORDER, 0);
        return 1;
    }
    int OnKey(const FrameCall& call, const FrameMsgKey& key) {
        const uint32_t chords = key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL);
        bool handled = false;
        // A repeat counts as handled but presses nothing, so a held Enter presses the button once
        // and its later repeats don't leak to the parent.
        if (!chords && (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER))
            handled = key.repeat || PressButton(DefaultButton(call.Id()));
        else if (!chords && key.key == OS_KEY_ESCAPE)
            handled = key.repeat || PressButton(CancelButton(call.Id())) || DropFocus(call.Id());
        else if (!chords && key.key == OS_KEY_TAB)
            handled = CtlMoveFocus(call.Id(), (key.modifiers & EVENT_MODIFIER_SHIFT) != 0) != 0;
        if (handled)
            return 1;
        // Not the dialog's: on up the tree, as a control would pass it.
        return call.Default();
    }
    int OnSetDefault(const FrameCall&, FrameId buttonId) {
        m_defaultButton = buttonId;
        return 1;
    }
    int OnSetCancel(const FrameCall&, FrameId buttonId) {
        m_cancelButton = buttonId;
        return 1;
    }
    int OnGetDefault(const FrameCall& call, FrameId* buttonId) {
        ASSERT(buttonId);
        *buttonId = DefaultButton(call.Id());
        return 1;
    }
    int OnGetCancel(const FrameCall& call, FrameId* buttonId) {
        ASSERT(buttonId);
        *buttonId = CancelButton(call.Id());
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CDialog::OnCreate>, FrameOnMsg<FRAME_MSG_CREATED, &CDialog::OnCreated>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CDialog::OnBuild>,
        FrameOnMsg<FRAME_MSG_KEY_DOWN, &CDialog::OnKey>, FrameOn<CtlDefKeyDownMsg, &CDialog::OnKey>,
        FrameOn<CtlDlgSetDefaultMsg, &CDialog::OnSetDefault>,
        FrameOn<CtlDlgSetCancelMsg, &CDialog::OnSetCancel>,
        FrameOn<CtlDlgGetDefaultMsg, &CDialog::OnGetDefault>,
        FrameOn<CtlDlgGetCancelMsg, &CDialog::OnGetCancel>>;

private:
    FrameId DefaultButton(FrameId dialogId) const {
        return ButtonOf(dialogId, m_defaultButton, CTL_DLG_STYLE_DEFAULT_BUTTON);
    }
    FrameId CancelButton(FrameId dialogId) const {
        return ButtonOf(dialogId, m_cancelButton, CTL_DLG_STYLE_CANCEL_BUTTON);
    }

    // Leaves a focus that is already inside alone, for example one that a handler set during
    // creation. A default button that can't take the focus leaves it where it was.
    void FocusDefault(FrameId dialogId) const {
        const FrameId focus = FrameGetFocus();
        if (focus && FrameIsAncestor(dialogId, focus))
            return;
        const FrameId button = DefaultButton(dialogId);
        if (button && CtlIsFocusable(button))
            FrameSetFocus(button);
    }

    // Zero means none was set, and the styled button is then used.
    FrameId m_defaultButton = 0;
    FrameId m_cancelButton = 0;
};

} // namespace

int CtlDefDlgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CDialog>::Proc(hdr, msg, reply);
}

void CtlDlgSetDefaultButton(FrameId dialogId, FrameId buttonId) {
    FrameSendMsg<CtlDlgSetDefaultMsg>(dialogId, buttonId);
}

void CtlDlgSetCancelButton(FrameId dialogId, FrameId buttonId) {
    FrameSendMsg<CtlDlgSetCancelMsg>(dialogId, buttonId);
}

FrameId CtlDlgGetDefaultButton(FrameId dialogId) {
    return FrameAskMsg<CtlDlgGetDefaultMsg>(dialogId);
}

FrameId CtlDlgGetCancelButton(FrameId dialogId) {
    return FrameAskMsg<CtlDlgGetCancelMsg>(dialogId);
}
