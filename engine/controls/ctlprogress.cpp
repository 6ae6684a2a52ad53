// The progress bar.
//
// The shown value is a float so that a rate moves it smoothly; a set value
// replaces it at once. Where a rate has moved the bar follows from the time
// since the last value or rate was set, so the bar moves as fast whatever
// the frame rate; the frame system's updates, which the bar listens to only
// while a rate is set, show it.

#include "engine/controls/ctlprogress.h"

#include "engine/controls/ctldef.h"
#include "engine/frame/frclass.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtree.h"

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/str.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t DEFAULT_MAX = 100;
constexpr uint32_t DECODE_CODE = 0x43544C50; // "CTLP"
constexpr uint32_t TRACK_LAYER = 0;
constexpr uint32_t FILL_LAYER = 1;
constexpr uint32_t TEXT_LAYER = 6;

float Clamp(float value, uint32_t maximum) {
    if (!(value > 0))
        return 0;
    return value > (float)maximum ? (float)maximum : value;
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

class CProgress {
public:
    int OnCreate(const FrameCall&, const FrameMsgCreate& create) {
        m_maximum = create.data ? (uint32_t)create.data : DEFAULT_MAX;
        return 0;
    }
    // Subscriptions end with the frame.
    int OnUpdate(const FrameCall& call, const FrameMsgUpdate&) {
        Refresh(call.Id(), false);
        return call.Default();
    }
    int OnText(const FrameCall& call, const FrameMsgTextDecoded& decoded) {
        if (decoded.code != DECODE_CODE)
            return call.Default();
        OnDecoded(call.Id(), decoded);
        return 1;
    }
    int OnBuild(const FrameCall& call, const FrameMsgBuildContent& build) {
        const float fraction = m_maximum ? m_value / (float)m_maximum : 0;
        const CtlProgressDraw draw = {build.client, fraction, m_label.Count() ? m_label.Data() : nullptr,
                                      build.invalidLayers};
        // Unanswered above, the message reaches this class, which draws.
        FrameSendMsg<CtlProgressDrawMsg>(call.Id(), draw);
        return call.Default();
    }
    int OnEnable(const FrameCall& call, uint32_t) {
        FrameInvalidateContentFlags(call.Id(), 1u << FILL_LAYER);
        return call.Default();
    }
    int OnSetValue(const FrameCall& call, uint32_t value) {
        Rebase((float)value);
        Refresh(call.Id(), false);
        return 1;
    }
    int OnSetRate(const FrameCall& call, const float& rate) {
        SetRate(call.Id(), rate);
        return 1;
    }
    int OnSetMax(const FrameCall& call, uint32_t maximum) {
        const float value = Current();
        m_maximum = maximum;
        Rebase(value);
        // The fraction changes with the maximum even where the value stays.
        Refresh(call.Id(), true);
        return 1;
    }
    int OnSetText(const FrameCall& call, const char16_t* coded) {
        SetLabel(call.Id(), coded);
        return 1;
    }
    int OnDraw(const FrameCall& call, const CtlProgressDraw& draw) {
        DrawDefault(call.Id(), draw);
        return 1;
    }
    int OnChanged(const FrameCall&, const CtlProgressState&) { return 0; }
    int OnGetState(const FrameCall&, CtlProgressState* reply) {
        ASSERT(reply);
        *reply = {Current(), m_maximum, m_rate};
        return 1;
    }

    static FrameProc BaseProc() { return CtlDefProc; }
    using Handlers = TFrameHandlers<FrameOnMsg<FRAME_MSG_CREATE, &CProgress::OnCreate>,
                                    FrameOnMsg<FRAME_MSG_UPDATE, &CProgress::OnUpdate>,
                                    FrameOnMsg<FRAME_MSG_TEXT, &CProgress::OnText>,
                                    FrameOnMsg<FRAME_MSG_BUILD_CONTENT, &CProgress::OnBuild>,
                                    FrameOnMsg<FRAME_MSG_ENABLE, &CProgress::OnEnable>,
                                    FrameOn<CtlProgressSetValueMsg, &CProgress::OnSetValue>,
                                    FrameOn<CtlProgressSetRateMsg, &CProgress::OnSetRate>,
                                    FrameOn<CtlProgressSetMaxMsg, &CProgress::OnSetMax>,
                                    FrameOn<CtlProgressSetTextMsg, &CProgress::OnSetText>,
                                    FrameOn<CtlProgressDrawMsg, &CProgress::OnDraw>,
                                    FrameOn<CtlProgressChangedMsg, &CProgress::OnChanged>,
                                    FrameOn<CtlProgressGetStateMsg, &CProgress::OnGetState>>;

private:
    // The value the rate has moved the bar to by now.
    float Current() const {
        if (m_rate == 0)
            return m_base;
        // Unsigned difference: right across the millisecond counter's wrap.
        const uint32_t elapsedMs = TimeGetMs() - m_baseMs;
        return Clamp(m_base + m_rate * ((float)elapsedMs / 1000), m_maximum);
    }

    // The value shown from now on; the rate moves it on from here.
    void Rebase(float value) {
        m_base = Clamp(value, m_maximum);
        m_baseMs = TimeGetMs();
    }

    // Shows the current value when it differs from the one shown: redraws,
    // and tells the classes above.
    void Refresh(FrameId frameId, bool force) {
        const float value = Current();
        if (value == m_value && !force)
            return;
        m_value = value;
        FrameInvalidateContentFlags(frameId, (1u << FILL_LAYER) | (1u << TEXT_LAYER));
        FrameSendMsg<CtlProgressChangedMsg>(frameId, {m_value, m_maximum, m_rate});
    }

    void SetRate(FrameId frameId, float rate) {
        ASSERT(std::isfinite(rate));
        Rebase(Current());
        m_rate = rate;
        const bool moving = rate != 0;
        if (moving == m_subscribed)
            return;
        m_subscribed = moving;
        if (moving)
            FrameSubscribe(frameId, FRAME_MSG_UPDATE);
        else
            FrameUnsubscribe(frameId, FRAME_MSG_UPDATE);
    }

    void SetLabel(FrameId frameId, const char16_t coded[]) {
        if (coded && *coded) {
            m_labelPending = true;
            FrameDecodeText(frameId, coded, DECODE_CODE);
            return;
        }
        // A label removed wins over a decode still on its way.
        m_labelPending = false;
        m_label.Clear();
        FrameInvalidateContentFlags(frameId, 1u << TEXT_LAYER);
    }

    void OnDecoded(FrameId frameId, const FrameMsgTextDecoded& decoded) {
        if (!m_labelPending)
            return;
        m_labelPending = false;
        const uint32_t length = decoded.text ? StrLen(decoded.text) : 0;
        m_label.Clear();
        if (length) {
            m_label.SetCount(length + 1);
            memcpy(m_label.Data(), decoded.text, (length + 1) * sizeof(char16_t));
        }
        FrameInvalidateContentFlags(frameId, 1u << TEXT_LAYER);
    }

    // The value moves from m_base at m_rate per second since m_baseMs;
    // m_value is what was last shown.
    float m_base = 0;
    uint32_t m_baseMs = 0;
    float m_value = 0;
    uint32_t m_maximum = DEFAULT_MAX;
    float m_rate = 0;
    bool m_subscribed = false;
    bool m_labelPending = false; // a decode of the label is on its way
    TArray<char16_t> m_label;    // decoded, with its terminator; empty: none
};

} // namespace

int CtlProgressProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return TFrameClass<CProgress>::Proc(hdr, msg, reply);
}

FrameId CtlProgressCreate(FrameId parent, uint32_t childCode, uint32_t styles, uint32_t maximum) {
    return FrameCreate(parent, styles, childCode, CtlProgressProc, maximum, nullptr);
}

void CtlProgressSetValue(FrameId frameId, uint32_t value) {
    FrameSendMsg<CtlProgressSetValueMsg>(frameId, value);
}

void CtlProgressSetMax(FrameId frameId, uint32_t maximum) {
    FrameSendMsg<CtlProgressSetMaxMsg>(frameId, maximum);
}

void CtlProgressSetRate(FrameId frameId, float rate) {
    FrameSendMsg<CtlProgressSetRateMsg>(frameId, rate);
}

void CtlProgressSetText(FrameId frameId, const char16_t codedText[]) {
    FrameSendMsg<CtlProgressSetTextMsg>(frameId, codedText);
}

CtlProgressState CtlProgressGetState(FrameId frameId) {
    return FrameAskMsg<CtlProgressGetStateMsg>(frameId);
}
