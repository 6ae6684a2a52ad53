// The progress bar.
//
// The shown value is a float so that a rate moves it smoothly; a set value
// replaces it at once. Where a rate has moved the bar follows from the time
// since the last value or rate was set, so the bar moves as fast whatever
// the frame rate; the frame system's updates, which the bar listens to only
// while a rate is set, show it.

#include "engine/controls/ctlprogress.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/err.h"
#include "base/rtl/array.h"
#include "base/rtl/clock.h"
#include "base/rtl/str.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t DEFAULT_MAX = 100;
constexpr uint32_t DECODE_CODE = 0x43544C50; // "CTLP"
constexpr uint32_t TRACK_LAYER = 0;
constexpr uint32_t FILL_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;

struct CProgress {
    // The value moves from base at rate per second since baseMs; value is
    // what was last shown.
    float base = 0;
    uint32_t baseMs = 0;
    float value = 0;
    uint32_t maximum = DEFAULT_MAX;
    float rate = 0;
    bool subscribed = false;
    bool labelPending = false; // a decode of the label is on its way
    TArray<char16_t> label;    // decoded, with its terminator; empty: none
};

CProgress* ProgressOf(const FrameMsgHdr& hdr) {
    CProgress* const bar = static_cast<CProgress*>(FrameMsgInstance(hdr));
    ASSERT(bar);
    return bar;
}

float Clamp(float value, uint32_t maximum) {
    if (!(value > 0))
        return 0;
    return value > (float)maximum ? (float)maximum : value;
}

// The value the rate has moved the bar to by now.
float Current(const CProgress& bar) {
    if (bar.rate == 0)
        return bar.base;
    // Unsigned difference: right across the millisecond counter's wrap.
    const uint32_t elapsedMs = TimeGetMs() - bar.baseMs;
    return Clamp(bar.base + bar.rate * ((float)elapsedMs / 1000), bar.maximum);
}

CtlProgressState StateOf(const CProgress& bar) {
    return {Current(bar), bar.maximum, bar.rate};
}

// Every change of the shown value: redraw, and tell the classes above.
void Changed(const FrameMsgHdr& hdr, const CProgress& bar) {
    FrameInvalidateContentFlags(hdr.frameId, (1u << FILL_LAYER) | (1u << TEXT_LAYER));
    const CtlProgressState state = {bar.value, bar.maximum, bar.rate};
    FrameSendMessage(hdr.frameId, CTL_PROGRESS_MSG_CHANGED, &state, nullptr);
}

// The value shown from now on; the rate moves it on from here.
void Rebase(CProgress* bar, float value) {
    bar->base = Clamp(value, bar->maximum);
    bar->baseMs = TimeGetMs();
}

// Shows the current value when it differs from the one shown.
void Refresh(const FrameMsgHdr& hdr, CProgress* bar, bool force) {
    const float value = Current(*bar);
    if (value == bar->value && !force)
        return;
    bar->value = value;
    Changed(hdr, *bar);
}

void SetRate(const FrameMsgHdr& hdr, CProgress* bar, float rate) {
    ASSERT(std::isfinite(rate));
    Rebase(bar, Current(*bar));
    bar->rate = rate;
    const bool moving = rate != 0;
    if (moving == bar->subscribed)
        return;
    bar->subscribed = moving;
    if (moving)
        FrameSubscribe(hdr.frameId, FRAME_MSG_UPDATE);
    else
        FrameUnsubscribe(hdr.frameId, FRAME_MSG_UPDATE);
}

void SetLabel(const FrameMsgHdr& hdr, CProgress* bar, const char16_t coded[]) {
    if (coded && *coded) {
        bar->labelPending = true;
        FrameDecodeText(hdr.frameId, coded, DECODE_CODE);
        return;
    }
    // A label removed wins over a decode still on its way.
    bar->labelPending = false;
    bar->label.Clear();
    FrameInvalidateContentFlags(hdr.frameId, 1u << TEXT_LAYER);
}

void OnDecoded(const FrameMsgHdr& hdr, CProgress* bar, const FrameMsgTextDecoded& decoded) {
    if (!bar->labelPending)
        return;
    bar->labelPending = false;
    const uint32_t length = decoded.text ? StrLen(decoded.text) : 0;
    bar->label.Clear();
    if (length) {
        bar->label.SetCount(length + 1);
        memcpy(bar->label.Data(), decoded.text, (length + 1) * sizeof(char16_t));
    }
    FrameInvalidateContentFlags(hdr.frameId, 1u << TEXT_LAYER);
}

// The bar's own look, when no class above drew it.
void DrawDefault(FrameId frameId, const CtlProgressDraw& draw) {
    const FrameRect& r = draw.client;
    if (draw.invalidLayers & (1u << TRACK_LAYER))
        CtlDrawBox(frameId, r, CTL_COLOR_WELL, CTL_COLOR_BORDER, TRACK_LAYER);
    const float inner = r.x1 - r.x0 - 2;
    if ((draw.invalidLayers & (1u << FILL_LAYER)) && draw.fraction > 0 && inner > 0) {
        const uint32_t color = FrameIsEnabledInTree(frameId) ? CTL_COLOR_MARK : CTL_COLOR_FACE_DISABLED;
        FrameContentAddRect(frameId, {r.x0 + 1, r.y0 + 1, r.x0 + 1 + inner * draw.fraction, r.y1 - 1}, color,
                            0, FILL_LAYER, nullptr);
    }
    if ((draw.invalidLayers & (1u << TEXT_LAYER)) && draw.label && *draw.label)
        FrameContentAddText(frameId, draw.label, 0xFFFFFFFF, r, FRAME_TEXT_CENTER | FRAME_TEXT_VCENTER,
                            FRAME_TEXT_STYLE_DEFAULT, 0, CTL_COLOR_TEXT, nullptr, nullptr, TEXT_LAYER);
}

void OnBuild(const FrameMsgHdr& hdr, const CProgress& bar, const FrameMsgBuildContent& build) {
    const float fraction = bar.maximum ? bar.value / (float)bar.maximum : 0;
    const CtlProgressDraw draw = {build.client, fraction, bar.label.Count() ? bar.label.Data() : nullptr,
                                  build.invalidLayers};
    // Unanswered above, the message reaches this class, which draws.
    FrameSendMessage(hdr.frameId, CTL_PROGRESS_MSG_DRAW, &draw, nullptr);
}

int OnControlMessage(const FrameMsgHdr& hdr, CProgress* bar, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case CTL_PROGRESS_MSG_SET_VALUE:
        Rebase(bar, (float)FrameMsgGetValue(msg));
        Refresh(hdr, bar, false);
        return 1;
    case CTL_PROGRESS_MSG_SET_RATE:
        ASSERTMSG(msg, "rate");
        SetRate(hdr, bar, *static_cast<const float*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_SET_MAX: {
        const float value = Current(*bar);
        bar->maximum = (uint32_t)FrameMsgGetValue(msg);
        Rebase(bar, value);
        // The fraction changes with the maximum even where the value stays.
        Refresh(hdr, bar, true);
        return 1;
    }
    case CTL_PROGRESS_MSG_SET_TEXT:
        SetLabel(hdr, bar, static_cast<const char16_t*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_DRAW:
        DrawDefault(hdr.frameId, *static_cast<const CtlProgressDraw*>(msg));
        return 1;
    case CTL_PROGRESS_MSG_CHANGED:
        return 0;
    case CTL_PROGRESS_MSG_GET_STATE:
        ASSERT(reply);
        *static_cast<CtlProgressState*>(reply) = StateOf(*bar);
        return 1;
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

} // namespace

int CtlProgressProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_GET_BASE_CLASS:
        *static_cast<const FrameMsgGetBaseClass*>(msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE: {
        CProgress* const bar = new CProgress;
        const uintptr_t maximum = static_cast<const FrameMsgCreate*>(msg)->data;
        bar->maximum = maximum ? (uint32_t)maximum : DEFAULT_MAX;
        FrameMsgInstance(hdr) = bar;
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // Subscriptions end with the frame.
        delete ProgressOf(hdr);
        FrameMsgInstance(hdr) = nullptr;
        return 0;
    case FRAME_MSG_UPDATE:
        Refresh(hdr, ProgressOf(hdr), false);
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_TEXT: {
        const FrameMsgTextDecoded& decoded = *static_cast<const FrameMsgTextDecoded*>(msg);
        if (decoded.code != DECODE_CODE)
            return FrameDefProc(hdr, msg, reply);
        OnDecoded(hdr, ProgressOf(hdr), decoded);
        return 1;
    }
    case FRAME_MSG_BUILD_CONTENT:
        OnBuild(hdr, *ProgressOf(hdr), *static_cast<const FrameMsgBuildContent*>(msg));
        return FrameDefProc(hdr, msg, reply);
    case FRAME_MSG_ENABLE:
        FrameInvalidateContentFlags(hdr.frameId, 1u << FILL_LAYER);
        return FrameDefProc(hdr, msg, reply);
    default:
        if (hdr.msgId >= FRAME_MSG_EX)
            return OnControlMessage(hdr, ProgressOf(hdr), msg, reply);
        return FrameDefProc(hdr, msg, reply);
    }
}

FrameId CtlProgressCreate(FrameId parent, uint32_t childCode, uint32_t styles, uint32_t maximum) {
    return FrameCreate(parent, styles, childCode, CtlProgressProc, maximum, nullptr);
}

void CtlProgressSetValue(FrameId frameId, uint32_t value) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_VALUE, FrameMsgValue(value), nullptr);
}

void CtlProgressSetMax(FrameId frameId, uint32_t maximum) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_MAX, FrameMsgValue(maximum), nullptr);
}

void CtlProgressSetRate(FrameId frameId, float rate) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_RATE, &rate, nullptr);
}

void CtlProgressSetText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_SET_TEXT, codedText, nullptr);
}

CtlProgressState CtlProgressGetState(FrameId frameId) {
    CtlProgressState state = {};
    FrameSendMessage(frameId, CTL_PROGRESS_MSG_GET_STATE, nullptr, &state);
    return state;
}
