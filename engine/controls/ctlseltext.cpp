// Selectable texts: the label and the two states live here; the selection
// itself belongs to whoever holds the text (a frame list, a candidate list).

#include "engine/controls/ctlseltext.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/os/osinput.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/str.h"

namespace {

constexpr uint32_t COLOR_TEXT_SELECTED = 0xFFFFEAB8u;
constexpr uint32_t COLOR_SELECTED = 0xFF3A5A80u;
constexpr uint32_t COLOR_HOVER = 0xFF2C3644u;
// The label has a layer of its own, apart from the highlight, which Draw asks for in layer 1.
constexpr uint32_t LABEL_LAYER = 6;
constexpr uint32_t TEXT_CODE = 0;

// The state of one text and its message handlers. Label changes go through SetText or
// SetCodedText, selection changes through SetSelected. Drawing makes a round trip: OnBuild calls
// Draw, which sends draw messages to the text's own frame, and the OnDraw handlers here answer
// those that no class above has taken.
struct SelText {
    int OnCreate(const FrameCall& call, const FrameMsgCreate&);
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded);
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse);
    int OnMouseOver(const FrameCall& call, uint32_t over);
    int OnEnable(const FrameCall& call, uint32_t enabled);
    int OnDeselect(const FrameCall& call);
    int OnSelect(const FrameCall& call);
    int OnSetState(const FrameCall& call, uint32_t value);
    int OnGetState(const FrameCall& call, uint32_t* value);
    int OnIsSelected(const FrameCall& call, bool* value);
    int OnSetCodedText(const FrameCall& call, const char16_t* coded);
    int OnSetText(const FrameCall& call, const char16_t* text);
    int OnGetText(const FrameCall& call, const CtlSelTextBuffer* get);
    int OnDrawHighlight(const FrameCall& call, const CtlSelTextHighlight& h);
    int OnDrawLabel(const FrameCall& call, const FrameMsgText& text);
    int OnDrawLabelSelected(const FrameCall& call, const FrameMsgText& text);

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &SelText::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &SelText::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &SelText::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_TEXT, &SelText::OnText>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &SelText::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_OVER, &SelText::OnMouseOver>,
                                    FrameOnMsg<FRAME_MSG_ENABLE, &SelText::OnEnable>,
                                    FrameOn<CtlSelTextDeselectMsg, &SelText::OnDeselect>,
                                    FrameOn<CtlSelTextSelectMsg, &SelText::OnSelect>,
                                    FrameOn<CtlSelTextSetStateMsg, &SelText::OnSetState>,
                                    FrameOn<CtlSelTextGetStateMsg, &SelText::OnGetState>,
                                    FrameOn<CtlSelTextIsSelectedMsg, &SelText::OnIsSelected>,
                                    FrameOn<CtlSelTextSetCodedTextMsg, &SelText::OnSetCodedText>,
                                    FrameOn<CtlSelTextSetTextMsg, &SelText::OnSetText>,
                                    FrameOn<CtlSelTextGetTextMsg, &SelText::OnGetText>,
                                    FrameOn<CtlSelTextDrawHighlightMsg, &SelText::OnDrawHighlight>,
                                    FrameOn<CtlSelTextDrawLabelMsg, &SelText::OnDrawLabel>,
                                    FrameOn<CtlSelTextDrawLabelSelectedMsg, &SelText::OnDrawLabelSelected>>;

    // Set in OnCreate for the helpers, which receive the SelText but no FrameCall.
    FrameId frameId = 0;
    TArray<char16_t> coded; // with its terminator; empty for a plain label
    TArray<char16_t> text;  // decoded, with its terminator
    // Kept whole for OnGetState; the drawing here reads only the CTL_SELTEXT_STATE_HOVER bit.
    uint32_t state = 0;
    // Separate from state, so setting the state leaves the selection as it was.
    bool selected = false;
};

// Never null: before a first label, or while a decode is awaited, it gives an empty string. The
// pointer goes into the text array, so it holds only until the label is next changed.
const char16_t* LabelOf(const SelText& sel) {
    return sel.text.Count() ? sel.text.Data() : u"";
}

// A new label needs both calls, because OnMeasure takes its width from the label. Changes of
// selection, hover or state keep the size and only invalidate the content.
void Changed(const SelText& sel) {
    FrameInvalidateContent(sel.frameId);
    FrameInvalidateLayout(sel.frameId);
}

// Null counts as an empty text. The terminator is stored too, so "abc" takes four elements;
// LabelOf hands out the array as a C string and relies on it.
void SetText(SelText* sel, const char16_t text[]) {
    text = text ? text : u"";
    sel->text.Assign(text, StrLen(text) + 1);
    Changed(*sel);
}

// The old label is dropped at once, so the text shows and measures as empty until OnText brings
// the decoded one. Storing coded and clearing text must come before the request: when the answer
// arrives inside it, OnText needs coded to be filled, and a later clear would wipe the new label.
void SetCodedText(SelText* sel, const char16_t coded[]) {
    coded = coded ? coded : u"";
    sel->coded.Assign(coded, StrLen(coded) + 1);
    sel->text.Clear();
    Changed(*sel);
    // A built-in text arrives inside the call.
    if (*coded)
        FrameDecodeText(sel->frameId, sel->coded.Data(), TEXT_CODE);
}

void SetSelected(SelText* sel, bool selected) {
    // Selecting a text that is already selected costs no redraw.
    if (sel->selected == selected)
        return;
    sel->selected = selected;
    FrameInvalidateContent(sel->frameId);
}

// Worked out anew at each build and not stored, which is why OnMouseOver has to invalidate the
// content.
bool IsHighlighted(const SelText& sel) {
    return (sel.state & CTL_SELTEXT_STATE_HOVER) && FrameIsMouseOver(sel.frameId);
}

void Draw(const SelText& sel, const FrameMsgBuildContent& build) {
    const FrameId frameId = sel.frameId;
    // The highlight fills the outer rectangle, while the label below is laid out in the client
    // rectangle. A text both selected and hovered sends one message with both flags set.
    const CtlSelTextHighlight highlight = {build.outer, sel.selected, IsHighlighted(sel), 1};
    // A class that draws the highlight may destroy the text: what follows is then dropped.
    if (highlight.selected || highlight.highlighted)
        FrameSendMsg<CtlSelTextDrawHighlightMsg>(frameId, highlight);
    // Enabled is asked for the whole tree, so a disabled ancestor also greys the label.
    const uint32_t state = (FrameIsEnabledInTree(frameId) ? 0u : (uint32_t)CTL_SELTEXT_LABEL_DISABLED) |
                           (highlight.highlighted ? (uint32_t)CTL_SELTEXT_LABEL_HOVER : 0u);
    // Two message numbers let a class above restyle the selected label alone and leave the other
    // to the base.
    const uint32_t msgId = sel.selected ? CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED : CTL_SELTEXT_MSG_DRAW_LABEL;
    FrameSendTextMessage(frameId, msgId, LabelOf(sel), 0xFFFFFFFFu, build.client,
                         FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, state, 0, nullptr);
}

// Disabled wins over selected: a selected text in a disabled parent gets CTL_COLOR_TEXT_DISABLED,
// not COLOR_TEXT_SELECTED. The words are read by position as Draw sent them, flags in words[0] and
// label state in words[2]. The hover bit is not used here.
void DrawLabel(FrameId frameId, const FrameMsgText& text, bool selected) {
    const uint32_t color = (text.words[2] & CTL_SELTEXT_LABEL_DISABLED) ? CTL_COLOR_TEXT_DISABLED
                           : selected                                   ? COLOR_TEXT_SELECTED
                                                                        : CTL_COLOR_TEXT;
    FrameContentAddText(frameId, text.text, text.maxChars, text.rect, text.words[0], FRAME_TEXT_STYLE_DEFAULT,
                        text.words[1], color, nullptr, static_cast<TArray<HGrModel>*>(text.outModels),
                        LABEL_LAYER);
}

// The size offered in the message is ignored. With a label 80 wide, a font height of 14 and
// margins of 4 at the sides and 2 above and below, the result is 88 by 18.
int OnMeasure(const SelText& sel, const FrameMsgMeasure& measure) {
    FrameSize size = {0, 0};
    const char16_t* const text = LabelOf(sel);
    if (*text)
        FrameMeasureText(&size, sel.frameId, text, 0xFFFFFFFFu, {0, 0, 100000, 100000},
                         FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    FrameMargins margins = {0, 0, 0, 0};
    FrameGetMargins(&margins, sel.frameId);
    measure.result->width = size.width + margins.left + margins.right;
    // The height comes from the font and not from the measured text, so an empty label still takes
    // up one line and a list does not jump when a decoded text arrives.
    measure.result->height = FrameGetFontHeight(sel.frameId) + margins.bottom + margins.top;
    return 1;
}

int SelText::OnCreate(const FrameCall& call, const FrameMsgCreate&) {
    frameId = call.Id();
    FrameSetMouseFlags(call.Id(), FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
    return call.Default();
}

int SelText::OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
    // Highlight and label are rebuilt together or not at all, on this one bit.
    if (build.invalidLayers & 1)
        Draw(*this, build);
    return call.Default();
}

int SelText::OnMeasure(const FrameCall&, const FrameMsgMeasure& measure) {
    // The :: is needed: inside the class the plain name would find the member and not the helper.
    return ::OnMeasure(*this, measure);
}

int SelText::OnText(const FrameCall&, const FrameMsgTextDecoded& decoded) {
    // A plain text set since the request replaced the coded one.
    if (coded.Count()) {
        SetText(this, decoded.text);
        // Sent after SetText, so a parent that reads the label in answer gets the new one.
        FrameNotifyParent(frameId, CTL_SELTEXT_NOTIFY_TEXT, 0, 0);
    }
    return 1;
}

// The click is reported on the press, not on the release. Other buttons and disabled texts fall
// through to the base class. A press marked as a double click sends both notifications, the click
// first.
int SelText::OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
    if (mouse.button != OS_BUTTON_LEFT || !FrameIsEnabledInTree(call.Id()))
        return call.Default();
    // A parent that destroys the text on the click hears of no double click.
    FrameNotifyParent(call.Id(), CTL_SELTEXT_NOTIFY_CLICKED, 0, 0);
    if (mouse.doubleClick)
        FrameNotifyParent(call.Id(), CTL_SELTEXT_NOTIFY_DOUBLE_CLICK, 0, 0);
    return 1;
}

// The new value is not needed, since Draw asks for the mouse itself; the same holds for OnEnable
// and the enabled state.
int SelText::OnMouseOver(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int SelText::OnEnable(const FrameCall& call, uint32_t) {
    FrameInvalidateContent(call.Id());
    return call.Default();
}

int SelText::OnDeselect(const FrameCall&) {
    SetSelected(this, false);
    return 1;
}

int SelText::OnSelect(const FrameCall&) {
    SetSelected(this, true);
    return 1;
}

// Replaces all bits at once. To change a single one, read the state first and send it back
// altered.
int SelText::OnSetState(const FrameCall&, uint32_t value) {
    state = value;
    FrameInvalidateContent(frameId);
    return 1;
}

int SelText::OnGetState(const FrameCall&, uint32_t* value) {
    ASSERTMSG(value, "state");
    *value = state;
    return 1;
}

int SelText::OnIsSelected(const FrameCall&, bool* value) {
    ASSERTMSG(value, "selected");
    *value = selected;
    return 1;
}

int SelText::OnSetCodedText(const FrameCall&, const char16_t* text) {
    SetCodedText(this, text);
    return 1;
}

int SelText::OnSetText(const FrameCall&, const char16_t* value) {
    // Clearing coded first is what makes OnText drop a decode still on its way; otherwise its late
    // answer would overwrite this plain text.
    coded.Clear();
    SetText(this, value);
    return 1;
}

int SelText::OnGetText(const FrameCall&, const CtlSelTextBuffer* get) {
    // Without a buffer or room for a terminator nothing is written; the 0 returned here looks the
    // same as that of an empty label.
    if (!get || !get->text || !get->maxChars)
        return 0;
    return (int)StrCopyLen(get->text, LabelOf(*this), get->maxChars);
}

// Selected takes precedence over hover in the colour. The layer is the sender's choice.
int SelText::OnDrawHighlight(const FrameCall& call, const CtlSelTextHighlight& h) {
    FrameContentAddRect(call.Id(), h.rect, h.selected ? COLOR_SELECTED : COLOR_HOVER, 0, h.layer, nullptr);
    return 1;
}

int SelText::OnDrawLabel(const FrameCall& call, const FrameMsgText& text) {
    DrawLabel(call.Id(), text, false);
    return 1;
}

int SelText::OnDrawLabelSelected(const FrameCall& call, const FrameMsgText& text) {
    DrawLabel(call.Id(), text, true);
    return 1;
}

// The array reference fixes the buffer at 256, the size passed on, so longer labels are cut to 255
// characters.
const char16_t* TextOfFrame(FrameId frameId, char16_t (&buffer)[256]) {
    CtlSelTextGetText(frameId, 256, buffer);
    return buffer;
}

} // namespace

int CtlSelectableTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<SelText>::Proc(hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlSelTextCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]) {
    const FrameId frameId = FrameCreate(parentId, styles, childCode, CtlSelectableTextProc, 0, nullptr);
    // The label is sent as a message once the frame exists, because OnCreate does not read the
    // create data. A failed creation returns 0 and sends nothing.
    if (frameId && text)
        CtlSelTextSetText(frameId, text);
    return frameId;
}

void CtlSelTextSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMsg<CtlSelTextSetTextMsg>(frameId, text);
}

void CtlSelTextSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMsg<CtlSelTextSetCodedTextMsg>(frameId, codedText);
}

uint32_t CtlSelTextGetText(FrameId frameId, uint32_t maxChars, char16_t out[]) {
    const CtlSelTextBuffer get = {maxChars, out};
    // Terminated beforehand, so the caller holds a valid empty string even if the message writes
    // nothing.
    if (out && maxChars)
        out[0] = 0;
    return (uint32_t)FrameSendMsg<CtlSelTextGetTextMsg>(frameId, &get);
}

void CtlSelTextSetSelected(FrameId frameId, bool selected) {
    if (selected)
        FrameSendMsg<CtlSelTextSelectMsg>(frameId);
    else
        FrameSendMsg<CtlSelTextDeselectMsg>(frameId);
}

bool CtlSelTextIsSelected(FrameId frameId) {
    return FrameAskMsg<CtlSelTextIsSelectedMsg>(frameId);
}

void CtlSelTextSetState(FrameId frameId, uint32_t state) {
    FrameSendMsg<CtlSelTextSetStateMsg>(frameId, state);
}

uint32_t CtlSelTextGetState(FrameId frameId) {
    return FrameAskMsg<CtlSelTextGetStateMsg>(frameId);
}

// Equal labels give false in either order. "Item 10" against "Item 2" gives true, as 10 is greater
// than 2. A coded label not yet decoded compares as empty, and labels that differ only after 255
// characters count as equal.
bool CtlSelTextSortProc(FrameId a, FrameId b) {
    char16_t textA[256];
    char16_t textB[256];
    return StrCmpNatural(TextOfFrame(a, textA), TextOfFrame(b, textB)) > 0;
}
