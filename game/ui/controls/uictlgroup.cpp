// The collapsible group header and the shy text.

#include "game/ui/controls/uictlgroup.h"

#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlsmall.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctltext.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/array.h"

namespace {

// ---------------------------------------------------------------------------
// The group header.

constexpr uint32_t NAME_STYLES = 0xA0000;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8u;
constexpr uint32_t NAME_HOVER_COLOR = 0xFFFFF5DFu;
constexpr uint32_t NAME_PARAMS = 16;
constexpr uint32_t NAME_TEXT_STYLE = 8;
constexpr const char16_t* FORM_NAME = u"UiCtlGroupHeader";

// The button at the left edge, the name filling the rest of the row.
const FrameFormControl FORM_CONTROLS[] = {
    {UI_CTL_GROUP_CHILD_CHECK, 0, 2, 16, 16, FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_TOP, 16, 16},
    {UI_CTL_GROUP_CHILD_NAME, 20, 0, 180, 20,
     FRAME_FORM_ANCHOR_LEFT | FRAME_FORM_ANCHOR_RIGHT | FRAME_FORM_ANCHOR_TOP, 0, 20},
};

// Holds no state of its own. The open state lives in the expand button and the text in the name
// button, so both are looked up by child code on each use and there is no second copy to keep in
// step.
class CUiCtlGroupHeader : public CUiCtl {
public:
    FrameId Check() const { return FrameGetChild(m_frameId, UI_CTL_GROUP_CHILD_CHECK); }
    FrameId Name() const { return FrameGetChild(m_frameId, UI_CTL_GROUP_CHILD_NAME); }

protected:
    void OnCreate(const FrameMsgCreate& msg) override {
        FrameCreate(m_frameId, 0, UI_CTL_GROUP_CHILD_CHECK, UiCtlBtnExpandProc, 0, u"CheckOpen");
        // The header's own create parameter goes straight through as the name button's, so the
        // coded name is on the child from its creation.
        const FrameId name = FrameCreate(m_frameId, NAME_STYLES, UI_CTL_GROUP_CHILD_NAME, CtlTextBtnProc,
                                         msg.data, u"TxtName");
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_COLOR, &NAME_COLOR, nullptr);
        FrameSendMessage(name, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &NAME_HOVER_COLOR, nullptr);
        CtlTextBtnSetParams(name, NAME_PARAMS);
        FrameSetTextStyle(name, NAME_TEXT_STYLE);
        // With this style the click branch for the name in OnNotify gets no mouse clicks, which
        // leaves the button as the only place where the mouse toggles the group.
        if (FrameTestStyles(m_frameId, UI_CTL_GROUP_STYLE_NAME_DEAF))
            FrameSetMouseFlags(name, 0, 0xFFFFFFFFu);
        // At the design size of 200 by 20 the button spans 2 to 18 vertically, centred in the row,
        // and the name runs from 20 to 200. The count of 2 must follow the entries in
        // FORM_CONTROLS.
        FrameRegisterForm(m_frameId, FORM_NAME, 200, 20, 2, FORM_CONTROLS);
        // The button is hidden rather than left out, because IS_OPEN and SET_OPEN still read and
        // set the group's state through it.
        if (FrameTestStyles(m_frameId, UI_CTL_GROUP_STYLE_FIXED)) {
            FrameShow(Check(), false);
            FrameEnable(name, false);
        }
    }

    // Turns notices from the two children into the header's own. Both ways of toggling end in the
    // button branch, so the parent gets TOGGLED from one place only.
    void OnNotify(const FrameMsgNotify& msg) override {
        if (msg.childCode == UI_CTL_GROUP_CHILD_CHECK) {
            if (msg.notifyId == CTL_BTN_NOTIFY_CHECKED)
                FrameNotifyParent(m_frameId, UI_CTL_GROUP_NOTIFY_TOGGLED, 1, 0);
            else if (msg.notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameNotifyParent(m_frameId, UI_CTL_GROUP_NOTIFY_TOGGLED, 0, 0);
            // Other notices from the button end here and are not passed to the parent.
            return;
        }
        if (msg.childCode != UI_CTL_GROUP_CHILD_NAME)
            return;
        // Clicks with a nonzero param are ignored. For the others the button's CHECKED or
        // UNCHECKED notice comes back to this method and becomes TOGGLED.
        if (msg.notifyId == CTL_TEXTBTN_NOTIFY_CLICKED && !msg.param) {
            // The button toggles and reports as if it had been clicked itself.
            CtlBtnClick(Check());
        } else if (msg.notifyId == CTL_TEXTBTN_NOTIFY_TEXT_SHOWN) {
            // A list of groups sorted by name places this one again.
            FrameNotifyParent(m_frameId, UI_CTL_GROUP_NOTIFY_NAME, msg.param, 0);
        }
    }
};

// Answers 1 or 0 through reply, which the caller must supply. A header that was never toggled or
// set reports the button's initial state.
int GroupIsOpen(const FrameMsgHdr& hdr, void* reply) {
    uint32_t* const isOpen = static_cast<uint32_t*>(reply);
    ASSERTMSG(isOpen, "isOpen");
    *isOpen = CtlBtnIsChecked(UiCtlInstance<CUiCtlGroupHeader>(hdr)->Check()) ? 1 : 0;
    return 1;
}

int GroupGetName(const FrameMsgHdr& hdr, void* reply) {
    TArray<char16_t>* const decodedName = static_cast<TArray<char16_t>*>(reply);
    ASSERTMSG(decodedName, "decodedName");
    const FrameId name = UiCtlInstance<CUiCtlGroupHeader>(hdr)->Name();
    const uint32_t length = CtlTextBtnGetLength(name);
    // One element more than the text length, for the terminator: a name of 5 characters gives an
    // array of 6, so callers must not take the array's count for the length.
    decodedName->Resize(length + 1, length + 1);
    CtlTextBtnGetText(name, decodedName->Data(), length + 1);
    return 1;
}

// ---------------------------------------------------------------------------
// The shy text.

struct ShyText {
    FrameId frameId;
    uint32_t watched; // child code of the watched sibling
};
// Marks that nothing is watched, the state after creation. No sibling that is to be watched may
// use this child code.
constexpr uint32_t SHY_NONE = 0xFFFFFFFFu;

// Reads the state from the frame's instance slot. It is valid only between CREATE and DESTROY;
// outside that span the assertion fires.
ShyText* ShyOf(const FrameMsgHdr& hdr) {
    ASSERTMSG(hdr.param, "hdr.param");
    ShyText* const ptr = static_cast<ShyText*>(FrameMsgInstance(hdr));
    ASSERTMSG(ptr, "ptr");
    return ptr;
}

// The sibling with the code, or 0.
FrameId Watched(FrameId frameId, uint32_t code) {
    const FrameId parentFrameId = FrameGetParent(frameId);
    ASSERTMSG(parentFrameId, "parentFrameId");
    if (code == SHY_NONE)
        return 0;
    return FrameGetChild(parentFrameId, code);
}

// True for the watched frame itself and for frames inside it. A zero on either side, for no
// sibling or no mouse frame, counts as not over.
bool IsOver(FrameId watched, FrameId mouseFrame) {
    return watched && mouseFrame && (mouseFrame == watched || FrameIsAncestor(watched, mouseFrame));
}

// Both fades start from a fixed opacity, not the current one: 1 to 0.2 over 0.2 seconds, or 0.2 to
// 1 over 0.6 seconds. Callers must therefore call it only when the over state has changed.
void ShyFade(FrameId frameId, bool over) {
    if (over)
        FrameSetOpacityFade(frameId, 1.0f, UI_CTL_TEXT_SHY_OPACITY, UI_CTL_TEXT_SHY_FADE_OUT, 0);
    else
        FrameSetOpacityFade(frameId, UI_CTL_TEXT_SHY_OPACITY, 1.0f, UI_CTL_TEXT_SHY_FADE_IN, 0);
}

void ShyMouseChanged(const FrameMsgHdr& hdr, const FrameMsgMouseOverChanged& change) {
    const ShyText* const shy = ShyOf(hdr);
    const FrameId watched = Watched(hdr.frameId, shy->watched);
    if (!watched)
        return;
    // Comparing both ends of the move keeps the label still while the mouse travels within the
    // sibling: from the sibling to its own child both are true, and no fade starts.
    const bool wasOver = IsOver(watched, change.oldFrameId);
    const bool isOver = IsOver(watched, change.newFrameId);
    if (wasOver != isOver)
        ShyFade(hdr.frameId, isOver);
}

// Changes the watched sibling while the mouse may already rest on either one. If it rests on the
// old sibling, wasOver is true and isOver false, so the label fades back in without waiting for a
// mouse move.
void ShyWatch(const FrameMsgHdr& hdr, uint32_t code) {
    ShyText* const shy = ShyOf(hdr);
    if (code == shy->watched)
        return;
    const FrameId mouse = FrameGetMouseFrame();
    const bool wasOver = IsOver(Watched(hdr.frameId, shy->watched), mouse);
    const bool isOver = IsOver(Watched(hdr.frameId, code), mouse);
    if (wasOver != isOver)
        ShyFade(hdr.frameId, isOver);
    // Stored last, since the wasOver test above still needs the old code.
    shy->watched = code;
}

} // namespace

int UiCtlGroupHeaderProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case UI_CTL_GROUP_MSG_IS_OPEN:
        return GroupIsOpen(hdr, reply);
    case UI_CTL_GROUP_MSG_GET_NAME:
        return GroupGetName(hdr, reply);
    case UI_CTL_GROUP_MSG_SET_OPEN:
        CtlBtnSetChecked(UiCtlInstance<CUiCtlGroupHeader>(hdr)->Check(), FrameMsgGetValue(msg) != 0);
        return 1;
    case UI_CTL_GROUP_MSG_SET_NAME:
        ASSERTMSG(msg, "codedName");
        CtlTextBtnSetCodedText(UiCtlInstance<CUiCtlGroupHeader>(hdr)->Name(),
                               static_cast<const char16_t*>(msg));
        return 1;
    default:
        break;
    }
    // Whatever is not answered above, creation and child notices included, goes to the class
    // procedure, through which the overrides of CUiCtlGroupHeader are reached.
    return UiCtlClassProc<CUiCtlGroupHeader>(hdr, msg, reply);
}

int UiCtlTextShyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The slot must still be empty, or the state already in it would be lost.
        ASSERTMSG(!FrameMsgInstance(hdr), "!*hdr.param");
        ShyText* const shy = static_cast<ShyText*>(MEM_ALLOC(sizeof(ShyText)));
        *shy = {hdr.frameId, SHY_NONE};
        FrameMsgInstance(hdr) = shy;
        // The label needs the subscription because the moves that matter happen over another
        // frame. Creation then goes on to the text control below.
        FrameSubscribe(hdr.frameId, FRAME_MSG_MOUSE_OVER_CHANGED);
        break;
    }
    case FRAME_MSG_DESTROY: {
        ShyText* const shy = ShyOf(hdr);
        // The slot is cleared before the memory is freed, so it never holds a dangling pointer.
        FrameMsgInstance(hdr) = nullptr;
        MemFree(shy);
        break;
    }
    case FRAME_MSG_MOUSE_OVER_CHANGED:
        ShyMouseChanged(hdr, *static_cast<const FrameMsgMouseOverChanged*>(msg));
        break;
    case UI_CTL_TEXT_SHY_MSG_WATCH:
        ShyWatch(hdr, (uint32_t)FrameMsgGetValue(msg));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, msg, reply);
}
