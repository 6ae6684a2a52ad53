#include "engine/dialog/dlgmsg.h"

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctldef.h"
#include "engine/controls/ctldlg.h"
#include "engine/controls/ctllayout.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/rtl/str.h"

#include <algorithm>

namespace {

constexpr uint32_t BUTTON_CODES[] = {DLG_MSG_CHILD_BUTTON_2, DLG_MSG_CHILD_BUTTON_4, DLG_MSG_CHILD_BUTTON_6};
constexpr uint32_t BODY_CODE = 1; // the decode request of the body
constexpr float BODY_WIDTH = 320; // the body wraps at this width
constexpr float PADDING = 12;
constexpr float GAP = 10;
constexpr float BUTTON_WIDTH = 80;

void CopyText(TArray<char16_t>* dst, const char16_t text[]) {
    dst->Clear();
    if (text)
        dst->AddRange(text, StrLen(text) + 1);
}

const char16_t* TextOf(const TArray<char16_t>& text) {
    return text.Count() ? text.Data() : nullptr;
}

// The body until the text control is there to show it: a coded text,
// decoded, wrapped and centred. It takes CTL_TEXT_MSG_SET_CODED_TEXT as the
// text control does.
struct BodyInstance {
    TArray<char16_t> text;
};

BodyInstance* BodyOf(const FrameMsgHdr& hdr) {
    return static_cast<BodyInstance*>(FrameMsgInstance(hdr));
}

int BodyProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new BodyInstance;
        return 0;
    case FRAME_MSG_DESTROY:
        delete BodyOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case CTL_TEXT_MSG_SET_CODED_TEXT:
        BodyOf(hdr)->text.Clear();
        if (msg)
            FrameDecodeText(hdr.frameId, static_cast<const char16_t*>(msg), BODY_CODE);
        FrameInvalidateContent(hdr.frameId);
        return 1;
    case FRAME_MSG_TEXT: {
        const FrameMsgTextDecoded& decoded = *static_cast<const FrameMsgTextDecoded*>(msg);
        if (decoded.code != BODY_CODE)
            return FrameDefProc(hdr, msg, reply);
        CopyText(&BodyOf(hdr)->text, decoded.text);
        FrameInvalidateContent(hdr.frameId);
        FrameInvalidateSize(hdr.frameId);
        return 1;
    }
    case FRAME_MSG_BUILD_CONTENT: {
        const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
        const TArray<char16_t>& text = BodyOf(hdr)->text;
        if (text.Count())
            FrameContentAddText(hdr.frameId, text.Data(), 0xFFFFFFFF, build.client,
                                FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER, FRAME_TEXT_STYLE_DEFAULT, 0,
                                CTL_COLOR_TEXT, nullptr, nullptr, 6);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        FrameSize size = {0, FrameGetFontHeight(hdr.frameId)};
        const TArray<char16_t>& text = BodyOf(hdr)->text;
        if (text.Count())
            FrameMeasureText(&size, hdr.frameId, text.Data(), 0xFFFFFFFF, {0, 0, BODY_WIDTH, 100000}, 0,
                             FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        measure.result->width = std::max(size.width, 1.0f);
        measure.result->height = std::max(size.height, FrameGetFontHeight(hdr.frameId));
        return 1;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

struct MsgInstance {
    TArray<char16_t> body; // coded, kept until the body exists
    TArray<char16_t> labels[3];
    Ui::CLayout layout;
};

MsgInstance* Instance(const FrameMsgHdr& hdr) {
    return static_cast<MsgInstance*>(FrameMsgInstance(hdr));
}

uint32_t SlotOf(uint32_t buttonCode) {
    switch (buttonCode) {
    case DLG_MSG_CHILD_BUTTON_2:
        return 0;
    case DLG_MSG_CHILD_BUTTON_4:
        return 1;
    case DLG_MSG_CHILD_BUTTON_6:
        return 2;
    default:
        ASSERT_SWITCH_DEFAULT(buttonCode);
    }
}

uint32_t ButtonOfLabelMsg(uint32_t msgId) {
    switch (msgId) {
    case DLG_MSG_MSG_SET_LABEL_2:
        return DLG_MSG_CHILD_BUTTON_2;
    case DLG_MSG_MSG_SET_LABEL_4:
        return DLG_MSG_CHILD_BUTTON_4;
    case DLG_MSG_MSG_SET_LABEL_6:
        return DLG_MSG_CHILD_BUTTON_6;
    default:
        ASSERT_SWITCH_DEFAULT(msgId);
    }
}

// The labels and the body may be set before the children exist (by a class
// above, from its own create message): they are kept and handed over when
// the children are made.
void SetLabel(const FrameMsgHdr& hdr, uint32_t buttonCode, const char16_t coded[]) {
    CopyText(&Instance(hdr)->labels[SlotOf(buttonCode)], coded);
    if (const FrameId button = FrameGetChild(hdr.frameId, buttonCode))
        CtlBtnSetCodedText(button, coded);
}

void SetBody(const FrameMsgHdr& hdr, const char16_t coded[]) {
    CopyText(&Instance(hdr)->body, coded);
    if (const FrameId body = FrameGetChild(hdr.frameId, DLG_MSG_CHILD_TEXT))
        FrameSendMessage(body, CTL_TEXT_MSG_SET_CODED_TEXT, coded, nullptr);
}

// The buttons in a row centred under the body, in the order 2, 6, 4:
// the confirming button before the refusing one.
void BuildLayout(const FrameMsgHdr& hdr, uint32_t buttons) {
    Ui::CLayout& layout = Instance(hdr)->layout;
    layout.SetFrame(hdr.frameId);
    layout.Clear();
    layout.BeginColumn(GAP, PADDING);
    layout.AddChild(DLG_MSG_CHILD_TEXT, Ui::CLAYOUT_FILL, 1);
    layout.BeginRow(GAP, 0, Ui::CLAYOUT_BOX_CENTER, Ui::CLAYOUT_FILL);
    for (const uint32_t code : {DLG_MSG_CHILD_BUTTON_2, DLG_MSG_CHILD_BUTTON_6, DLG_MSG_CHILD_BUTTON_4}) {
        if (buttons & (1u << code))
            layout.AddChild(code, Ui::CLAYOUT_FILL, 0, BUTTON_WIDTH, 0);
    }
    layout.End();
    layout.End();
}

void CreateParts(const FrameMsgHdr& hdr) {
    const FrameId id = hdr.frameId;
    DlgMsgPartProcs procs = {CtlBtnProc, BodyProc};
    FrameSendMessage(id, DLG_MSG_MSG_GET_PART_PROCS, nullptr, &procs);
    ASSERT(procs.buttonProc);
    ASSERT(procs.textProc);
    const uint32_t buttons = DlgMsgGetButtons(hdr.styles);
    BuildLayout(hdr, buttons);
    const FrameId body = FrameCreate(id, 0, DLG_MSG_CHILD_TEXT, procs.textProc, 0, nullptr);
    if (const char16_t* const coded = TextOf(Instance(hdr)->body))
        FrameSendMessage(body, CTL_TEXT_MSG_SET_CODED_TEXT, coded, nullptr);
    for (const uint32_t code : BUTTON_CODES) {
        if (!(buttons & (1u << code)))
            continue;
        const FrameId button = FrameCreate(id, 0, code, procs.buttonProc, 0, nullptr);
        if (const char16_t* const coded = TextOf(Instance(hdr)->labels[SlotOf(code)]))
            CtlBtnSetCodedText(button, coded);
    }
    const uint32_t enter =
        (buttons & (1u << DLG_MSG_CHILD_BUTTON_6)) ? DLG_MSG_CHILD_BUTTON_6 : DLG_MSG_CHILD_BUTTON_2;
    uint32_t escape = DLG_MSG_CHILD_BUTTON_2;
    if (!(hdr.styles & DLG_MSG_STYLE_CANCEL_2) && (buttons & (1u << DLG_MSG_CHILD_BUTTON_4)))
        escape = DLG_MSG_CHILD_BUTTON_4;
    CtlDlgSetDefaultButton(id, FrameGetChild(id, enter));
    CtlDlgSetCancelButton(id, FrameGetChild(id, escape));
}

// A button's click: the parent hears which one, then the box goes unless
// it is kept.
int OnNotify(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    const FrameMsgNotify& notify = *static_cast<const FrameMsgNotify*>(msg);
    const uint32_t code = notify.childCode;
    const bool isButton =
        code == DLG_MSG_CHILD_BUTTON_2 || code == DLG_MSG_CHILD_BUTTON_4 || code == DLG_MSG_CHILD_BUTTON_6;
    if (!isButton || notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return FrameDefProc(hdr, msg, reply);
    const FrameId id = hdr.frameId;
    FrameNotifyParent(id, code + 5, 0, 0);
    if (FrameExists(id) && !FrameTestStyles(id, DLG_MSG_STYLE_KEEP))
        FrameDestroy(id);
    return 1;
}

} // namespace

int DlgMsgProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefDlgProc;
        return 0;
    case FRAME_MSG_CREATE: {
        MsgInstance* const inst = new MsgInstance;
        FrameMsgInstance(hdr) = inst;
        CopyText(&inst->body,
                 reinterpret_cast<const char16_t*>(static_cast<const FrameMsgCreate*>(msg)->data));
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_CREATED:
        CreateParts(hdr);
        return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 0;
    case FRAME_MSG_LAYOUT:
        Instance(hdr)->layout.Apply(*static_cast<const FrameMsgLayout*>(msg));
        return 1;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *static_cast<const FrameMsgMeasure*>(msg);
        *measure.result = Instance(hdr)->layout.Measure(0, 0);
        return 1;
    }
    case FRAME_MSG_NOTIFY:
        return OnNotify(hdr, msg, reply);
    case DLG_MSG_MSG_GET_PART_PROCS:
        return 0; // asked of the classes above; no one answered
    case DLG_MSG_MSG_SET_BODY:
        SetBody(hdr, static_cast<const char16_t*>(msg));
        return 1;
    case DLG_MSG_MSG_SET_LABEL_2:
    case DLG_MSG_MSG_SET_LABEL_4:
    case DLG_MSG_MSG_SET_LABEL_6:
        SetLabel(hdr, ButtonOfLabelMsg(hdr.msgId), static_cast<const char16_t*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

uint32_t DlgMsgGetButtons(uint32_t styles) {
    uint32_t buttons = 0;
    if (styles & DLG_MSG_STYLE_BUTTON_6)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_6;
    if (styles & DLG_MSG_STYLE_BUTTON_4)
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_4;
    if (styles & (DLG_MSG_STYLE_BUTTON_2 | DLG_MSG_STYLE_CANCEL_2))
        buttons |= 1u << DLG_MSG_CHILD_BUTTON_2;
    return buttons ? buttons : 1u << DLG_MSG_CHILD_BUTTON_2;
}

FrameId DlgMsgCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t codedBody[]) {
    return FrameCreate(parentId, styles, childCode, DlgMsgProc, reinterpret_cast<uintptr_t>(codedBody),
                       nullptr);
}

void DlgMsgSetBody(FrameId frameId, const char16_t codedBody[]) {
    FrameSendMessage(frameId, DLG_MSG_MSG_SET_BODY, codedBody, nullptr);
}

void DlgMsgSetLabel(FrameId frameId, uint32_t buttonCode, const char16_t codedLabel[]) {
    const uint32_t labelMsgs[] = {DLG_MSG_MSG_SET_LABEL_2, DLG_MSG_MSG_SET_LABEL_4, DLG_MSG_MSG_SET_LABEL_6};
    FrameSendMessage(frameId, labelMsgs[SlotOf(buttonCode)], codedLabel, nullptr);
}
