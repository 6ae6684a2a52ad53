// The frame system's start and stop, the order of a step, time smoothing,
// and the screen's size and scale.
#include "engine/frame/tests/frtestutil.h"
#include "tests/support/testworldview.h"

#include "engine/event/tests/evttest.h"
#include "engine/frame/frmodelint.h"
#include "engine/frame/frsysint.h"

#include "base/rtl/core/handle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace frametest;

namespace {

// What the parts were asked to do and what the frames heard, in order.
std::vector<std::string> s_calls;
// The smoothed seconds of every FRAME_MSG_STEP_BEGIN.
std::vector<float> s_smoothed;
std::vector<uint32_t> s_inputIds;
std::map<uint32_t, uint32_t> s_metrics; // mode * 16 + metric
uint32_t s_keyLanguage;
// The graphics device of the recording parts (the default device).
HGrDevice s_device;

void Call(const std::string& line) {
    s_calls.push_back(line);
}

std::string Seconds(float seconds) {
    char text[32];
    snprintf(text, sizeof(text), "%.4g", seconds);
    return text;
}

std::vector<std::string> TakeCalls() {
    std::vector<std::string> calls;
    calls.swap(s_calls);
    return calls;
}

// The calls with their arguments cut off.
std::vector<std::string> Names(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(call.substr(0, call.find(' ')));
    return names;
}

int ListenerProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    switch (hdr.msgId) {
    case FRAME_MSG_STEP_BEGIN: {
        const FrameMsgStepBegin& step = *static_cast<const FrameMsgStepBegin*>(msg);
        s_smoothed.push_back(step.seconds);
        Call("61 " + Seconds(step.seconds));
        return 0;
    }
    case FRAME_MSG_UPDATE: {
        const FrameMsgUpdate& update = *static_cast<const FrameMsgUpdate*>(msg);
        EXPECT_TRUE(update.stepEnd);
        Call("60 " + Seconds(update.seconds));
        return 0;
    }
    case FRAME_MSG_TIMER:
        Call("55");
        return 0;
    case FRAME_MSG_RECT_CHANGED:
        Call("48");
        return 0;
    case FRAME_MSG_RENDER:
        Call("67 " + Seconds(static_cast<const FrameMsgRender*>(msg)->seconds));
        return 0;
    case FRAME_MSG_RENDER_DONE:
        Call("68");
        return 0;
    case FRAME_MSG_SCREEN_SIZE:
        Call("69");
        return 0;
    case FRAME_MSG_DEVICE_MODE:
        Call("13");
        return 0;
    case FRAME_MSG_IME_LANGUAGE: {
        const FrameMsgImeLanguage& languages = *static_cast<const FrameMsgImeLanguage*>(msg);
        Call("62 " + std::to_string(languages.oldLanguage) + ">" + std::to_string(languages.newLanguage));
        return 0;
    }
    case FRAME_MSG_FONT_SET_CHANGED: {
        const FrameMsgFontSetChanged& change = *static_cast<const FrameMsgFontSetChanged*>(msg);
        Call("64 " + std::to_string(change.fontSet) + "," + std::to_string(change.flag));
        return 0;
    }
    case FRAME_MSG_ASYNC_RESULT: {
        const FrameMsgAsyncResult& result = *static_cast<const FrameMsgAsyncResult*>(msg);
        Call("66 " + std::to_string(result.id) + "," + std::to_string(result.source) + "," +
             std::to_string(result.bytes) + "," +
             std::string(static_cast<const char*>(result.data), result.bytes));
        return 0;
    }
    default:
        return FrameDefProc(hdr, msg, reply);
    }
}

FrameId CreateListener() {
    const FrameId id = FrameCreate(0, 0, 0, ListenerProc, 0, nullptr);
    for (const uint32_t msgId : {FRAME_MSG_UPDATE, FRAME_MSG_STEP_BEGIN, FRAME_MSG_IME_LANGUAGE,
                                 FRAME_MSG_FONT_SET_CHANGED, FRAME_MSG_ASYNC_RESULT, FRAME_MSG_RENDER,
                                 FRAME_MSG_RENDER_DONE, FRAME_MSG_SCREEN_SIZE, FRAME_MSG_DEVICE_MODE})
        FrameSubscribe(id, msgId);
    FrameSetRect(id, {0, 0}, {10, 10});
    return id;
}

// Parts that write down what they are asked to do.
void InstallRecordingParts() {
    IFrameSystemHooks hooks = {};
    hooks.inputHandler = [](uint32_t eventId) -> EventHandler {
        s_inputIds.push_back(eventId);
        return nullptr;
    };
    hooks.imeLanguage = [] { return s_keyLanguage; };
    hooks.imeState = [](const EventImeState& state) {
        s_keyLanguage = state.language;
        Call("ime");
    };
    hooks.hoverUpdate = [] {
        Call("hover");
        // A setting changed here keeps one pending, so every step's
        // validation of the device reaches the driver.
        GrDeviceSetTitle(nullptr, u"hover");
    };
    hooks.showSysCursor = [](bool show) { Call(show ? "cursor+" : "cursor-"); };
    hooks.cursorClientSize = [] { Call("cursorSize"); };
    hooks.cursorUpdate = [] { Call("cursorUpdate"); };
    hooks.cursorDraw = [](float seconds) { Call("cursorDraw " + Seconds(seconds)); };
    hooks.setScaleStep = [](int step) { Call("scale " + std::to_string(step)); };
    hooks.setFontSet = [](uint32_t fontSet) { Call("fontSet " + std::to_string(fontSet)); };
    hooks.redecodeTitles = [] { Call("titles"); };
    hooks.fontCacheEmpty = [] { Call("fontCache"); };
    hooks.contentAdvance = [](float seconds) { Call("advance " + Seconds(seconds)); };
    hooks.draw = [](float seconds) { Call("draw " + Seconds(seconds)); };
    hooks.artCacheFlush = [] { Call("artCache"); };
    hooks.deviceGetModeMetric = [](uint32_t mode, uint32_t metric) { return s_metrics[mode * 16 + metric]; };
    hooks.deviceSetModeMetric = [](uint32_t mode, uint32_t metric, uint32_t value) {
        s_metrics[mode * 16 + metric] = value;
        Call("metric " + std::to_string(mode) + "." + std::to_string(metric) + "=" + std::to_string(value));
    };
    hooks.deviceClearDepth = [] { Call("clear"); };
    hooks.deviceEndFrame = [] { Call("endFrame"); };
    hooks.captureStart = [](HGrDevice) { Call("captureStart"); };
    hooks.capture = [] { Call("capture"); };
    hooks.captureStop = [] { Call("captureStop"); };
    IFrameSystemSetHooks(&hooks);
    // The device the steps validate: the driver writes down every settings
    // command it takes.
    s_device = CreateTestDevice();
    grtest::GetDriver().onRecord = [](const grtest::Record& record) {
        if (record.type == DDI_CMD_APPLY_SETTINGS)
            Call("validate");
    };
}

void RemoveRecordingParts() {
    IFrameSystemSetHooks(nullptr);
    grtest::GetDriver().onRecord = nullptr;
    HandleClose((HHandle)s_device);
    s_device = nullptr;
}

void ImeState(uint32_t source, uint32_t language) {
    const EventImeState data = {source, 1, language};
    IFrameOnImeState({0, EVENT_IME_STATE, sizeof(data), &s_stop, nullptr}, &data);
}

// The frame system driven by its handlers, as the interactive context's
// steps would call them.
class FrameStepTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        InstallRecordingParts();
        m_listener = CreateListener();
        TakeCalls();
    }
    void TearDown() override {
        FrameTest::TearDown();
        RemoveRecordingParts();
    }

    FrameId m_listener = 0;
};

TEST_F(FrameStepTest, AStepRunsInItsFixedOrder) {
    FrameSetTimer(m_listener, 1, 0);
    ClientSize(800, 600);
    EXPECT_EQ((std::vector<std::string>{"69", "cursorSize"}), TakeCalls());

    Step(16);
    // 0.03 + (0.016 - 0.03) / 8: the average moves an eighth of the way.
    const std::vector<std::string> first = {
        "61 0.02825",   "60 0.02825", "55",           "48",
        "hover",        "validate",   "67 0.02825",   "advance 0.02825",
        "cursorUpdate", "clear",      "draw 0.02825", "cursorDraw 0.02825",
        "capture",      "68",         "endFrame",
    };
    EXPECT_EQ(first, TakeCalls());

    // No timer, nothing to place, and the depth was cleared once; the
    // device's first settings, taken by the first step, are its first mode.
    Step(16);
    EXPECT_EQ((std::vector<std::string>{"13", "61", "60", "hover", "validate", "67", "advance",
                                        "cursorUpdate", "draw", "cursorDraw", "capture", "68", "endFrame"}),
              Names(TakeCalls()));
}

TEST_F(FrameStepTest, ANewDisplayModeIsHeardAtTheNextStep) {
    ClientSize(800, 600);
    Step(16);
    TakeCalls();
    // Taken by the device in the middle of the frames' work: they hear of it
    // once, first thing in the next step.
    GrDeviceSetMode(nullptr, GR_MODE_FULLSCREEN);
    ASSERT_TRUE(GrDeviceValidate(nullptr));
    EXPECT_EQ(std::vector<std::string>{"validate"}, TakeCalls());
    Step(16);
    const std::vector<std::string> heard = Names(TakeCalls());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ("13", heard[0]);
    Step(16);
    EXPECT_EQ(0, std::count(s_calls.begin(), s_calls.end(), "13"));

    // Settings that leave the mode alone say nothing; a multisample level
    // that a step's own validation sends is heard at the step after it.
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_GAMMA, 0x20000);
    Step(16);
    Step(16);
    EXPECT_EQ(0, std::count(s_calls.begin(), s_calls.end(), "13"));
    GrDeviceSetModeMetric(nullptr, GR_MODE_FULLSCREEN, GR_METRIC_ANTIALIAS, 2);
    Step(16);
    EXPECT_EQ(0, std::count(s_calls.begin(), s_calls.end(), "13"));
    TakeCalls();
    Step(16);
    EXPECT_EQ("13", Names(TakeCalls())[0]);
}

TEST_F(FrameStepTest, ALongStepPassesWholeAndShortStepsConverge) {
    ClientSize(800, 600);
    Step(300);
    ASSERT_EQ(1u, s_smoothed.size());
    EXPECT_EQ(0.3f, s_smoothed[0]);

    // What smoothing holds back is paid out by the next long step.
    s_smoothed.clear();
    const uint32_t steps[] = {16, 40, 5, 0, 16, 70, 2, 300};
    float raw = 0;
    for (const uint32_t ms : steps) {
        Step(ms);
        raw += (float)ms / 1000;
    }
    float smoothed = 0;
    for (const float seconds : s_smoothed)
        smoothed += seconds;
    EXPECT_NEAR(raw, smoothed, 1e-5f);

    for (int step = 0; step < 60; ++step)
        Step(16);
    EXPECT_NEAR(0.016f, s_smoothed.back(), 0.0005f);
}

TEST_F(FrameStepTest, StepsWithoutTimeRunNothingAndKeepReleasedIds) {
    ClientSize(800, 600);
    // Steps of no time: the carry they run up soon outweighs the average.
    bool quiet = false;
    for (int step = 0; step < 30 && !quiet; ++step) {
        TakeCalls();
        Step(0);
        quiet = s_calls.empty();
    }
    ASSERT_TRUE(quiet);

    FrameSetTimer(m_listener, 1, 0);
    const FrameId x = FrameCreate(0, 0, 0, PlainProc, 0, nullptr);
    FrameDestroy(x);
    Step(0);
    EXPECT_EQ(std::vector<std::string>{}, TakeCalls());
    const FrameId y = FrameCreate(0, 0, 0, PlainProc, 0, nullptr);
    EXPECT_NE(x, y);
    FrameDestroy(y);

    // A step with time returns the ids, the last released first.
    Step(300);
    const std::vector<std::string> names = Names(TakeCalls());
    ASSERT_LE(3u, names.size());
    EXPECT_EQ((std::vector<std::string>{"61", "60", "55"}),
              std::vector<std::string>(names.begin(), names.begin() + 3));
    EXPECT_EQ(y, FrameCreate(0, 0, 0, PlainProc, 0, nullptr));
    EXPECT_EQ(x, FrameCreate(0, 0, 0, PlainProc, 0, nullptr));
}

TEST_F(FrameStepTest, DrawingWaitsForAUsableSizeAndCatchesUp) {
    // Not started by a client size: timers and updates run, nothing is drawn.
    Step(100);
    Step(100);
    EXPECT_EQ((std::vector<std::string>{"61", "60", "61", "60"}), Names(TakeCalls()));
    const float owed = s_smoothed[0] + s_smoothed[1];

    ClientSize(800, 600);
    TakeCalls();
    Step(16);
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "67 " + Seconds(owed)));
    EXPECT_NE(calls.end(), std::find(calls.begin(), calls.end(), "draw " + Seconds(owed)));

    // A window of no size pauses drawing and forgets what was owed before.
    ClientSize(0, 600);
    Step(1500);
    Step(1500);
    ClientSize(800, 600);
    TakeCalls();
    Step(16);
    const std::vector<std::string> capped = TakeCalls();
    EXPECT_NE(capped.end(), std::find(capped.begin(), capped.end(), "67 1"));
}

TEST_F(FrameStepTest, ClientSizesAreAppliedOnceAndOnlyWhenUsable) {
    ClientSize(800, 600);
    EXPECT_EQ((std::vector<std::string>{"69", "cursorSize"}), TakeCalls());
    FrameLayoutPass();
    TakeCalls();
    // The same size again places the tree again but does not broadcast.
    ClientSize(800, 600);
    EXPECT_TRUE(IFrameRectIsQueued(FrameLookup(m_listener)));
    EXPECT_EQ((std::vector<std::string>{"cursorSize"}), TakeCalls());
    FrameLayoutPass();
    TakeCalls();

    FrameSize screen;
    FrameGetScreenSize(&screen);
    for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 600}, {800, 0}, {-800, 600}, {-800, -600}, {800, -600}}) {
        ClientSize(width, height);
        EXPECT_EQ(std::vector<std::string>{}, TakeCalls()) << width << " x " << height;
        FrameSize after;
        FrameGetScreenSize(&after);
        EXPECT_EQ(screen.width, after.width);
        EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(m_listener)));
    }
    Step(16);
    EXPECT_EQ((std::vector<std::string>{"61", "60"}), Names(TakeCalls()));
}

TEST_F(FrameStepTest, UiScaleAndFontSetPlaceTheTreeAgain) {
    ClientSize(1280, 1024);
    FrameLayoutPass();
    TakeCalls();

    // Without a font part the scale step changes no pixel size.
    FrameSetUiScale(2);
    EXPECT_EQ(2, FrameGetUiScale());
    EXPECT_FALSE(FrameIsUiScaleAuto());
    EXPECT_TRUE(IFrameRectIsQueued(FrameLookup(m_listener)));
    EXPECT_EQ((std::vector<std::string>{"scale 2"}), TakeCalls());
    FrameLayoutPass();
    TakeCalls();

    IFramePartHooks text = {};
    text.fontScale = [] { return 1 + 0.1f * IFrameGetUiScaleStep(); };
    IFramePartSetHooks(FRAME_PART_TEXT, &text);
    FrameSetUiScale(3);
    EXPECT_EQ((std::vector<std::string>{"scale 3", "69"}), TakeCalls());
    EXPECT_FLOAT_EQ(1 / 1.3f, FrameGetPixelSize());
    FrameLayoutPass();
    TakeCalls();

    FrameSetFontSet(5, FRAME_FONT_SET_KEEP | FRAME_FONT_SET_BROADCAST_FLAG);
    EXPECT_EQ((std::vector<std::string>{"titles", "64 5,1"}), TakeCalls());
    EXPECT_FALSE(IFrameRectIsQueued(FrameLookup(m_listener)));
    FrameSetFontSet(6, 0);
    EXPECT_EQ((std::vector<std::string>{"fontSet 6", "titles", "64 6,0"}), TakeCalls());
    EXPECT_TRUE(IFrameRectIsQueued(FrameLookup(m_listener)));
    IFramePartSetHooks(FRAME_PART_TEXT, nullptr);
}

TEST_F(FrameStepTest, InputMethodPostsAndCursorRequests) {
    ImeState(0, 3);
    EXPECT_EQ((std::vector<std::string>{"metric 0.2=1", "metric 0.5=0", "ime", "62 0>3"}), TakeCalls());
    ImeState(0, 3); // the metric is set already, the language unchanged
    EXPECT_EQ((std::vector<std::string>{"ime"}), TakeCalls());
    ImeState(1, 1);
    EXPECT_EQ((std::vector<std::string>{"ime", "62 3>1"}), TakeCalls());

    uint8_t posted[sizeof(EventPostedData) + 3];
    const EventPostedData header = {7, 2, 3};
    memcpy(posted, &header, sizeof(header));
    memcpy(posted + sizeof(header), "abc", 3);
    IFrameOnPosted({0, EVENT_POSTED, sizeof(posted), &s_stop, nullptr}, posted);
    EXPECT_EQ((std::vector<std::string>{"66 7,2,3,abc"}), TakeCalls());

    const EventShowCursorData show = {0};
    IFrameOnShowCursor({0, EVENT_SHOW_CURSOR, sizeof(show), &s_stop, nullptr}, &show);
    EXPECT_EQ((std::vector<std::string>{"cursor-"}), TakeCalls());
}

// The world view draws at FRAME_MSG_RENDER and the frames are drawn over
// it: nothing clears the colour after it, so what it drew is presented.
// The first step after a new size clears the depth only (flags 2, colour 0).
// A step that draws nothing (no usable size) neither clears nor presents.
TEST_F(FrameTest, BuiltPartsDrawOverTheWorldViewAndClearTheDepthAfterANewSize) {
    const HGrDevice device = CreateTestDevice();
    IFrameSystemSetHooks(nullptr);
    CreateWorldView(0xFF204060u);
    ClientSize(800, 0);
    Step(16);
    ClientSize(800, 600);
    Step(16);
    Step(16);
    std::vector<std::string> trace;
    for (const grtest::Record& record : grtest::GetDriver().records) {
        if (record.type == DDI_CMD_PRESENT) {
            trace.push_back("present");
        } else if (record.type == DDI_CMD_CLEAR) {
            const DdiCmdClear clear = record.Payload<DdiCmdClear>();
            char text[32];
            snprintf(text, sizeof(text), "clear %u %08X", clear.flags, clear.color);
            trace.push_back(text);
        }
    }
    const std::vector<std::string> expected = {
        "clear 7 FF204060", "clear 2 00000000", "present", "clear 7 FF204060", "present",
    };
    EXPECT_EQ(expected, trace);
    HandleClose((HHandle)device);
}

TEST_F(FrameTest, BuiltPartsSwitchTheDeviceMetricsOnForTheKoreanInputMethod) {
    const HGrDevice device = CreateTestDevice();
    IFrameSystemSetHooks(nullptr);
    GrDeviceSetModeMetric(device, 0, 5, 4);
    ImeState(1, 3); // not from the manager: nothing
    EXPECT_EQ(0, GrDeviceGetModeMetric(device, 0, 2));
    ImeState(0, 3);
    EXPECT_EQ(1, GrDeviceGetModeMetric(device, 0, 2));
    EXPECT_EQ(0, GrDeviceGetModeMetric(device, 0, 5));
    HandleClose((HHandle)device);
}

TEST_F(FrameStepTest, MalformedEventsAreFatal) {
    const EventStepData step = {16};
    EXPECT_DEATH(IFrameOnStepBegin({0, EVENT_STEP_BEGIN, 8, &s_stop, nullptr}, &step),
                 "Assertion: hdr.bytes == sizeof\\(\\*data\\)");
    EXPECT_DEATH(IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(step), &s_stop, nullptr}, &step),
                 "Assertion: param");
    const EventPointData size = {800, 600};
    EXPECT_DEATH(IFrameOnClientSize({0, EVENT_CLIENT_SIZE, 4, &s_stop, nullptr}, &size),
                 "Assertion: hdr.bytes == sizeof\\(\\*data\\)");
    const EventPostedData posted = {1, 2, 3};
    EXPECT_DEATH(IFrameOnPosted({0, EVENT_POSTED, sizeof(posted), &s_stop, nullptr}, &posted),
                 "Assertion: data->bytes <= hdr.bytes - sizeof\\(\\*data\\)");
    EXPECT_DEATH(FrameSetUiScale(-10), "Assertion: s_curScale > -10");
}

// ---------------------------------------------------------------------------
// Inside the interactive context.

FrameId s_listener;

class FrameStartTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        InstallRecordingParts();
    }
    void TearDown() override {
        EventTest::TearDown();
        RemoveRecordingParts();
    }
};

TEST_F(FrameStartTest, StartsStepsAndStopsWithTheInteractiveContext) {
    Create([] {
        FrameInitialize(s_device);
        s_listener = CreateListener();
    });
    Schedule();
    EXPECT_EQ((std::vector<std::string>{"cursor-", "captureStart", "validate"}), TakeCalls());
    // Every input event the frame system takes, in the order of registration.
    EXPECT_EQ((std::vector<uint32_t>{EVENT_CHAR, EVENT_IME_CANDIDATE_CLOSE, EVENT_IME_CANDIDATE_UPDATE,
                                     EVENT_IME_CANDIDATE_OPEN, EVENT_IME_CHAR, EVENT_IME_READING,
                                     EVENT_IME_READING_CLOSE, EVENT_IME_SELECTION, EVENT_IME_COMPOSITION,
                                     EVENT_KEY_DOWN, EVENT_KEY_UP, EVENT_BUTTON_DOWN, EVENT_MOUSE_LEAVE,
                                     EVENT_MOUSE_MOVE, EVENT_MOUSE_RELATIVE, EVENT_BUTTON_UP, EVENT_WHEEL}),
              s_inputIds);
    // No client size yet: frames are made against a stand-in screen.
    FrameSize screen;
    FrameGetScreenSize(&screen);
    EXPECT_EQ(1024, screen.width);
    EXPECT_EQ(768, screen.height);

    // The mode the device took at the start is heard at the first step.
    StepAfter(16);
    EXPECT_EQ((std::vector<std::string>{"13", "61", "60"}), Names(TakeCalls()));

    Input().records.push_back(OsInputMsg{OS_INPUT_CLIENT_SIZE, 800, 600, 0, 0, nullptr});
    StepAfter(16);
    EXPECT_EQ((std::vector<std::string>{"61", "69", "cursorSize", "60", "48", "hover", "validate", "67",
                                        "advance", "cursorUpdate", "clear", "draw", "cursorDraw", "capture",
                                        "68", "endFrame"}),
              Names(TakeCalls()));

    Enter();
    EXPECT_DEATH(FrameInitialize(s_device), "Assertion: !s_initialized");
    FrameShutdown();
    EXPECT_FALSE(FrameExists(s_listener));
    EXPECT_FALSE(IFrameFindRoot());
    EXPECT_EQ((std::vector<std::string>{"captureStop", "artCache", "fontCache"}), TakeCalls());
    FrameShutdown();
    EXPECT_EQ(std::vector<std::string>{}, TakeCalls());
    Leave();
    // The handlers stay: the steps go on without frames.
    StepAfter(16);
    EXPECT_EQ((std::vector<std::string>{"hover", "validate", "advance", "cursorUpdate", "draw", "cursorDraw",
                                        "capture", "endFrame"}),
              Names(TakeCalls()));
}

TEST_F(FrameStartTest, AKnownClientSizeIsAppliedAtTheStart) {
    Input().records.push_back(OsInputMsg{OS_INPUT_CLIENT_SIZE, 640, 480, 0, 0, nullptr});
    Create(nullptr);
    Schedule();
    StepAfter(16);
    Enter();
    FrameInitialize(s_device);
    CreateListener();
    Leave();
    FrameSize screen;
    FrameGetScreenSize(&screen);
    EXPECT_EQ(792, screen.width);
    EXPECT_EQ(594, screen.height);
    EXPECT_EQ((std::vector<std::string>{"cursor-", "captureStart", "validate"}), TakeCalls());
    // Valid from the start: the next step draws, after the news of the
    // device's first mode.
    StepAfter(16);
    EXPECT_EQ((std::vector<std::string>{"13", "61", "60", "48", "hover", "validate", "67", "advance",
                                        "cursorUpdate", "draw", "cursorDraw", "capture", "68", "endFrame"}),
              Names(TakeCalls()));
    Enter();
    FrameShutdown();
    Leave();
}

// The built parts' stop: the art textures go with the frames, and the
// capture mode that a "Capture" folder would start stays off without one.
TEST_F(FrameStartTest, TheStopFlushesTheArtCache) {
    IFrameSystemSetHooks(nullptr);
    Create(nullptr);
    Schedule();
    Enter();
    FrameInitialize(s_device);
    EXPECT_FALSE(FrameIsCapturing());
    IFrameModelGetArtTexture(u"Art\\Panel.tga");
    EXPECT_EQ(1u, IFrameModelArtCacheCount());
    FrameShutdown();
    EXPECT_EQ(0u, IFrameModelArtCacheCount());
    Leave();
}

TEST_F(FrameStartTest, ANullDeviceIsFatal) {
    Create(nullptr);
    Schedule();
    Enter();
    EXPECT_DEATH(FrameInitialize(nullptr), "Assertion: device");
    Leave();
}

} // namespace
