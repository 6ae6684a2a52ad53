/*
 * Implements a dialog frame that shows a wrapped text above a row of buttons picked by its style
 * bits. Texts set on the box are stored in MsgInstance first and forwarded to a child if it
 * exists, so callers may set them before or after the children are made. The created message
 * triggers CreateParts, which asks for the part procedures, builds the layout, makes the children,
 * hands over the stored texts and assigns Enter and Escape. Later layout and measure messages
 * reuse that layout, and a button's click goes up to the parent as a notification. CBody is the
 * default text child; it sends its coded text for decoding and draws the result.
 */
#include "engine/dialog/dlgmsg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctllayout.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/rtl/core/str.h"

#include <algorithm>

namespace {

// The order in which the children are created, which differs from the order BuildLayout places
// them in.
constexpr uint32_t BUTTON_CODES[] = {DLG_MSG_CHILD_BUTTON_2, DLG_MSG_CHILD_BUTTON_3, DLG_MSG_CHILD_BUTTON_4,
                                     DLG_MSG_CHILD_BUTTON_5, DLG_MSG_CHILD_BUTTON_6};
constexpr uint32_t BODY_CODE = 1; // the decode request of the body
constexpr float BODY_WIDTH = 320; // the body wraps at this width
constexpr float PADDING = 12;
constexpr float GAP = 10;
constexpr float BUTTON_WIDTH = 80;

// Stores the terminator too, so Data() can be passed on as a C string: u"no" gives a count of 3.
// Null leaves dst empty, while an empty string gives a count of 1 and so still counts as a text.
// The text must not point into dst, which is cleared first.
void CopyText(TArray<char16_t>* dst, const char16_t text[]) {
    dst->Clear();
    if (text)
        dst->AddRange(text, StrLen(text) + 1);
}

// Null means that no text was set; a stored empty string still comes back as a pointer.
const char16_t* TextOf(const TArray<char16_t>& text) {
    return text.Count() ? text.Data() : nullptr;
}

// The body until the text control is there to show it: a coded text,
// decoded, wrapped and centred. It takes CTL_TEXT_MSG_SET_CODED_TEXT as the
// text control does.
class CBody {
public:
    int OnSetCodedText(const FrameCall& call, const char16_t* coded) {
        // The old text goes before the request is made, so it is not drawn while the new one is
        // pending, and a result can't be wiped by this call. A null text just leaves the body
        // blank.
        m_text.Clear();
        if (coded)
            FrameDecodeText(call.Id(), coded, BODY_CODE);
        FrameInvalidateContent(call.Id());
        return 1;
    }
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        // The code given to FrameDecodeText comes back with the result; a text decoded for another
        // request is left to the base class.
        if (decoded.code != BODY_CODE)
            return call.Default();
        CopyText(&m_text, decoded.text);
        FrameInvalidateContent(call.Id());
        // The measured size depends on the decoded text, so a redraw alone would keep the room
        // reserved for the blank body.
        FrameInvalidateSize(call.Id());
        return 1;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        if (m_text.Count())
            FrameContentAddText(call.Id(), m_text.Data(), 0xFFFFFFFF, build.client,
                                FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                                CTL_COLOR_TEXT, nullptr, nullptr, 6);
        return 1;
    }
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
        // A body without text still measures one line high, and the maximum below makes it 1 wide.
        FrameSize size = {0, FrameGetFontHeight(call.Id())};
        // The box is BODY_WIDTH wide and far taller than a message needs, so long text wraps and
        // grows downwards. The width reported is that of the measured text, which may be less than
        // 320.
        if (m_text.Count())
            FrameMeasureText(&size, call.Id(), m_text.Data(), 0xFFFFFFFF, {0, 0, BODY_WIDTH, 100000}, 0,
                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        measure.result->width = std::max(size.width, 1.0f);
        measure.result->height = std::max(size.height, FrameGetFontHeight(call.Id()));
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOn<CtlTextSetCodedTextMsg, &CBody::OnSetCodedText>,
                                    FrameOnMsg<FRAME_MSG_TEXT, &CBody::OnText>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CBody::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &CBody::OnMeasure>>;

private:
    TArray<char16_t> m_text;
};

int BodyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CBody>::Proc(hdr, msg, reply);
}

struct MsgInstance {
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create);
    int OnCreated(const FrameCall& call);
    int OnLayout(const FrameCall& call, const FrameMsgLayout& layout);
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure);
    int OnNotify(const FrameCall& call, const FrameMsgNotify& notify);
    int OnGetPartProcs(const FrameCall& call, DlgMsgPartProcs* procs);
    int OnSetBody(const FrameCall& call, const char16_t* coded);
    int OnSetLabel2(const FrameCall& call, const char16_t* coded);
    int OnSetLabel3(const FrameCall& call, const char16_t* coded);
    int OnSetLabel4(const FrameCall& call, const char16_t* coded);
    int OnSetLabel5(const FrameCall& call, const char16_t* coded);
    int OnSetLabel6(const FrameCall& call, const char16_t* coded);

    static FrameProc BaseProc() { return CtlDefDlgProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &MsgInstance::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_CREATED, &MsgInstance::OnCreated>,
                                    FrameOnMsg<FRAME_MSG_LAYOUT, &MsgInstance::OnLayout>,
                                    FrameOnMsg<FRAME_MSG_MEASURE, &MsgInstance::OnMeasure>,
                                    FrameOnMsg<FRAME_MSG_NOTIFY, &MsgInstance::OnNotify>,
                                    FrameOn<DlgMsgGetPartProcsMsg, &MsgInstance::OnGetPartProcs>,
                                    FrameOn<DlgMsgSetBodyMsg, &MsgInstance::OnSetBody>,
                                    FrameOn<DlgMsgSetLabel2Msg, &MsgInstance::OnSetLabel2>,
                                    FrameOn<DlgMsgSetLabel3Msg, &MsgInstance::OnSetLabel3>,
                                    FrameOn<DlgMsgSetLabel4Msg, &MsgInstance::OnSetLabel4>,
                                    FrameOn<DlgMsgSetLabel5Msg, &MsgInstance::OnSetLabel5>,
                                    FrameOn<DlgMsgSetLabel6Msg, &MsgInstance::OnSetLabel6>>;

    TArray<char16_t> body; // coded, kept until the body exists
    // Coded label texts, indexed through SlotOf: labels[3] belongs to button 5. A label for a
    // button the styles leave out is stored here but reaches no child.
    TArray<char16_t> labels[5];
    // Filled by BuildLayout when the children are made, then read by OnLayout and OnMeasure.
    Ui::CLayout layout;
};

// Buttons 2 to 6 in slots 0 to 4.
uint32_t SlotOf(uint32_t buttonCode) {
    // The result indexes labels, so a code outside 2 to 6 would reach past the array; code 1 would
    // even wrap round to a huge unsigned value.
    ASSERT(buttonCode >= DLG_MSG_CHILD_BUTTON_2 && buttonCode <= DLG_MSG_CHILD_BUTTON_6);
    return buttonCode - DLG_MSG_CHILD_BUTTON_2;
}

bool IsButton(uint32_t code) {
    return code >= DLG_MSG_CHILD_BUTTON_2 && code <= DLG_MSG_CHILD_BUTTON_6;
}

// The labels and the body may be set before the children exist (by a class
// above, from its own create message): they are kept and handed over when
// the children are made.
void SetLabel(FrameId id, MsgInstance* inst, uint32_t buttonCode, const char16_t coded[]) {
    CopyText(&inst->labels[SlotOf(buttonCode)], coded);
    // Before creation, or for a button the styles leave out, there is no child and the stored copy
    // is all that happens. An existing button is also sent a null text, unlike in CreateParts,
    // which skips labels that were not set.
    if (const FrameId button = FrameGetChild(id, buttonCode))
        CtlBtnSetCodedText(button, coded);
}

void SetBody(FrameId id, MsgInstance* inst, const char16_t coded[]) {
    CopyText(&inst->body, coded);
    if (const FrameId body = FrameGetChild(id, DLG_MSG_CHILD_TEXT))
        FrameSendMsg<CtlTextSetCodedTextMsg>(body, coded);
}

// The buttons in a row centred under the body, in the order 2, 3, 5, 6,
// 4: the confirming button before the refusing one.
void BuildLayout(FrameId id, MsgInstance* inst, uint32_t buttons) {
    Ui::CLayout& layout = inst->layout;
    layout.SetFrame(id);
    layout.Clear();
    layout.BeginColumn(GAP, PADDING);
    layout.AddChild(DLG_MSG_CHILD_TEXT, Ui::CLAYOUT_FILL, 1);
    layout.BeginRow(GAP, 0, Ui::CLAYOUT_BOX_CENTER, Ui::CLAYOUT_FILL);
    // The mask has one bit per child code, so styles showing 4 and 6 give 0x50, and the row then
    // holds 6 followed by 4.
    for (const uint32_t code : {DLG_MSG_CHILD_BUTTON_2, DLG_MSG_CHILD_BUTTON_3, DLG_MSG_CHILD_BUTTON_5,
                                DLG_MSG_CHILD_BUTTON_6, DLG_MSG_CHILD_BUTTON_4}) {
        if (buttons & (1u << code))
            layout.AddChild(code, Ui::CLAYOUT_FILL, 0, BUTTON_WIDTH, 0);
    }
    // Closes the row, then the column that contains it.
    layout.End();
    layout.End();
}

void CreateParts(const FrameCall& call, MsgInstance* inst) {
    const FrameId id = call.Id();
    // The engine's procedures go in as the starting values, so a class above may replace one and
    // leave the other, or not answer at all.
    const DlgMsgPartProcs procs = FrameAskMsg<DlgMsgGetPartProcsMsg>(id, {CtlBtnProc, BodyProc});
    ASSERT(procs.buttonProc);
    ASSERT(procs.textProc);
    const uint32_t buttons = DlgMsgGetButtons(call.Styles());
    // The layout names children by code, so it can be built before they exist. It must use the
    // same mask as the creation loop below, or it would name buttons that are not made.
    BuildLayout(id, inst, buttons);
    const FrameId body = FrameCreate(id, 0, DLG_MSG_CHILD_TEXT, procs.textProc, 0, nullptr);
    if (const char16_t* const coded = TextOf(inst->body))
        FrameSendMsg<CtlTextSetCodedTextMsg>(body, coded);
    for (const uint32_t code : BUTTON_CODES) {
        if (!(buttons & (1u << code)))
            continue;
        const FrameId button = FrameCreate(id, 0, code, procs.buttonProc, 0, nullptr);
        if (const char16_t* const coded = TextOf(inst->labels[SlotOf(code)]))
            CtlBtnSetCodedText(button, coded);
    }
    // Enter goes to button 6 when it is shown, otherwise to button 2.
    const uint32_t enter =
        (buttons & (1u << DLG_MSG_CHILD_BUTTON_6)) ? DLG_MSG_CHILD_BUTTON_6 : DLG_MSG_CHILD_BUTTON_2;
    uint32_t escape = DLG_MSG_CHILD_BUTTON_2;
    // DLG_MSG_STYLE_CANCEL_2 wins over button 4: with buttons 2, 4 and 6 shown, Escape presses 2
    // if that style is set and 4 if it is not.
    if (!(call.Styles() & DLG_MSG_STYLE_CANCEL_2) && (buttons & (1u << DLG_MSG_CHILD_BUTTON_4)))
        escape = DLG_MSG_CHILD_BUTTON_4;
    // Both lookups need the children, so they come after the creation loop.
    CtlDlgSetDefaultButton(id, FrameGetChild(id, enter));
    CtlDlgSetCancelButton(id, FrameGetChild(id, escape));
}

int MsgInstance::OnCreate(const FrameCall&, const FrameMsgCreate& create) {
    // The create parameter carries the text pointer as an integer. The text is copied because it
    // is used only later, in CreateParts. This replaces whatever body held, so a class above must
    // set its own body after this handler has run.
    CopyText(&body, reinterpret_cast<const char16_t*>(create.data));
    return 0;
}

int MsgInstance::OnCreated(const FrameCall& call) {
    // The children are made here and not in OnCreate, which gives classes above the chance to set
    // texts from their create message. They exist before the base dialog handles the message, with
    // the default and cancel buttons already assigned.
    CreateParts(call, this);
    return call.Default();
}

int MsgInstance::OnLayout(const FrameCall&, const FrameMsgLayout& msg) {
    layout.Apply(msg);
    return 1;
}

int MsgInstance::OnMeasure(const FrameCall&, const FrameMsgMeasure& measure) {
    *measure.result = layout.Measure(0, 0);
    return 1;
}

// A button's click: the parent hears which one, then the box goes unless
// it is kept.
int MsgInstance::OnNotify(const FrameCall& call, const FrameMsgNotify& notify) {
    const uint32_t code = notify.childCode;
    // Other children and other notifications belong to the base dialog.
    if (!IsButton(code) || notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return call.Default();
    // Kept in a local because the parent may destroy the box during the notification; the steps
    // after it use the id and no members. Button 4 is reported as 9.
    const FrameId id = call.Id();
    // A parent that destroyed the box on the press leaves nothing to destroy.
    FrameNotifyParent(id, code + 5, 0, 0);
    if (!FrameTestStyles(id, DLG_MSG_STYLE_KEEP))
        FrameDestroy(id);
    return 1;
}

// Asked of the classes above; no one answered.
int MsgInstance::OnGetPartProcs(const FrameCall&, DlgMsgPartProcs*) {
    // The reply is left untouched, so the procedures CreateParts filled in stand.
    return 0;
}

int MsgInstance::OnSetBody(const FrameCall& call, const char16_t* coded) {
    SetBody(call.Id(), this, coded);
    return 1;
}

// The message carries just the text, so each button has its own message, and its handler supplies
// the button code.
int MsgInstance::OnSetLabel2(const FrameCall& call, const char16_t* coded) {
    SetLabel(call.Id(), this, DLG_MSG_CHILD_BUTTON_2, coded);
    return 1;
}

int MsgInstance::OnSetLabel3(const FrameCall& call, const char16_t* coded) {
    SetLabel(call.Id(), this, DLG_MSG_CHILD_BUTTON_3, coded);
    return 1;
}

int MsgInstance::OnSetLabel5(const FrameCall& call, const char16_t* coded) {
    SetLabel(call.Id(), this, DLG_MSG_CHILD_BUTTON_5, coded);
    return 1;
}

int MsgInstance::OnSetLabel4(const FrameCall& call, const char16_t* coded) {
    SetLabel(call.Id(), this, DLG_MSG_CHILD_BUTTON_4, coded);
    return 1;
}

int MsgInstance::OnSetLabel6(const FrameCall& call, const char16_t* coded) {
    SetLabel(call.Id(), this, DLG_MSG_CHILD_BUTTON_6, coded);
    return 1;
}

} // namespace

// Also serves as the base procedure for a class built over the box, which names it in reply to
// FRAME_MSG_GET_BASE_CLASS.
int DlgMsgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<MsgInstance>::Proc(hdr, msg, reply);
}

// Depends on the styles alone, so it can be asked before a box exists. Styles 0x15000 select
// buttons 6, 4 and 2 and give 0x40 + 0x10 + 0x4 = 0x54.
uint32_t DlgMsgGetButtons(uint32_t styles) {
    uint32_t buttons = 0;
    if (styles & DLG_MSG_STYLE_BUTTON_6)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_6;
    if (styles & DLG_MSG_STYLE_BUTTON_5)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_5;
    if (styles & DLG_MSG_STYLE_BUTTON_4)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_4;
    if (styles & DLG_MSG_STYLE_BUTTON_3)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_3;
    // Making button 2 the Escape button also shows it, so Escape has a button to press.
    if (styles & (DLG_MSG_STYLE_BUTTON_2 | DLG_MSG_STYLE_CANCEL_2))
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_2;
    // A box whose styles name no button gets button 2, so there is a way to close it; style bits
    // with other meanings don't count here.
    return buttons ? buttons : 1u << DLG_MSG_CHILD_BUTTON_2;
}

FrameId DlgMsgCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t codedBody[]) {
    // The body text travels in the create parameter and is read back in MsgInstance::OnCreate.
    return FrameCreate(parentId, styles, childCode, DlgMsgProc, reinterpret_cast<uintptr_t>(codedBody),
                       nullptr);
}

void DlgMsgSetBody(FrameId frameId, const char16_t codedBody[]) {
    FrameSendMsg<DlgMsgSetBodyMsg>(frameId, codedBody);
}

void DlgMsgSetLabel(FrameId frameId, uint32_t buttonCode, const char16_t codedLabel[]) {
    switch (buttonCode) {
    case DLG_MSG_CHILD_BUTTON_2:
        FrameSendMsg<DlgMsgSetLabel2Msg>(frameId, codedLabel);
        return;
    case DLG_MSG_CHILD_BUTTON_3:
        FrameSendMsg<DlgMsgSetLabel3Msg>(frameId, codedLabel);
        return;
    case DLG_MSG_CHILD_BUTTON_4:
        FrameSendMsg<DlgMsgSetLabel4Msg>(frameId, codedLabel);
        return;
    case DLG_MSG_CHILD_BUTTON_5:
        FrameSendMsg<DlgMsgSetLabel5Msg>(frameId, codedLabel);
        return;
    case DLG_MSG_CHILD_BUTTON_6:
        FrameSendMsg<DlgMsgSetLabel6Msg>(frameId, codedLabel);
        return;
    default:
        // Codes outside 2 to 6 have no label message, so nothing is sent for them.
        ASSERT_SWITCH_DEFAULT(buttonCode);
    }
}
