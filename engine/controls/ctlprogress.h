// The progress bar.
//
// A bar shows value / maximum (the value kept within 0..maximum) and an
// optional coded label centred over it. With a rate set it keeps moving
// between updates: the value moves on by rate per second from the last set
// value (or the moment the rate was set) up to the maximum, or down to 0
// for a negative rate, until a new value or a rate of 0 arrives; the time
// is the runtime clock's, so the speed does not depend on the frame rate.
// Whenever the shown value or the maximum changes the bar sends itself
// CTL_PROGRESS_MSG_CHANGED, which classes built over it answer to follow it.
// It draws by asking CTL_PROGRESS_MSG_DRAW of its own chain: a class above
// may draw the bar its own way; unanswered, the bar draws a plain track,
// fill and label.
#pragma once

#include "engine/controls/ctlmsg.h"
#include "engine/frame/frtree.h"

#include <cstdint>

// The state as CTL_PROGRESS_MSG_GET_STATE answers it and CTL_PROGRESS_MSG_CHANGED carries it.
struct CtlProgressState {
    float value; // moved by the rate since the last set value
    uint32_t maximum;
    float rate; // per second
};

// CTL_PROGRESS_MSG_DRAW, sent while the bar's content is built: a class
// above that answers draws the bar into the invalid layers itself. The
// bar's own look uses layers 0 (track), 1 (fill) and 6 (label).
struct CtlProgressDraw {
    FrameRect client;
    float fraction;        // 0..1
    const char16_t* label; // decoded, or null
    uint32_t invalidLayers;
};

// The bar's messages as they are sent and answered.
using CtlProgressSetValueMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_SET_VALUE, TFrameValue<uint32_t>>;
using CtlProgressSetRateMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_SET_RATE, float>;
using CtlProgressSetMaxMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_SET_MAX, TFrameValue<uint32_t>>;
using CtlProgressSetTextMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_SET_TEXT, TFramePtr<char16_t>>;
using CtlProgressDrawMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_DRAW, CtlProgressDraw>;
using CtlProgressChangedMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_CHANGED, CtlProgressState>;
using CtlProgressGetStateMsg = TFrameMsgDesc<CTL_PROGRESS_MSG_GET_STATE, void, CtlProgressState>;

// The create parameter: the maximum (0 takes 100).
int CtlProgressProc(const FrameMsgHdr& hdr, const void* msg, void* reply);

FrameId CtlProgressCreate(FrameId parent, uint32_t childCode, uint32_t styles, uint32_t maximum);

void CtlProgressSetValue(FrameId frameId, uint32_t value);
void CtlProgressSetMax(FrameId frameId, uint32_t maximum);
// rate must be finite.
void CtlProgressSetRate(FrameId frameId, float rate);
void CtlProgressSetText(FrameId frameId, const char16_t codedText[]);
CtlProgressState CtlProgressGetState(FrameId frameId);
