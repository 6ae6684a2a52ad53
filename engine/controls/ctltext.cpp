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
int CopyOut(const TArray<char16_t>& text, const CtlTextBuffer* out, uint32_t* reply) {
    const uint32_t length = Length(text);
    if (out && out->maxChars) {
        ASSERTMSG(out->text, "out->text");
        const uint32_t copied = length < out->maxChars - 1 ? length : out->maxChars - 1;
        if (copied)
            memcpy(out->text, Chars(text), copied * sizeof(char16_t));
        out->text[copied] = 0;
    }
    if (reply)
        *reply = length;
    return 1;
}

uint32_t ColorOf(const uint32_t* argb) {
    return argb ? *argb : 0;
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

// ---------------------------------------------------------------------------
// The text control.

class CText {
public:
    int OnCreate(const FrameCall& call, const FrameMsgCreate& create) {
        FrameSubscribe(call.Id(), FRAME_MSG_FONT_SET_CHANGED);
        const auto coded = reinterpret_cast<const char16_t*>(create.data);
        if (coded)
            SetCoded(call.Id(), coded);
        return 0;
    }
    // Answers 1 when the text was taken, 0 when a newer text had replaced
    // it: the button above reports only a text it shows.
    int OnDecoded(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        if (decoded.code != DECODE_CODE)
            return call.Default();
        if (!m_pending)
            return 0;
        m_pending = false;
        Assign(&m_text, decoded.text);
        TextChanged(call.Id());
        FrameNotifyParent(call.Id(), CTL_TEXT_NOTIFY_DECODED, reinterpret_cast<uintptr_t>(Chars(m_text)), 0);
        return 1;
    }
    int OnMeasure(const FrameCall& call, const FrameMsgMeasure& measure) {
        if (!measure.result)
            return 0;
        // An unbounded side lets the text take the room it needs.
        const float width = measure.width > 0 ? measure.width : 1e6f;
        const float height = measure.height > 0 ? measure.height : 1e6f;
        FrameSize size = {0, 0};
        FrameMeasureText(&size, call.Id(), Chars(m_text), Length(m_text), {0, 0, width, height},
                         LayoutFlags(m_align) & (FRAME_TEXT_SINGLE_LINE), FRAME_TEXT_STYLE_DEFAULT, 0,
                         nullptr);
        measure.result->width = size.width;
        measure.result->height = size.height;
        return 1;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        Build(call, build);
        return call.Default();
    }
    int OnEnable(const FrameCall& call, uint32_t) {
        FrameInvalidateContentFlags(call.Id(), 1u << TEXT_LAYER);
        return call.Default();
    }
    // Another font lays the text out anew, at another size.
    int OnTextStyle(const FrameCall& call) {
        TextChanged(call.Id());
        return call.Default();
    }
    int OnFontSet(const FrameCall& call, const FrameMsgFontSetChanged&) {
        TextChanged(call.Id());
        return call.Default();
    }
    int OnGetCoded(const FrameCall&, const CtlTextBuffer* out, uint32_t* reply) {
        return CopyOut(m_coded, out, reply);
    }
    int OnGetDecoded(const FrameCall&, const CtlTextBuffer* out, uint32_t* reply) {
        return CopyOut(m_text, out, reply);
    }
    int OnSetModelColor(const FrameCall& call, const uint32_t* argb) {
        if (!(call.Styles() & CTL_TEXT_STYLE_MODEL))
            return call.Default();
        m_modelColor = ColorOf(argb) ? ColorOf(argb) : 0xFFFFFFFF;
        FrameInvalidateContentFlags(call.Id(), 1u << TEXT_LAYER);
        return 1;
    }
    int OnSetColor(const FrameCall& call, const uint32_t* argb) {
        m_color = ColorOf(argb);
        FrameInvalidateContentFlags(call.Id(), 1u << TEXT_LAYER);
        return 1;
    }
    int OnSetAlign(const FrameCall& call, uint32_t align) {
        m_align = align;
        TextChanged(call.Id());
        return 1;
    }
    int OnSetCoded(const FrameCall& call, const char16_t* coded) {
        SetCoded(call.Id(), coded);
        return 1;
    }
    int OnSetPlain(const FrameCall& call, const char16_t* plain) {
        m_pending = false;
        Assign(&m_coded, nullptr);
        Assign(&m_text, plain);
        TextChanged(call.Id());
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<
        FrameOnMsg<FRAME_MSG_CREATE, &CText::OnCreate>, FrameOnMsg<FRAME_MSG_TEXT, &CText::OnDecoded>,
        FrameOnMsg<FRAME_MSG_MEASURE, &CText::OnMeasure>,
        FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CText::OnBuild>, FrameOnMsg<FRAME_MSG_ENABLE, &CText::OnEnable>,
        FrameOnMsg<FRAME_MSG_TEXT_STYLE, &CText::OnTextStyle>,
        FrameOnMsg<FRAME_MSG_FONT_SET_CHANGED, &CText::OnFontSet>,
        FrameOn<CtlTextGetCodedTextMsg, &CText::OnGetCoded>,
        FrameOn<CtlTextGetDecodedTextMsg, &CText::OnGetDecoded>,
        FrameOn<CtlTextSetModelColorMsg, &CText::OnSetModelColor>,
        FrameOn<CtlTextSetColorMsg, &CText::OnSetColor>, FrameOn<CtlTextSetAlignMsg, &CText::OnSetAlign>,
        FrameOn<CtlTextSetCodedTextMsg, &CText::OnSetCoded>, FrameOn<CtlTextSetTextMsg, &CText::OnSetPlain>>;

private:
    void SetCoded(FrameId frameId, const char16_t coded[]) {
        Assign(&m_coded, coded);
        if (!Length(m_coded)) {
            // Nothing to decode; a decode still on its way is ignored.
            m_pending = false;
            Assign(&m_text, nullptr);
            TextChanged(frameId);
            return;
        }
        m_pending = true;
        // A built-in text arrives inside this call.
        FrameDecodeText(frameId, Chars(m_coded), DECODE_CODE);
    }

    void Build(const FrameCall& call, const FrameMsgBuildContent& build) const {
        if (!(build.invalidLayers & (1u << TEXT_LAYER)) || !Length(m_text))
            return;
        TArray<HGrModel> models;
        FrameContentAddText(call.Id(), Chars(m_text), Length(m_text), build.client, LayoutFlags(m_align),
                            FRAME_TEXT_STYLE_DEFAULT, 0, m_color, nullptr, &models, TEXT_LAYER);
        // The handles are borrowed from the layer: tinted now, never kept.
        uint32_t tint = (call.Styles() & CTL_TEXT_STYLE_MODEL) ? m_modelColor : 0xFFFFFFFF;
        if (!FrameIsEnabled(call.Id()))
            tint = (tint & 0x00FFFFFF) | (((tint >> 24) / 2) << 24);
        if (tint == 0xFFFFFFFF)
            return;
        for (const HGrModel model : models)
            GrModelSetColor(model, &tint);
    }

    TArray<char16_t> m_coded;
    TArray<char16_t> m_text;
    bool m_pending = false; // a decode of m_coded is on its way
    uint32_t m_color = 0;   // 0: the style's
    uint32_t m_modelColor = 0xFFFFFFFF;
    uint32_t m_align = 0;
};

// ---------------------------------------------------------------------------
// The text button.

class CTextBtn {
public:
    int OnMouseOver(const FrameCall& call, uint32_t over) {
        m_hovered = over != 0;
        if (m_hoverColor)
            ApplyColor(call);
        return call.Default();
    }
    int OnMouseDown(const FrameCall& call, const FrameMsgMouse& mouse) {
        if (mouse.button != 0 || !FrameIsEnabledInTree(call.Id()))
            return call.Default();
        m_pressed = true;
        return 1;
    }
    int OnMouseUp(const FrameCall& call, const FrameMsgMouse& mouse) {
        if (mouse.button != 0 || !FrameIsEnabledInTree(call.Id()))
            return call.Default();
        // A press dragged off the button and released elsewhere is no click.
        const bool click = m_pressed && mouse.underMouse;
        m_pressed = false;
        if (click)
            Click(call.Id());
        return 1;
    }
    // The keys of the engine's buttons: Space clicks when it is released,
    // Enter when it is pressed; with Alt or Control they are the dialog's.
    int OnKeyDown(const FrameCall& call, const FrameMsgKey& key) {
        const bool plain = !(key.modifiers & (EVENT_MODIFIER_ALT | EVENT_MODIFIER_CONTROL));
        if (!plain || !FrameIsEnabledInTree(call.Id()))
            return call.Default();
        if (key.key == OS_KEY_SPACE) {
            m_keyHeld = true;
            return 1;
        }
        if (key.key == OS_KEY_RETURN || key.key == OS_KEY_PAD_ENTER) {
            if (!key.repeat)
                Click(call.Id());
            return 1;
        }
        return call.Default();
    }
    int OnKeyUp(const FrameCall& call, const FrameMsgKey& key) {
        if (key.key != OS_KEY_SPACE || !m_keyHeld)
            return call.Default();
        m_keyHeld = false;
        Click(call.Id());
        return 1;
    }
    // The text control below reports the text it took; the button then
    // tells its parent apart from the click, which shares that number.
    int OnDecoded(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        const int taken = call.Default();
        if (decoded.code == DECODE_CODE && taken)
            FrameNotifyParent(call.Id(), CTL_TEXTBTN_NOTIFY_TEXT_SHOWN, 0, 0);
        return taken;
    }
    // The focus frame, inside the button's edges.
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        if ((build.invalidLayers & (1u << FOCUS_LAYER)) && FrameHasFocus(call.Id()))
            CtlDrawOutline(call.Id(), build.client, 1, CTL_COLOR_BORDER_FOCUS, FOCUS_LAYER);
        return call.Default();
    }
    // The button's own numbers that the text control below answers, passed
    // down with the text control's numbers. The numbers the button leaves
    // (70 and 72 read the texts) keep the text control's meaning.
    int OnGetText(const FrameCall& call, const CtlTextBuffer* out, uint32_t* reply) {
        return FramePassMsg<CtlTextGetDecodedTextMsg>(call, out, reply);
    }
    int OnGetLength(const FrameCall& call, uint32_t* reply) {
        ASSERTMSG(reply, "length");
        return FramePassMsg<CtlTextGetDecodedTextMsg>(call, nullptr, reply);
    }
    int OnSetParams(const FrameCall& call, uint32_t align) {
        return FramePassMsg<CtlTextSetAlignMsg>(call, align);
    }
    int OnSetCoded(const FrameCall& call, const char16_t* coded) {
        return FramePassMsg<CtlTextSetCodedTextMsg>(call, coded);
    }
    int OnSetColor(const FrameCall& call, const uint32_t* argb) {
        m_color = ColorOf(argb);
        ApplyColor(call);
        return 1;
    }
    int OnSetHoverColor(const FrameCall& call, const uint32_t* argb) {
        m_hoverColor = ColorOf(argb);
        ApplyColor(call);
        return 1;
    }
    int OnCanFocus(const FrameCall&, bool* reply) {
        ASSERT(reply);
        *reply = true;
        return 1;
    }

    static FrameProc BaseProc() { return CtlTextProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_MOUSE_OVER, &CTextBtn::OnMouseOver>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_DOWN, &CTextBtn::OnMouseDown>,
                                    FrameOnMsg<FRAME_MSG_MOUSE_UP, &CTextBtn::OnMouseUp>,
                                    FrameOnMsg<FRAME_MSG_KEY_DOWN, &CTextBtn::OnKeyDown>,
                                    FrameOnMsg<FRAME_MSG_KEY_UP, &CTextBtn::OnKeyUp>,
                                    FrameOnMsg<FRAME_MSG_TEXT, &CTextBtn::OnDecoded>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CTextBtn::OnBuild>,
                                    FrameOn<CtlTextBtnGetTextMsg, &CTextBtn::OnGetText>,
                                    FrameOn<CtlTextBtnGetLengthMsg, &CTextBtn::OnGetLength>,
                                    FrameOn<CtlTextBtnSetColorMsg, &CTextBtn::OnSetColor>,
                                    FrameOn<CtlTextBtnSetParamsMsg, &CTextBtn::OnSetParams>,
                                    FrameOn<CtlTextBtnSetHoverColorMsg, &CTextBtn::OnSetHoverColor>,
                                    FrameOn<CtlTextBtnSetCodedTextMsg, &CTextBtn::OnSetCoded>,
                                    FrameOn<CtlDefCanFocusMsg, &CTextBtn::OnCanFocus>>;

private:
    void ApplyColor(const FrameCall& call) const {
        const uint32_t color = m_hovered && m_hoverColor ? m_hoverColor : m_color;
        FramePassMsg<CtlTextSetColorMsg>(call, &color);
    }

    static void Click(FrameId frameId) {
        if (FrameIsEnabledInTree(frameId))
            FrameNotifyParent(frameId, CTL_TEXTBTN_NOTIFY_CLICKED, 0, 0);
    }

    uint32_t m_color = 0;
    uint32_t m_hoverColor = 0; // 0: none, the plain colour
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyHeld = false; // Space is down: the click comes with its release
};

} // namespace

int CtlTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CText>::Proc(hdr, msg, reply);
}

int CtlTextBtnProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CTextBtn>::Proc(hdr, msg, reply);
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
    FrameSendMsg<CtlTextSetCodedTextMsg>(frameId, codedText);
}

void CtlTextSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMsg<CtlTextSetTextMsg>(frameId, text);
}

void CtlTextSetColor(FrameId frameId, const uint32_t* argb) {
    FrameSendMsg<CtlTextSetColorMsg>(frameId, argb);
}

uint32_t CtlTextGetCodedText(FrameId frameId, char16_t text[], uint32_t maxChars) {
    const CtlTextBuffer out = {maxChars, text};
    return FrameAskMsg<CtlTextGetCodedTextMsg>(frameId, &out);
}

uint32_t CtlTextGetDecodedText(FrameId frameId, char16_t text[], uint32_t maxChars) {
    const CtlTextBuffer out = {maxChars, text};
    return FrameAskMsg<CtlTextGetDecodedTextMsg>(frameId, &out);
}

uint32_t CtlTextBtnGetText(FrameId frameId, char16_t text[], uint32_t capacity) {
    const CtlTextBuffer out = {capacity, text};
    return FrameAskMsg<CtlTextBtnGetTextMsg>(frameId, &out);
}

uint32_t CtlTextBtnGetLength(FrameId frameId) {
    return FrameAskMsg<CtlTextBtnGetLengthMsg>(frameId);
}

void CtlTextBtnSetParams(FrameId frameId, uint32_t alignFlags) {
    FrameSendMsg<CtlTextBtnSetParamsMsg>(frameId, alignFlags);
}

void CtlTextBtnSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMsg<CtlTextBtnSetCodedTextMsg>(frameId, codedText);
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
