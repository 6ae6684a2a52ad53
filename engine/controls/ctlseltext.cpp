// Selectable texts: the label and the two states live here; the selection
// itself belongs to whoever holds the text (a frame list, a candidate list).

#include "engine/controls/ctlseltext.h"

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

namespace {

constexpr uint32_t COLOR_TEXT_SELECTED = 0xFFFFEAB8u;
constexpr uint32_t COLOR_SELECTED = 0xFF3A5A80u;
constexpr uint32_t COLOR_HOVER = 0xFF2C3644u;
constexpr uint32_t LABEL_LAYER = 6;
constexpr uint32_t TEXT_CODE = 0;

struct SelText {
    FrameId frameId = 0;
    TArray<char16_t> coded; // with its terminator; empty for a plain label
    TArray<char16_t> text;  // decoded, with its terminator
    uint32_t state = 0;
    bool selected = false;
};

SelText* Instance(const FrameMsgHdr& hdr) {
    return static_cast<SelText*>(FrameMsgInstance(hdr));
}

const char16_t* LabelOf(const SelText& sel) {
    return sel.text.Count() ? sel.text.Data() : u"";
}

void Changed(const SelText& sel) {
    FrameInvalidateContent(sel.frameId);
    FrameInvalidateLayout(sel.frameId);
}

void SetText(SelText* sel, const char16_t text[]) {
    text = text ? text : u"";
    sel->text.Assign(text, StrLen(text) + 1);
    Changed(*sel);
}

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
    if (sel->selected == selected)
        return;
    sel->selected = selected;
    FrameInvalidateContent(sel->frameId);
}

bool IsHighlighted(const SelText& sel) {
    return (sel.state & CTL_SELTEXT_STATE_HOVER) && FrameIsMouseOver(sel.frameId);
}

void Draw(const SelText& sel, const FrameMsgBuildContent& build) {
    const FrameId frameId = sel.frameId;
    const CtlSelTextHighlight highlight = {build.outer, sel.selected, IsHighlighted(sel), 1};
    if (highlight.selected || highlight.highlighted)
        FrameSendMessage(frameId, CTL_SELTEXT_MSG_DRAW_HIGHLIGHT, &highlight, nullptr);
    if (!FrameExists(frameId))
        return;
    const uint32_t state = (FrameIsEnabledInTree(frameId) ? 0u : (uint32_t)CTL_SELTEXT_LABEL_DISABLED) |
                           (highlight.highlighted ? (uint32_t)CTL_SELTEXT_LABEL_HOVER : 0u);
    const uint32_t msgId = sel.selected ? CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED : CTL_SELTEXT_MSG_DRAW_LABEL;
    FrameSendTextMessage(frameId, msgId, LabelOf(sel), 0xFFFFFFFFu, build.client,
                         FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE, 0, state, 0, nullptr);
}

void DrawLabel(const FrameMsgHdr& hdr, const FrameMsgText& text) {
    const uint32_t color = (text.words[2] & CTL_SELTEXT_LABEL_DISABLED)       ? CTL_COLOR_TEXT_DISABLED
                           : hdr.msgId == CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED ? COLOR_TEXT_SELECTED
                                                                              : CTL_COLOR_TEXT;
    FrameContentAddText(hdr.frameId, text.text, text.maxChars, text.rect, text.words[0],
                        FRAME_TEXT_STYLE_DEFAULT, text.words[1], color, nullptr,
                        static_cast<TArray<HGrModel>*>(text.outModels), LABEL_LAYER);
}

int OnMeasure(const SelText& sel, const FrameMsgMeasure& measure) {
    FrameSize size = {0, 0};
    const char16_t* const text = LabelOf(sel);
    if (*text)
        FrameMeasureText(&size, sel.frameId, text, 0xFFFFFFFFu, {0, 0, 100000, 100000},
                         FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    FrameMargins margins = {0, 0, 0, 0};
    FrameGetMargins(&margins, sel.frameId);
    measure.result->width = size.width + margins.left + margins.right;
    measure.result->height = FrameGetFontHeight(sel.frameId) + margins.bottom + margins.top;
    return 1;
}

int OnControlMessage(SelText* sel, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_SELTEXT_MSG_DESELECT:
    case CTL_SELTEXT_MSG_SELECT:
        SetSelected(sel, hdr.msgId == CTL_SELTEXT_MSG_SELECT);
        return 1;
    case CTL_SELTEXT_MSG_SET_STATE:
        sel->state = (uint32_t)FrameMsgGetValue(msg);
        FrameInvalidateContent(sel->frameId);
        return 1;
    case CTL_SELTEXT_MSG_GET_STATE: {
        uint32_t* const state = static_cast<uint32_t*>(reply);
        ASSERT(state);
        *state = sel->state;
        return 1;
    }
    case CTL_SELTEXT_MSG_IS_SELECTED: {
        bool* const selected = static_cast<bool*>(reply);
        ASSERT(selected);
        *selected = sel->selected;
        return 1;
    }
    case CTL_SELTEXT_MSG_SET_CODED_TEXT:
        SetCodedText(sel, static_cast<const char16_t*>(msg));
        return 1;
    case CTL_SELTEXT_MSG_SET_TEXT:
        sel->coded.Clear();
        SetText(sel, static_cast<const char16_t*>(msg));
        return 1;
    case CTL_SELTEXT_MSG_GET_TEXT: {
        const CtlSelTextBuffer* const get = static_cast<const CtlSelTextBuffer*>(msg);
        if (!get || !get->text || !get->maxChars)
            return 0;
        return (int)StrCopyLen(get->text, LabelOf(*sel), get->maxChars);
    }
    case CTL_SELTEXT_MSG_DRAW_HIGHLIGHT: {
        const CtlSelTextHighlight& h = *static_cast<const CtlSelTextHighlight*>(msg);
        FrameContentAddRect(hdr.frameId, h.rect, h.selected ? COLOR_SELECTED : COLOR_HOVER, 0, h.layer,
                            nullptr);
        return 1;
    }
    case CTL_SELTEXT_MSG_DRAW_LABEL:
    case CTL_SELTEXT_MSG_DRAW_LABEL_SELECTED:
        DrawLabel(hdr, *static_cast<const FrameMsgText*>(msg));
        return 1;
    default:
        return -1;
    }
}

int OnMessage(SelText* sel, const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_BUILD_CONTENT:
        if (static_cast<const FrameMsgBuildContent*>(msg)->invalidLayers & 1)
            Draw(*sel, *static_cast<const FrameMsgBuildContent*>(msg));
        break;
    case FRAME_MSG_MEASURE:
        return OnMeasure(*sel, *static_cast<const FrameMsgMeasure*>(msg));
    case FRAME_MSG_TEXT: {
        const FrameMsgTextDecoded& decoded = *static_cast<const FrameMsgTextDecoded*>(msg);
        // A plain text set since the request replaced the coded one.
        if (sel->coded.Count())
            SetText(sel, decoded.text);
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const FrameMsgMouse& mouse = *static_cast<const FrameMsgMouse*>(msg);
        if (mouse.button != OS_BUTTON_LEFT || !FrameIsEnabledInTree(hdr.frameId))
            break;
        const FrameId frameId = hdr.frameId;
        FrameNotifyParent(frameId, CTL_SELTEXT_NOTIFY_CLICKED, 0, 0);
        if (mouse.doubleClick && FrameExists(frameId))
            FrameNotifyParent(frameId, CTL_SELTEXT_NOTIFY_DOUBLE_CLICK, 0, 0);
        return 1;
    }
    case FRAME_MSG_MOUSE_OVER:
    case FRAME_MSG_ENABLE:
        FrameInvalidateContent(hdr.frameId);
        break;
    default:
        if (hdr.msgId >= FRAME_MSG_EX) {
            const int result = OnControlMessage(sel, hdr, msg, reply);
            if (result >= 0)
                return result;
        }
        break;
    }
    return FrameExists(hdr.frameId) ? FrameDefProc(hdr, msg, reply) : 1;
}

const char16_t* TextOfFrame(FrameId frameId, char16_t (&buffer)[256]) {
    CtlSelTextGetText(frameId, 256, buffer);
    return buffer;
}

} // namespace

int CtlSelectableTextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    int result = 0;
    if (CtlClassMessage(hdr, msg, reply, CtlDefProc, &result))
        return result;
    switch (hdr.msgId) {
    case FRAME_MSG_CREATE: {
        SelText* const sel = new SelText;
        sel->frameId = hdr.frameId;
        FrameMsgInstance(hdr) = sel;
        FrameSetMouseFlags(hdr.frameId, FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
        return FrameDefProc(hdr, msg, reply);
    }
    case FRAME_MSG_DESTROY:
        delete Instance(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return FrameDefProc(hdr, msg, reply);
    default:
        break;
    }
    SelText* const sel = Instance(hdr);
    if (!sel)
        return FrameDefProc(hdr, msg, reply);
    return OnMessage(sel, hdr, msg, reply);
}

// ---------------------------------------------------------------------------
// Wrappers.

FrameId CtlSelTextCreate(FrameId parentId, uint32_t styles, uint32_t childCode, const char16_t text[]) {
    const FrameId frameId = FrameCreate(parentId, styles, childCode, CtlSelectableTextProc, 0, nullptr);
    if (frameId && text)
        CtlSelTextSetText(frameId, text);
    return frameId;
}

void CtlSelTextSetText(FrameId frameId, const char16_t text[]) {
    FrameSendMessage(frameId, CTL_SELTEXT_MSG_SET_TEXT, text, nullptr);
}

void CtlSelTextSetCodedText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMessage(frameId, CTL_SELTEXT_MSG_SET_CODED_TEXT, codedText, nullptr);
}

uint32_t CtlSelTextGetText(FrameId frameId, uint32_t maxChars, char16_t out[]) {
    const CtlSelTextBuffer get = {maxChars, out};
    if (out && maxChars)
        out[0] = 0;
    return (uint32_t)FrameSendMessage(frameId, CTL_SELTEXT_MSG_GET_TEXT, &get, nullptr);
}

void CtlSelTextSetSelected(FrameId frameId, bool selected) {
    FrameSendMessage(frameId, selected ? CTL_SELTEXT_MSG_SELECT : CTL_SELTEXT_MSG_DESELECT, nullptr, nullptr);
}

bool CtlSelTextIsSelected(FrameId frameId) {
    return CtlAsk<bool>(frameId, CTL_SELTEXT_MSG_IS_SELECTED);
}

void CtlSelTextSetState(FrameId frameId, uint32_t state) {
    FrameSendMessage(frameId, CTL_SELTEXT_MSG_SET_STATE, FrameMsgValue(state), nullptr);
}

uint32_t CtlSelTextGetState(FrameId frameId) {
    return CtlAsk<uint32_t>(frameId, CTL_SELTEXT_MSG_GET_STATE);
}

bool CtlSelTextSortProc(FrameId a, FrameId b) {
    char16_t textA[256];
    char16_t textB[256];
    return StrCmpNatural(TextOfFrame(a, textA), TextOfFrame(b, textB)) > 0;
}
