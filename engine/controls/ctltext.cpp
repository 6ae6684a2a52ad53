// The text control and the text button.
//
// The text control keeps the coded text it was given and the text it shows
// (decoded, or plain). A decode runs in the background: a plain text or a
// new coded text set meanwhile wins over a decode still on its way, which
// the frame system guarantees for a newer coded text and the pending flag
// for a plain one.
//
// The text button sits over the text control in the same chain and turns its
// own message numbers into the text control's by passing them down with the
// text control's number, so both classes keep one copy of the text.

#include "engine/controls/ctltext.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frinput.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/err.h"
#include "base/os/osinput.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"

#include <cstring>

namespace {

// The decode code of the text control: classes above it decode texts of
// their own on the same frame, under other codes.
constexpr uint32_t DECODE_CODE = 0x43544C54; // "CTLT"
constexpr uint32_t TEXT_LAYER = 6;
constexpr uint32_t FOCUS_LAYER = 1;

// A text with its terminator; empty holds just the terminator.
void Assign(TArray<char16_t>* dst, const char16_t src[]) {
    const uint32_t length = src ? StrLen(src) : 0;
    dst->SetCount(length + 1);
    if (length)
        memcpy(dst->Data(), src, length * sizeof(char16_t));
    (*dst)[length] = 0;
}

uint32_t Length(const TArray<char16_t>& text) {
    return text.Count() ? text.Count() - 1 : 0;
}

const char16_t* Chars(const TArray<char16_t>& text) {
    return text.Count() ? text.Data() : u"";
}

// Copies into a CtlTextBuffer; the full length into reply when asked.
int CopyOut(const TArray<char16_t>& text, const void* msg, void* reply) {
    const CtlTextBuffer* const out = static_cast<const CtlTextBuffer*>(msg);
    const uint32_t length = Length(text);
    if (out && out->maxChars) {
        ASSERTMSG(out->text, "out->text");
        const uint32_t copied = length < out->maxChars - 1 ? length : out->maxChars - 1;
        if (copied)
            memcpy(out->text, Chars(text), copied * sizeof(char16_t));
        out->text[copied] = 0;
    }
    if (reply)
        *static_cast<uint32_t*>(reply) = length;
    return 1;
}

uint32_t ColorOf(const void* msg) {
    const uint32_t* const argb = static_cast<const uint32_t*>(msg);
    return argb ? *argb : 0;
}

// ---------------------------------------------------------------------------
// The text control.

struct CText {
    TArray<char16_t> coded;
    TArray<char16_t> text;
    bool pending = false; // a decode of coded is on its way
    uint32_t color = 0;   // 0: the style's
    uint32_t modelColor = 0xFFFFFFFF;
    uint32_t align = 0;
};

CText* TextOf(const FrameMsgHdr& hdr) {
    CText* const text = static_cast<CText*>(FrameMsgInstance(hdr));
    ASSERT(text);
    return text;
}

uint32_t LayoutFlags(uint32_t align) {
    uint32_t flags = 0;
    if (align & CTL_TEXT_ALIGN_RIGHT)
        flags |= FRAME_TEXT_RIGHT;
    if (align & CTL_TEXT_ALIGN_VCENTER)
        flags |= FRAME_TEXT_VCENTER;
    if (align & CTL_TEXT_ALIGN_HCENTER)
        flags |= FRAME_TEXT_CENTER;
    if (align & CTL_TEXT_ALIGN_BOTTOM)
        flags |= FRAME_TEXT_BOTTOM;
    if (align & CTL_TEXT_ALIGN_CENTER)
        flags |= FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER;
    if (align & CTL_TEXT_ALIGN_SINGLE_LINE)
        flags |= FRAME_TEXT_SINGLE_LINE;
    return flags;
}

// The shown text changed: redraw, and let layouts measure it again.
void TextChanged(FrameId frameId) {
    FrameInvalidateContentFlags(frameId, 1u << TEXT_LAYER);
    FrameInvalidateSize(frameId);
}

void SetCoded(const FrameMsgHdr& hdr, CText* text, const char16_t coded[]) {
    Assign(&text->coded, coded);
    if (!Length(text->coded)) {
        // Nothing to decode; a decode still on its way is ignored.
        text->pending = false;
        Assign(&text->text, nullptr);
        TextChanged(hdr.frameId);
        return;
    }
    text->pending = true;
    // A built-in text arrives inside this call.
    FrameDecodeText(hdr.frameId, Chars(text->coded), DECODE_CODE);
}

void SetPlain(const FrameMsgHdr& hdr, CText* text, const char16_t plain[]) {
    text->pending = false;
    Assign(&text->coded, nullptr);
    Assign(&text->text, plain);
    TextChanged(hdr.frameId);
}

int OnDecoded(const FrameMsgHdr& hdr, CText* text, const FrameMsgTextDecoded& decoded, void* reply) {
    if (decoded.code != DECODE_CODE)
        return FrameDefProc(hdr, &decoded, reply);
    if (!text->pending)
        return 1;
    text->pending = false;
    Assign(&text->text, decoded.text);
    TextChanged(hdr.frameId);
    FrameNotifyParent(hdr.frameId, CTL_TEXT_NOTIFY_DECODED, reinterpret_cast<uintptr_t>(Chars(text->text)),
                      0);
    return 1;
}

int OnMeasure(const FrameMsgHdr& hdr, const CText& text, const FrameMsgMeasure& measure) {
    if (!measure.result)
        return 0;
    // An unbounded side lets the text take the room it needs.
    const float width = measure.width > 0 ? measure.width : 1e6f;
    const float height = measure.height > 0 ? measure.height : 1e6f;
    FrameSize size = {0, 0};
    FrameMeasureText(&size, hdr.frameId, Chars(text.text), Length(text.text), {0, 0, width, height},
                     LayoutFlags(text.align) & (FRAME_TEXT_SINGLE_LINE), FRAME_TEXT_STYLE_DEFAULT, 0,
                     nullptr);
    measure.result->width = size.width;
    measure.result->height = size.height;
    return 1;
}

void OnBuild(const FrameMsgHdr& hdr, const CText& text, const FrameMsgBuildContent& build) {
    if (!(build.invalidLayers & (1u << TEXT_LAYER)) || !Length(text.text))
        return;
    TArray<HGrModel> models;
    FrameContentAddText(hdr.frameId, Chars(text.text), Length(text.text), build.client,
                        LayoutFlags(text.align), FRAME_TEXT_STYLE_DEFAULT, 0, text.color, nullptr, &models,
                        TEXT_LAYER);
    // The handles are borrowed from the layer: tinted now, never kept.
    uint32_t tint = (hdr.styles & CTL_TEXT_STYLE_MODEL) ? text.modelColor : 0xFFFFFFFF;
    if (!FrameIsEnabled(hdr.frameId))
        tint = (tint & 0x00FFFFFF) | (((tint >> 24) / 2) << 24);
    if (tint == 0xFFFFFFFF)
        return;
    for (const HGrModel model : models)
        GrModelSetColor(model, &tint);
}

int OnTextMessage(const FrameMsgHdr& hdr, CText* text, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_TEXT_MSG_GET_CODED_TEXT:
        return CopyOut(text->coded, msg, reply);
    case CTL_TEXT_MSG_GET_DECODED_TEXT:
        return CopyOut(text->text, msg, reply);
    case CTL_TEXT_MSG_SET_MODEL_COLOR:
        if (!(hdr.styles & CTL_TEXT_STYLE_MODEL))
            return FrameDefProc(hdr, msg, reply);
        text->modelColor = ColorOf(msg) ? ColorOf(msg) : 0xFFFFFFFF;
        FrameInvalidateContentFlags(hdr.frameId, 1u << TEXT_LAYER);
        return 1;
    case CTL_TEXT_MSG_SET_COLOR:
        text->color = ColorOf(msg);
        FrameInvalidateContentFlags(hdr.frameId, 1u << TEXT_LAYER);
        return 1;
    case CTL_TEXT_MSG_SET_ALIGN:
        text->align = (uint32_t)FrameMsgGetValue(msg);
        TextChanged(hdr.frameId);
        return 1;
    case CTL_TEXT_MSG_SET_CODED_TEXT:
        SetCoded(hdr, text, static_cast<const char16_t*>(msg));
        return 1;
    case CTL_TEXT_MSG_SET_TEXT:
        SetPlain(hdr, text, static_cast<const char16_t*>(msg));
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        FrameMsgInstance(hdr) = new CText;
        FrameSubscribe(hdr.frameId, FRAME_MSG_FONT_SET_CHANGED);
        const auto coded = reinterpret_cast<const char16_t*>(static_cast<const FrameMsgCreate*>(msg)->data);
        if (coded)
            SetCoded(hdr, TextOf(hdr), coded);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        delete TextOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_TEXT:
        return OnDecoded(hdr, TextOf(hdr), *static_cast<const FrameMsgTextDecoded*>(msg), reply);
    case FRAME_MSG_MEASURE:
        return OnMeasure(hdr, *TextOf(hdr), *static_cast<const FrameMsgMeasure*>(msg));
    case FRAME_MSG_BUILD_CONTENT:
        OnBuild(hdr, *TextOf(hdr), *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_ENABLE:
        FrameInvalidateContentFlags(hdr.frameId, 1u << TEXT_LAYER);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_TEXT_STYLE:
    case FRAME_MSG_FONT_SET_CHANGED:
        // Another font lays the text out anew, at another size.
        TextChanged(hdr.frameId);
        return FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnTextMessage(hdr, TextOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// The text button.

namespace {

struct CTextBtn {
    uint32_t color = 0;
    uint32_t hoverColor = 0; // 0: none, the plain colour
    bool pressed = false;
    bool hovered = false;
    bool keyHeld = false; // Space is down: the click comes with its release
};

CTextBtn* BtnOf(const FrameMsgHdr& hdr) {
    CTextBtn* const btn = static_cast<CTextBtn*>(FrameMsgInstance(hdr));
    ASSERT(btn);
    return btn;
}

// The message as the text control below understands it.
int PassAs(const FrameMsgHdr& hdr, uint32_t msgId, const void* msg, void* reply) {
    FrameMsgHdr down = hdr;
    down.msgId = msgId;
    return FrameDefProc(down, msg, reply);
}

void ApplyColor(const FrameMsgHdr& hdr, const CTextBtn& btn) {
    const uint32_t color = btn.hovered && btn.hoverColor ? btn.hoverColor : btn.color;
    PassAs(hdr, CTL_TEXT_MSG_SET_COLOR, &color, nullptr);
}

void Click(const FrameMsgHdr& hdr) {
    if (FrameIsEnabledInTree(hdr.frameId))
        FrameNotifyParent(hdr.frameId, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
}

int OnMouse(const FrameMsgHdr& hdr, CTextBtn* btn, const FrameMsgMouse& mouse, const void* msg, void* reply) {
    if (mouse.button != 0 || !FrameIsEnabledInTree(hdr.frameId))
        return FrameDefProc(hdr, msg, reply);
    if (hdr.msgId == FRAME_MSG_MOUSE_DOWN) {
        btn->pressed = true;
        return 1;
    }
    // A press dragged off the button and released elsewhere is no click.
    const bool click = btn->pressed && mouse.underMouse;
    btn->pressed = false;
    if (click)
        Click(hdr);
    return 1;
}

// The keys of the engine's buttons: Space clicks when it is released, Enter
// when it is pressed; with Alt or Control they are the dialog's.
int OnKeyDown(const FrameMsgHdr& hdr, CTextBtn* btn, const FrameMsgKey& key, const void* msg, void* reply) {
    const bool plain = !(key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL));
    if (!plain || !FrameIsEnabledInTree(hdr.frameId))
        return FrameDefProc(hdr, msg, reply);
    if (key.key == OS_KEY_SPACE) {
        btn->keyHeld = true;
        return 1;
    }
    if (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER) {
        if (!key.repeat)
            Click(hdr);
        return 1;
    }
    return FrameDefProc(hdr, msg, reply);
}

int OnKeyUp(const FrameMsgHdr& hdr, CTextBtn* btn, const FrameMsgKey& key, const void* msg, void* reply) {
    if (key.key != OS_KEY_SPACE || !btn->keyHeld)
        return FrameDefProc(hdr, msg, reply);
    btn->keyHeld = false;
    Click(hdr);
    return 1;
}

// The focus frame, inside the button's edges.
void BuildBtn(const FrameMsgHdr& hdr, const FrameMsgBuildContent& build) {
    if ((build.invalidLayers & (1u << FOCUS_LAYER)) && FrameHasFocus(hdr.frameId))
        CtlDrawOutline(hdr.frameId, build.client, 1, CTL_COLOR_BORDER_FOCUS, FOCUS_LAYER);
}

int OnBtnMessage(const FrameMsgHdr& hdr, CTextBtn* btn, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_TEXTBTN_MSG_GET_TEXT:
        return PassAs(hdr, CTL_TEXT_MSG_GET_DECODED_TEXT, msg, reply);
    case CTL_TEXTBTN_MSG_GET_LENGTH: {
        ASSERTMSG(reply, "length");
        return PassAs(hdr, CTL_TEXT_MSG_GET_DECODED_TEXT, nullptr, reply);
    }
    case CTL_TEXTBTN_MSG_SET_COLOR:
        btn->color = ColorOf(msg);
        ApplyColor(hdr, *btn);
        return 1;
    case CTL_TEXTBTN_MSG_SET_PARAMS:
        return PassAs(hdr, CTL_TEXT_MSG_SET_ALIGN, msg, reply);
    case CTL_TEXTBTN_MSG_SET_HOVER_COLOR:
        btn->hoverColor = ColorOf(msg);
        ApplyColor(hdr, *btn);
        return 1;
    case CTL_TEXTBTN_MSG_SET_CODED_TEXT:
        return PassAs(hdr, CTL_TEXT_MSG_SET_CODED_TEXT, msg, reply);
    case CTL_DEF_MSG_CAN_FOCUS:
        ASSERT(reply);
        *static_cast<bool*>(reply) = true;
        return 1;
    default:
        // The numbers the button leaves (70 and 72 read the texts) keep the
        // text control's meaning.
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlTextBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE:
        FrameMsgInstance(hdr) = new CTextBtn;
        return 0;
    case FRAME_MSG_DESTROY:
        delete BtnOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_MOUSE_OVER: {
        CTextBtn* const btn = BtnOf(hdr);
        btn->hovered = FrameMsgGetValue(msg) != 0;
        if (btn->hoverColor)
            ApplyColor(hdr, *btn);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_UP:
        return OnMouse(hdr, BtnOf(hdr), *static_cast<const FrameMsgMouse*>(msg), msg, reply);
    case FRAME_MSG_KEY_DOWN:
        return OnKeyDown(hdr, BtnOf(hdr), *static_cast<const FrameMsgKey*>(msg), msg, reply);
    case FRAME_MSG_KEY_UP:
        return OnKeyUp(hdr, BtnOf(hdr), *static_cast<const FrameMsgKey*>(msg), msg, reply);
    case FRAME_MSG_BUILD_CONTENT:
        BuildBtn(hdr, *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnBtnMessage(hdr, BtnOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlTextCreate(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedText[]) {
    return FrameCreate(parent, styles, childCode, CtlTextProc, reinterpret_cast<uintptr_t>(codedText),
                       nullptr);
}

FrameId CtlTextBtnCreate(FrameId parent, uint32_t childCode, uint32_t styles, const char16_t codedText[]) {
    return FrameCreate(parent, styles, childCode, CtlTextBtnProc, reinterpret_cast<uintptr_t>(codedText),
                       nullptr);
}

void CtlTextSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMessage(frameId, CTL_TEXT_MSG_SET_CODED_TEXT, codedText, nullptr);
}

void CtlTextSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMessage(frameId, CTL_TEXT_MSG_SET_TEXT, text, nullptr);
}

void CtlTextSetColor(FrameId frameId, const uint32_t* argb) {
    FrameSendMessage(frameId, CTL_TEXT_MSG_SET_COLOR, argb, nullptr);
}

uint32_t CtlTextGetCodedText(FrameId frameId, char16_t text[], uint32_t maxChars) {
    const CtlTextBuffer out = {maxChars, text};
    uint32_t length = 0;
    FrameSendMessage(frameId, CTL_TEXT_MSG_GET_CODED_TEXT, &out, &length);
    return length;
}

uint32_t CtlTextGetDecodedText(FrameId frameId, char16_t text[], uint32_t maxChars) {
    const CtlTextBuffer out = {maxChars, text};
    uint32_t length = 0;
    FrameSendMessage(frameId, CTL_TEXT_MSG_GET_DECODED_TEXT, &out, &length);
    return length;
}

uint32_t CtlTextBtnGetText(FrameId frameId, char16_t text[], uint32_t capacity) {
    const CtlTextBuffer out = {capacity, text};
    uint32_t length = 0;
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_TEXT, &out, &length);
    return length;
}

uint32_t CtlTextBtnGetLength(FrameId frameId) {
    uint32_t length = 0;
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_GET_LENGTH, nullptr, &length);
    return length;
}

void CtlTextBtnSetParams(FrameId frameId, uint32_t alignFlags) {
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_PARAMS, FrameMsgValue(alignFlags), nullptr);
}

void CtlTextBtnSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMessage(frameId, CTL_TEXTBTN_MSG_SET_CODED_TEXT, codedText, nullptr);
}

int CtlSendMsg72(FrameId frameId) {
    return FrameSendMessage(frameId, 72, nullptr, nullptr);
}

int CtlSendMsg72Value(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 72, FrameMsgValue(value), nullptr);
}

int CtlSendMsg75Value(FrameId frameId, uintptr_t value) {
    return FrameSendMessage(frameId, 75, FrameMsgValue(value), nullptr);
}

int CtlSendMsg76Ptr(FrameId frameId, const void* ptr) {
    return FrameSendMessage(frameId, 76, ptr, nullptr);
}
