// Buttons: push buttons, check boxes (toggles) and radio buttons.
//
// A button is pressed by the left mouse button (a click is a release over
// the button that was pressed on it), by Space or Enter while it has the
// focus, and by control message CTL_BTN_MSG_CLICK. A press of an enabled
// button notifies the parent in this order: a check box (CTL_BTN_STYLE_CHECK)
// toggles and notifies CTL_BTN_NOTIFY_CHECKED or CTL_BTN_NOTIFY_UNCHECKED; a
// radio button (CTL_BTN_STYLE_RADIO) that was not checked becomes checked,
// notifies CTL_BTN_NOTIFY_CHECKED and unchecks the others of its group
// silently; then every press notifies CTL_BTN_NOTIFY_CLICKED. A disabled
// button ignores every press.
//
// A radio group is a run of radio buttons among the siblings, in child
// order, that starts at one with CTL_BTN_STYLE_GROUP_FIRST (or at the
// first radio sibling) and ends before the next group's first. The arrow
// keys move the focus and the check within the group.
//
// The label is a coded text (decoded by the text system) or a plain text.
// Before drawing it the button asks the classes above it with
// CTL_BTN_MSG_DRAW_LABEL; a class that draws the label itself returns 1.
// Check boxes and radio buttons ask CTL_BTN_MSG_CHECK_METRICS for the size
// of their box; a class that does not answer leaves the defaults.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frtree.h"

#include <cstdint>

int CtlBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

// CTL_BTN_MSG_DRAW_LABEL, asked while the button builds its content.
struct CtlBtnMsgDrawLabel {
    const char16_t* text; // the decoded label, never null
    FrameRect rect;       // where the label goes (client units)
    uint32_t state;       // CTL_BTN_STATE_*
    uint32_t layer;       // the text layer
};

// CTL_BTN_MSG_CHECK_METRICS: the reply block; the button fills the defaults
// before it asks.
struct CtlBtnCheckMetrics {
    float boxSize; // the side of the check box or radio dot's box
    float gap;     // between the box and the label
};

// The button's messages as they are sent and answered.
using CtlBtnClickMsg = TFrameMsgDesc<CTL_BTN_MSG_CLICK>;
using CtlBtnSetCheckedMsg = TFrameMsgDesc<CTL_BTN_MSG_SET_CHECKED, TFrameValue<bool>>;
using CtlBtnIsCheckedMsg = TFrameMsgDesc<CTL_BTN_MSG_IS_CHECKED, void, bool>;
using CtlBtnGetStateMsg = TFrameMsgDesc<CTL_BTN_MSG_GET_STATE, void, bool>;
using CtlBtnSetCodedTextMsg = TFrameMsgDesc<CTL_BTN_MSG_SET_CODED_TEXT, TFramePtr<char16_t>>;
using CtlBtnSetTextMsg = TFrameMsgDesc<CTL_BTN_MSG_SET_TEXT, TFramePtr<char16_t>>;
using CtlBtnGetTextMsg = TFrameMsgDesc<CTL_BTN_MSG_GET_TEXT, CtlTextBuffer, uint32_t>;
using CtlBtnDrawLabelMsg = TFrameMsgDesc<CTL_BTN_MSG_DRAW_LABEL, CtlBtnMsgDrawLabel>;
using CtlBtnCheckMetricsMsg = TFrameMsgDesc<CTL_BTN_MSG_CHECK_METRICS, void, CtlBtnCheckMetrics>;

enum : uint32_t {
    CTL_BTN_STATE_PUSHED = 0x1,
    CTL_BTN_STATE_CHECKED = 0x2,
    CTL_BTN_STATE_HOVER = 0x4,
    CTL_BTN_STATE_FOCUS = 0x8,
    CTL_BTN_STATE_DISABLED = 0x10,
};

// The pushed bit: held down by the mouse over the button, or by its key.
bool CtlBtnGetState(FrameId frameId);
bool CtlBtnIsChecked(FrameId frameId);
// Sets the check of a check box or radio button without a notification; a
// radio button checked this way unchecks the others of its group.
void CtlBtnSetChecked(FrameId frameId, bool checked);
void CtlBtnSetCodedText(FrameId frameId, const char16_t codedText[]);
void CtlBtnSetText(FrameId frameId, const char16_t text[]);
// The label as shown (a coded label once decoded); its length in characters.
uint32_t CtlBtnGetText(FrameId frameId, char16_t text[], uint32_t maxChars);
// Presses the button as a click would.
void CtlBtnClick(FrameId frameId);
// A button of the default look under parent: styles CTL_BTN_STYLE_* (and
// frame styles), the child code, and a plain label (or null); placed by the
// caller, or at its measured size by a layout.
FrameId CtlBtnCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]);
