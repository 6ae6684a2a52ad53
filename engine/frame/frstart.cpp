// The frame system's start and stop, its event handlers, the order of one
// step, time smoothing, and the screen's size and scale.

#include "engine/frame/frcursorint.h"
#include "engine/frame/frfontint.h"
#include "engine/frame/frmodelint.h"
#include "engine/frame/frsysint.h"

#include "base/rtl/core/log.h"

namespace {

// The order in which the frame system's handlers join their events.
constexpr uint32_t HANDLER_ORDER[] = {
    EVENT_STEP_BEGIN,
    EVENT_STEP_END,
    EVENT_CHAR,
    EVENT_SHOW_CURSOR,
    EVENT_IME_CANDIDATE_CLOSE,
    EVENT_IME_CANDIDATE_UPDATE,
    EVENT_IME_CANDIDATE_OPEN,
    EVENT_IME_CHAR,
    EVENT_IME_STATE,
    EVENT_IME_READING,
    EVENT_IME_READING_CLOSE,
    EVENT_IME_SELECTION,
    EVENT_IME_COMPOSITION,
    EVENT_KEY_DOWN,
    EVENT_KEY_UP,
    EVENT_BUTTON_DOWN,
    EVENT_MOUSE_LEAVE,
    EVENT_MOUSE_MOVE,
    EVENT_MOUSE_RELATIVE,
    EVENT_BUTTON_UP,
    EVENT_WHEEL,
    EVENT_POSTED,
    EVENT_CLIENT_SIZE,
};

// Window size used for laying out frames until the window reports a usable one.
constexpr uint32_t STAND_IN_WIDTH = 1024;
constexpr uint32_t STAND_IN_HEIGHT = 768;

// Steps this long or longer are passed on whole and do not join the average.
constexpr float LONG_STEP_SECONDS = 0.25f;
// How quickly the average follows short steps and the carry is paid back.
constexpr float SMOOTHING = 0.125f;
// The first steps of the program are assumed to be about 30 frames per second.
constexpr float AVERAGE_START = 0.03f;

// A drawn step animates by at most this much, however long drawing paused.
constexpr float RENDER_MAX_SECONDS = 1.0f;

// The input method language of Korean, whose first state from the input
// method manager switches the device's input-method metrics on.
constexpr uint32_t IME_LANGUAGE_KOREAN = 3;
constexpr uint32_t IME_SOURCE_MANAGER = 0;

// What was drawn at the old size must not hide what comes now: the depth
// only, the colour stays as the world view drew it.
void ClearDeviceDepth() {
    const uint32_t none = 0;
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &none);
}

// The frames are drawn over what the game's world view drew at
// FRAME_MSG_RENDER, so the colour is never cleared here: a clear would wipe
// the world. A new back buffer starts black, so the first frame is defined
// even where no view draws.
void DrawScreen(float seconds) {
    IFrameCacheRender(seconds);
}

void EndDeviceFrame() {
    GrDeviceEndFrame(nullptr);
}

uint32_t GetDeviceModeMetric(uint32_t mode, uint32_t metric) {
    return (uint32_t)GrDeviceGetModeMetric(nullptr, mode, metric);
}

void SetDeviceModeMetric(uint32_t mode, uint32_t metric, uint32_t value) {
    GrDeviceSetModeMetric(nullptr, mode, metric, (int32_t)value);
}

// The parts built into the frame system: keys and the mouse reach their
// handlers, the input method's language and the hover through here, the
// screen is drawn, the font cache follows the font set and the scale step,
// and the device takes its metrics, depth clears and frame ends.
constexpr IFrameSystemHooks BuiltParts() {
    IFrameSystemHooks hooks = {};
    hooks.deviceGetModeMetric = GetDeviceModeMetric;
    hooks.deviceSetModeMetric = SetDeviceModeMetric;
    hooks.deviceClearDepth = ClearDeviceDepth;
    hooks.deviceEndFrame = EndDeviceFrame;
    hooks.contentAdvance = IFrameContentTick;
    hooks.draw = DrawScreen;
    hooks.inputHandler = IFrameInputHandler;
    hooks.imeLanguage = FrameKeyGetImeLanguage;
    hooks.imeState = FrameKeyOnImeState;
    hooks.hoverUpdate = FrameMouseUpdateIfDirty;
    hooks.redecodeTitles = FrameNonClientRedecodeTitles;
    hooks.artCacheFlush = IFrameModelFlushArtCache;
    hooks.showSysCursor = IFrameCursorShow;
    hooks.cursorClientSize = IFrameCursorClientSize;
    hooks.cursorUpdate = IFrameCursorUpdate;
    hooks.cursorDraw = IFrameCursorDraw;
    hooks.setScaleStep = IFrameFontSetScaleStep;
    hooks.setFontSet = IFrameFontSetFontSet;
    hooks.fontCacheEmpty = IFrameFontCacheEmpty;
    hooks.captureStart = IFrameCaptureStart;
    hooks.capture = IFrameCaptureStep;
    hooks.captureStop = IFrameCaptureStop;
    return hooks;
}

constinit IFrameSystemHooks s_hooks = BuiltParts();

bool s_initialized;

// The step pass.
float s_rawSeconds;
float s_smoothedSeconds;
float s_average = AVERAGE_START;
float s_carry;
bool s_screenValid;
float s_renderOwed;
bool s_screenChanged;
// The device took a new display mode since the last step.
bool s_deviceModeChanged;

// The UI scale step, and the language the input method was last seen in
// when no key part records it.
int s_curScale;
uint32_t s_imeLanguage;

EventHandler OwnHandler(uint32_t eventId) {
    switch (eventId) {
    case EVENT_STEP_BEGIN:
        return IFrameOnStepBegin;
    case EVENT_STEP_END:
        return IFrameOnStepEnd;
    case EVENT_SHOW_CURSOR:
        return IFrameOnShowCursor;
    case EVENT_IME_STATE:
        return IFrameOnImeState;
    case EVENT_POSTED:
        return IFrameOnPosted;
    case EVENT_CLIENT_SIZE:
        return IFrameOnClientSize;
    default:
        return nullptr;
    }
}

// The device sends its settings from inside any of its getters, in the
// middle of whatever a frame was doing with them (an options page applying
// its lists): the frames hear of the new mode at the next step instead.
void NoteDeviceMode() {
    s_deviceModeChanged = true;
}

// Listening from the start: the program makes its device, and may switch its
// mode, before the frame system starts.
[[maybe_unused]] const bool s_listensToDevice = (GrDeviceSetModeListener(NoteDeviceMode), true);

void RegisterHandlers() {
    for (const uint32_t eventId : HANDLER_ORDER) {
        EventHandler handler = OwnHandler(eventId);
        if (!handler && s_hooks.inputHandler)
            handler = s_hooks.inputHandler(eventId);
        if (handler)
            EventRegister(eventId, handler, 0);
    }
}

// The frame space for the window size last applied, which a paused window
// (a zero size) leaves as it was.
void ApplyLastWindowSize() {
    uint32_t width;
    uint32_t height;
    IFrameRectGetWindowSize(&width, &height);
    if (width && height)
        FrameComputeScreenSize(width, height);
}

void Smooth(uint32_t elapsedMs) {
    const float raw = (float)elapsedMs / 1000;
    s_rawSeconds = raw;
    if (raw < LONG_STEP_SECONDS) {
        s_average += (raw - s_average) * SMOOTHING;
        s_smoothedSeconds = s_average + s_carry * SMOOTHING;
        s_carry = s_carry + (raw - s_smoothedSeconds);
    } else {
        s_smoothedSeconds = raw + s_carry;
        s_carry = 0;
    }
}

// The drawn half of a step: everything after the timers.
void Render() {
    float renderElapsed = s_smoothedSeconds;
    if (s_renderOwed != 0) {
        renderElapsed = s_renderOwed;
        s_renderOwed = 0;
    }
    ASSERT(renderElapsed >= 0);
    if (renderElapsed >= RENDER_MAX_SECONDS)
        renderElapsed = RENDER_MAX_SECONDS;

    FrameLayoutPass();
    if (s_hooks.hoverUpdate)
        s_hooks.hoverUpdate();
    if (!GrDeviceValidate(nullptr))
        LogPrint(2, u"Frame: the graphics device did not take its pending settings");
    const FrameMsgRender render = {renderElapsed};
    IFrameBroadcast(FRAME_MSG_RENDER, &render, nullptr);
    if (s_hooks.contentAdvance)
        s_hooks.contentAdvance(renderElapsed);
    if (s_hooks.cursorUpdate)
        s_hooks.cursorUpdate();
    if (s_screenChanged) {
        // What was drawn at the old size must not hide what comes now.
        if (s_hooks.deviceClearDepth)
            s_hooks.deviceClearDepth();
        s_screenChanged = false;
    }
    if (s_hooks.draw)
        s_hooks.draw(renderElapsed);
    if (s_hooks.cursorDraw)
        s_hooks.cursorDraw(renderElapsed);
    if (s_hooks.capture)
        s_hooks.capture();
    IFrameBroadcast(FRAME_MSG_RENDER_DONE, nullptr, nullptr);
    if (s_hooks.deviceEndFrame)
        s_hooks.deviceEndFrame();
}

} // namespace

void IFrameSystemSetHooks(const IFrameSystemHooks* hooks) {
    s_hooks = hooks ? *hooks : BuiltParts();
}

int IFrameGetUiScaleStep() {
    return s_curScale;
}

// ---------------------------------------------------------------------------
// Start and stop.

void FrameInitialize(HGrDevice device) {
    ASSERT(!s_initialized);
    ASSERT(device);
    if (s_hooks.showSysCursor)
        s_hooks.showSysCursor(false);
    if (s_hooks.captureStart)
        s_hooks.captureStart(device);
    EventSetGrDevice(device);
    RegisterHandlers();

    EventClientSize size;
    EventGetClientSize(&size);
    s_screenValid = size.width && size.height;
    if (s_screenValid)
        FrameComputeScreenSize(size.width, size.height);
    else
        FrameComputeScreenSize(STAND_IN_WIDTH, STAND_IN_HEIGHT);

    IFrameCreateRoot();
    s_initialized = true;
}

void FrameShutdown() {
    if (!s_initialized)
        return;
    if (FrameRecord* const root = IFrameFindRoot())
        FrameDestroy(root->msg.m_id);
    if (s_hooks.captureStop)
        s_hooks.captureStop();
    if (s_hooks.artCacheFlush)
        s_hooks.artCacheFlush();
    if (s_hooks.fontCacheEmpty)
        s_hooks.fontCacheEmpty();
    IFrameFormShutdown();
    s_initialized = false;
}

// ---------------------------------------------------------------------------
// The step.

void IFrameOnStepBegin(const EventHdr& hdr, const void* payload) {
    const EventStepData* const data = static_cast<const EventStepData*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    Smooth(data->elapsedMs);
    IFrameFormUpdate();
    // A step that takes no time changes nothing: ids released meanwhile
    // wait for the next step that does.
    if (s_smoothedSeconds <= 0)
        return;
    IFrameIdReturn();
    if (s_deviceModeChanged) {
        s_deviceModeChanged = false;
        IFrameBroadcast(FRAME_MSG_DEVICE_MODE, nullptr, nullptr);
    }
    const FrameMsgStepBegin block = {s_smoothedSeconds, s_rawSeconds};
    IFrameBroadcast(FRAME_MSG_STEP_BEGIN, &block, nullptr);
}

void IFrameOnStepEnd(const EventHdr& hdr, const void*) {
    void* const param = hdr.param;
    ASSERT(param);
    if (s_smoothedSeconds <= 0)
        return;
    const FrameMsgUpdate update = {s_smoothedSeconds, s_rawSeconds, static_cast<EventStepEndRecord*>(param)};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    IFrameTimerRun(s_rawSeconds);
    if (!s_screenValid) {
        // Nothing is drawn; the first drawn step animates by all of it.
        s_renderOwed += s_smoothedSeconds;
        return;
    }
    Render();
}

// ---------------------------------------------------------------------------
// The other events.

void IFrameOnShowCursor(const EventHdr& hdr, const void* payload) {
    const EventShowCursorData* const data = static_cast<const EventShowCursorData*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    if (s_hooks.showSysCursor)
        s_hooks.showSysCursor(data->show != 0);
}

void IFrameOnImeState(const EventHdr& hdr, const void* payload) {
    const EventImeState* const data = static_cast<const EventImeState*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    if (data->language == IME_LANGUAGE_KOREAN && data->source == IME_SOURCE_MANAGER &&
        s_hooks.deviceGetModeMetric && s_hooks.deviceSetModeMetric && !s_hooks.deviceGetModeMetric(0, 2)) {
        s_hooks.deviceSetModeMetric(0, 2, 1);
        s_hooks.deviceSetModeMetric(0, 5, 0);
    }
    const uint32_t oldLanguage = s_hooks.imeLanguage ? s_hooks.imeLanguage() : s_imeLanguage;
    const uint32_t newLanguage = data->language;
    s_imeLanguage = newLanguage;
    if (s_hooks.imeState)
        s_hooks.imeState(*data);
    if (newLanguage == oldLanguage)
        return;
    const FrameMsgImeLanguage languages = {oldLanguage, newLanguage};
    IFrameBroadcast(FRAME_MSG_IME_LANGUAGE, &languages, nullptr);
}

void IFrameOnPosted(const EventHdr& hdr, const void* payload) {
    const EventPostedData* const data = static_cast<const EventPostedData*>(payload);
    ASSERT(hdr.bytes >= sizeof(*data));
    ASSERT(data->bytes <= hdr.bytes - sizeof(*data));
    const FrameMsgAsyncResult block = {data->id, data->source, data->bytes, data + 1};
    IFrameBroadcast(FRAME_MSG_ASYNC_RESULT, &block, nullptr);
}

void IFrameOnClientSize(const EventHdr& hdr, const void* payload) {
    const EventPointData* const data = static_cast<const EventPointData*>(payload);
    ASSERT(hdr.bytes == sizeof(*data));
    // Both sides positive: two negative sides would pass a ratio test and
    // then read as sizes of four billion pixels.
    const bool valid = data->x > 0 && data->y > 0;
    if (s_screenValid && !valid)
        s_renderOwed = 0;
    s_screenValid = valid;
    if (!valid)
        return;
    FrameComputeScreenSize((uint32_t)data->x, (uint32_t)data->y);
    IFrameRectResetAll();
    if (s_hooks.cursorClientSize)
        s_hooks.cursorClientSize();
    s_screenChanged = true;
}

// ---------------------------------------------------------------------------
// Scale and font set.

void FrameSetUiScale(int step) {
    s_curScale = step;
    ASSERT(s_curScale > -10);
    if (s_hooks.setScaleStep)
        s_hooks.setScaleStep(step);
    ApplyLastWindowSize();
    IFrameRectResetAll();
}

int FrameGetUiScale() {
    return s_curScale;
}

bool FrameIsUiScaleAuto() {
    return false;
}

void FrameSetFontSet(uint32_t fontSet, uint32_t flags) {
    if (!(flags & FRAME_FONT_SET_KEEP)) {
        if (s_hooks.setFontSet)
            s_hooks.setFontSet(fontSet);
        ApplyLastWindowSize();
        IFrameRectResetAll();
    }
    if (s_hooks.redecodeTitles)
        s_hooks.redecodeTitles();
    const FrameMsgFontSetChanged block = {fontSet, (flags & FRAME_FONT_SET_BROADCAST_FLAG) ? 1u : 0u};
    IFrameBroadcast(FRAME_MSG_FONT_SET_CHANGED, &block, nullptr);
}
