#include "engine/gr/dx9/tests/dxfake.h"

#include "base/os/osinput.h"
#include "tests/support/testlog.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST_F(DxDriver, TopLevelAnswersByType) {
    struct Case {
        std::vector<uint8_t> record;
        uint32_t answer;
    };
    // Types without a command, a nested material record at top level, a
    // performance sample and texture references before there is a device.
    const Case cases[] = {
        {HeadOnly(19), DDI_RESULT_UNKNOWN_COMMAND},
        {HeadOnly(25), DDI_RESULT_UNKNOWN_COMMAND},
        {HeadOnly(31), DDI_RESULT_UNKNOWN_COMMAND},
        {HeadOnly(35), DDI_RESULT_UNKNOWN_COMMAND},
        {Record(DDI_CMD_PERF_GRAPH_SAMPLE, DdiCmdPerfGraphSample{}), DDI_RESULT_OK},
        {Record(DDI_CMD_REFERENCE_TEXTURES, DdiCmdReferenceTextures{0}), DDI_RESULT_OK},
    };
    Create();
    for (const Case& c : cases)
        EXPECT_EQ(c.answer, Exec(c.record)) << DdiReadHead(c.record.data()).type;
}

TEST_F(DxDriver, BatchStepsOverNestedRecordsAndLastAnswerWins) {
    // An item with nothing to draw.
    FakeGeometry geometry;
    geometry.dynasets[1] = FakeDynaset{GR_FVF_POSITION, 0, 0, 0};
    g_geometry = &geometry;
    FakeGeometryCallbacks(&m_calls);
    FakeMaterialLayer materials;
    g_materials = &materials;
    FakeAddMaterialCallbacks(&m_calls);
    DxContext* const context = CreateWindowed(320, 240);
    ASSERT_TRUE(context && context->device);
    // A batch whose nested records would assert at top level, then a clear.
    std::vector<uint8_t> bytes = Record(DDI_CMD_DRAW_BATCH, DdiCmdDrawBatch{0, 0});
    for (const std::vector<uint8_t>& nested :
         {Record(DDI_CMD_BATCH_MATERIAL, DdiCmdBatchMaterial{}),
          Record(DDI_CMD_DRAW_DYNASET, DdiCmdDrawEntry{0, 0, 1, 0, 0, 0, 0, 0, nullptr, 0, 0})})
        bytes.insert(bytes.end(), nested.begin(), nested.end());
    DdiWritePayload(bytes.data(), DdiCmdDrawBatch{0, (uint32_t)bytes.size()});
    const std::vector<uint8_t> clear = Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0});
    bytes.insert(bytes.end(), clear.begin(), clear.end());
    EXPECT_EQ(DDI_RESULT_OK, Exec(bytes));
    EXPECT_EQ(1u, m_state.clears);

    // A failing first record does not decide the answer.
    std::vector<uint8_t> failing = HeadOnly(19);
    failing.insert(failing.end(), clear.begin(), clear.end());
    EXPECT_EQ(DDI_RESULT_OK, Exec(failing));
    IDxDdiResetForTest();
    g_geometry = nullptr;
    g_materials = nullptr;
}

TEST_F(DxDriver, LostAndSkippedAnswersReachTheLayerAsSuccess) {
    DxContext* const context = CreateWindowed(320, 240);
    context->devLost = true;
    uint32_t consumed = 0;
    const auto readBack = Record(DDI_CMD_READ_BACK, DdiCmdReadBack{});
    EXPECT_EQ(DDI_RESULT_DEVICE_LOST,
              DxDdiDispatch(0, context, readBack.data(), (uint32_t)readBack.size(), &consumed));
    EXPECT_EQ(readBack.size(), consumed);
    EXPECT_EQ(DDI_RESULT_OK, Exec(readBack));
}

TEST_F(DxDriver, ProgrammingErrorsAssert) {
    Create();
    EXPECT_DEATH(Exec(HeadOnly(DDI_CMD_DRAW_DYNASET)), "Encountered draw command outside of draw batch");
    EXPECT_DEATH(Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_MODEL, 1})),
                 "No valid case for switch variable 'cmd.type'");
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_RELEASE, DdiCmdRelease{DDI_ID_TEXTURE, 1})));
}

// The layer ends a frame's submission with a sample of its frame-time graph
// and sends the debug display with its settings: a failure answered to
// either makes it think the frame failed and send its settings again.
TEST_F(DxDriver, TheOverlayCommandsAnswerAsTheLayerExpects) {
    CTestLogCapture log;
    DxContext* const context = CreateWindowed(320, 240);
    ASSERT_TRUE(context && context->device);
    const float values[2] = {1.0f, 2.0f};
    const auto sample = Record(DDI_CMD_PERF_GRAPH_SAMPLE, DdiCmdPerfGraphSample{1, 0, values});
    const auto show = Record(DDI_CMD_DEBUG, DdiCmdDebug{1});
    const auto hide = Record(DDI_CMD_DEBUG, DdiCmdDebug{0});
    struct Step {
        const std::vector<uint8_t>* record;
        bool overlay;
        bool visible;
    };
    // Hiding before any show makes no overlay; hiding keeps a made one.
    const Step steps[] = {
        {&sample, false, false}, {&hide, false, false}, {&show, true, true},
        {&sample, true, true},   {&hide, true, false},  {&show, true, true},
    };
    for (const Step& step : steps) {
        std::vector<uint8_t> batch = Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0});
        batch.insert(batch.end(), step.record->begin(), step.record->end());
        const uint32_t type = DdiReadHead(step.record->data()).type;
        EXPECT_EQ(DDI_RESULT_OK, Exec(batch)) << type;
        EXPECT_EQ(step.overlay, context->perfOverlay != nullptr) << type;
        if (context->perfOverlay) {
            EXPECT_EQ(step.visible, context->perfOverlay->visible) << type;
        }
    }
    EXPECT_EQ(0u, log.CountLines("not supported"));

    // A lost device answers the debug display as lost, which the layer
    // takes as success.
    context->devLost = true;
    uint32_t consumed = 0;
    EXPECT_EQ(DDI_RESULT_DEVICE_LOST,
              DxDdiDispatch(0, context, hide.data(), (uint32_t)hide.size(), &consumed));
    EXPECT_TRUE(context->perfOverlay->visible);
    EXPECT_EQ(DDI_RESULT_OK, Exec(hide));
    context->devLost = false;

    // The overlay goes with the device.
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    EXPECT_EQ(nullptr, IDxContextGet(0));
}

TEST_F(DxDriver, TheDebugDisplayWithoutADeviceAsserts) {
    Create();
    EXPECT_DEATH(Exec(Record(DDI_CMD_DEBUG, DdiCmdDebug{1})), "context->device");
}

// A crash report names the display adapter the program draws with, once
// however many devices the process makes.
TEST_F(DxDriver, TheCrashReportNamesTheAdapterOnce) {
    TestPrepareCrashChild();
    EXPECT_DEATH(
        {
            CreateWindowed(320, 240);
            Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE));
            CreateWindowed(320, 240);
            FATAL("after two devices");
        },
        "after two devices");
    // Death tests of this process share the log: this one's report is the
    // last.
    const std::string whole = TestReadLog();
    const std::string log = whole.substr(whole.rfind("*--> Crash <--*"));
    const std::string title = "*--> DirectX Device Info <--*\r\n";
    const size_t at = log.find(title);
    ASSERT_NE(std::string::npos, at) << log.substr(0, 400);
    EXPECT_EQ(std::string::npos, log.find(title, at + 1));
    const std::string head =
        "VendorId    = 0x10de\r\nDeviceId    = 0x0042\r\nVersion     = 31.0.0015.0000\r\n"
        "Description = Fake renderer\r\nCompat      = 0x";
    EXPECT_EQ(head, log.substr(at + title.size(), head.size()));
    EXPECT_NE(std::string::npos, log.find("\r\nVidMem      = 256 MB\r\n", at));
}

TEST_F(DxDriver, CapsQueryBeforeAnyDeviceLeavesNoTrace) {
    uint32_t caps = 0;
    uint64_t memory = 0;
    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_QUERY_CAPS, DdiCmdQueryCaps{0, 0, nullptr, &caps, &memory}), 3));
    EXPECT_EQ(nullptr, IDxContextGet(3));
    EXPECT_TRUE(caps & DXDEVCAPS_VS_1_1);
    EXPECT_EQ(1ull << 28, memory);
    EXPECT_EQ(DDI_RESULT_NO_DEVICE,
              Exec(Record(DDI_CMD_QUERY_CAPS, DdiCmdQueryCaps{1, 0, nullptr, &caps, nullptr})));
    // A second thread may enter once no context exists.
    uint32_t answer = 99;
    std::thread other([&] {
        answer = Exec(Record(DDI_CMD_QUERY_CAPS, DdiCmdQueryCaps{0, 0, nullptr, nullptr, nullptr}));
    });
    other.join();
    EXPECT_EQ(DDI_RESULT_OK, answer);
}

TEST_F(DxDriver, CreateOnMissingAdapterKeepsAnEmptyContext) {
    EXPECT_EQ(DDI_RESULT_NO_DEVICE, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{4, 0, &m_calls})));
    ASSERT_NE(nullptr, IDxContextGet(0));
    EXPECT_EQ(nullptr, IDxContextGet(0)->device);
}

TEST(DxViewport, RoundsToTheRenderTarget) {
    struct Case {
        float rect[4];
        uint32_t x, y, width, height;
    };
    const Case cases[] = {
        {{0, 0, 1, 1}, 0, 0, 800, 600},
        {{0, 0.5f, 1, 1}, 0, 0, 800, 300},   // the upper half: y runs up
        {{0, 0, 1, 0.5f}, 0, 300, 800, 300}, // the lower half
        {{0.25f, 0, 0.5f, 1}, 200, 0, 200, 600},
        {{0.3333f, 0, 0.6667f, 1}, 267, 0, 266, 600},
    };
    for (const Case& c : cases) {
        const DxViewport v = IDxViewportFromRect(c.rect, 800, 600);
        EXPECT_EQ(c.x, v.x);
        EXPECT_EQ(c.y, v.y);
        EXPECT_EQ(c.width, v.width);
        EXPECT_EQ(c.height, v.height);
    }
}

TEST(DxFrameCap, MinimumFrameTime) {
    EXPECT_EQ(16u, IDxMinFrameMs(true, 60));
    EXPECT_EQ(33u, IDxMinFrameMs(true, 30));
    EXPECT_EQ(0u, IDxMinFrameMs(true, 0));
    EXPECT_EQ(0u, IDxMinFrameMs(false, 60));
}

TEST_F(DxDriver, PresentSleepsTheRestOfTheCappedFrame) {
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_FRAME_RATE_LIMIT}] = 60;
    DxContext* const context = CreateWindowed(320, 240);
    EXPECT_EQ(16u, context->minFrameMs);
    const auto present = Record(DDI_CMD_PRESENT, DdiCmdPresent{0});
    m_state.time = 1000 * 10000;
    Exec(present);
    m_state.time += 5 * 10000; // 5 ms later
    Exec(present);
    // The first frame had nothing to wait for.
    ASSERT_EQ(1u, m_state.sleeps.size());
    EXPECT_EQ(11u, m_state.sleeps[0]);
    EXPECT_EQ(3u, context->frameCounter);
}

TEST_F(DxDriver, WindowedPlacementKeepsTheWindowOnTheWorkArea) {
    struct Case {
        int32_t x, y, width, height;
        DxRect expected;
    };
    // Work area 0,0 - 1024,740; top frame border 30.
    const Case cases[] = {
        {100, 100, 320, 240, {100, 100, 420, 340}},
        {100, 0, 320, 240, {100, 30, 420, 270}},      // below the title bar's room
        {2000, 100, 320, 240, {994, 100, 1314, 340}}, // at most the frame's room inside
        {0, 100, 1600, 1200, {0, 100, 1024, 810}},    // no larger than the work area
    };
    DxContext* const context = CreateWindowed(320, 240);
    for (const Case& c : cases) {
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WINDOW_X}] = c.x;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WINDOW_Y}] = c.y;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = c.width;
        m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = c.height;
        IDxWindowPlace(context, 0);
        EXPECT_EQ(c.expected.left, context->window.rect.left) << c.x;
        EXPECT_EQ(c.expected.top, context->window.rect.top) << c.y;
        EXPECT_EQ(c.expected.right, context->window.rect.right) << c.width;
        EXPECT_EQ(c.expected.bottom, context->window.rect.bottom) << c.height;
    }
}

TEST_F(DxDriver, AHiddenDeviceDrawsAtItsSizeMetrics) {
    m_layer.mode = GR_MODE_HIDDEN;
    DxContext* const context = Create();
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
    EXPECT_EQ(256u, context->backBufferDesc.width);
    EXPECT_EQ(256u, context->backBufferDesc.height);
    // As a frame capture asks for its own size.
    m_layer.metrics[{GR_MODE_HIDDEN, GR_METRIC_WIDTH}] = 640;
    m_layer.metrics[{GR_MODE_HIDDEN, GR_METRIC_HEIGHT}] = 480;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SIZE));
    EXPECT_EQ(640u, context->backBufferDesc.width);
    EXPECT_EQ(480u, context->backBufferDesc.height);
}

TEST_F(DxDriver, AltEnterFallsBackToTheDefaultRefreshThenToWindowed) {
    m_layer.metrics[{GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE}] = 75;
    DxContext* const context = CreateWindowed(320, 240);
    m_state.failRefreshRate = 75;
    IDxWindowProc(context, DxWindowMsg{DX_WM_ALT_ENTER, 0, 0});
    EXPECT_EQ((uint32_t)GR_MODE_FULLSCREEN, context->devMode);
    EXPECT_EQ(0, (m_layer.metrics[{GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE}]));

    // Back to windowed, then a full screen that fails at any rate.
    IDxWindowProc(context, DxWindowMsg{DX_WM_ALT_ENTER, 0, 0});
    EXPECT_EQ((uint32_t)GR_MODE_WINDOWED, context->devMode);
    m_layer.metrics[{GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE}] = 75;
    m_state.failFullscreenCreate = true;
    IDxWindowProc(context, DxWindowMsg{DX_WM_ALT_ENTER, 0, 0});
    EXPECT_EQ((uint32_t)GR_MODE_WINDOWED, context->devMode);
    EXPECT_FALSE(context->devLost);
    EXPECT_EQ(75, (m_layer.metrics[{GR_MODE_FULLSCREEN, GR_METRIC_REFRESH_RATE}]));
}

TEST_F(DxDriver, LostDeviceRetriesAtEachSceneUntilTheResetSucceeds) {
    DxContext* const context = CreateWindowed(320, 240);
    context->devLost = true;
    m_state.resetFailures = 4; // two scenes, two depth formats each
    const auto clear = Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR, 0});
    uint32_t consumed = 0;
    EXPECT_EQ(DDI_RESULT_DEVICE_LOST,
              DxDdiDispatch(0, context, clear.data(), (uint32_t)clear.size(), &consumed));
    EXPECT_EQ(DDI_RESULT_DEVICE_LOST,
              DxDdiDispatch(0, context, clear.data(), (uint32_t)clear.size(), &consumed));
    EXPECT_EQ(0u, m_layer.lostNotices);
    EXPECT_EQ(DDI_RESULT_OK, DxDdiDispatch(0, context, clear.data(), (uint32_t)clear.size(), &consumed));
    EXPECT_FALSE(context->devLost);
    EXPECT_EQ(1u, m_layer.lostNotices);
    EXPECT_EQ(1u, m_state.clears);
}

void RecordCopy(void* destBits, uint32_t, const DdiDims* destDims, const void* sourceBits, uint32_t,
                const DdiDims*, uint32_t sourcePitch) {
    if (!sourceBits) {
        memset(destBits, 0, (size_t)destDims->width * destDims->height * 4);
        return;
    }
    memset(destBits, 0xEE, sourcePitch ? 4 : 0);
}

TEST_F(DxDriver, ReadBackWithoutASurfaceZeroFills) {
    CreateWindowed(8, 8);
    m_state.failSurfaces = true;
    std::vector<uint8_t> dest(8 * 8 * 4, 0x77);
    DdiCmdReadBack cmd = {};
    cmd.readBack = RecordCopy;
    cmd.width = 8;
    cmd.height = 8;
    cmd.bits = dest.data();
    DxContext* const context = IDxContextGet(0);
    uint32_t consumed = 0;
    const auto record = Record(DDI_CMD_READ_BACK, cmd);
    EXPECT_EQ(DDI_RESULT_UNKNOWN_COMMAND,
              DxDdiDispatch(0, context, record.data(), (uint32_t)record.size(), &consumed));
    EXPECT_EQ(std::vector<uint8_t>(dest.size(), 0), dest);
}

TEST_F(DxDriver, DestroyingTheLastVisibleWindowPostsTheQuit) {
    DxContext* const context = CreateWindowed(320, 240);
    IDxWindowProc(context, DxWindowMsg{DX_WM_MOVE, 50, 60});
    IDxWindowProc(context, DxWindowMsg{DX_WM_SIZE, 640, 480});
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {GR_METRIC_WINDOW_X, 50}, {GR_METRIC_WINDOW_Y, 60}, {GR_METRIC_WIDTH, 640}, {GR_METRIC_HEIGHT, 480}};
    EXPECT_EQ(expected, m_layer.dirty);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_WINDOW)));
    EXPECT_EQ(1u, m_state.quits);
    EXPECT_EQ(0u, context->window.handle);
    EXPECT_TRUE(IDxWindowIsHidden(context));
}

// The client sizes among the input queue's messages.
std::vector<std::pair<int32_t, int32_t>> TakeClientSizes() {
    std::vector<std::pair<int32_t, int32_t>> sizes;
    OsInputMsg msg = {};
    while (OsInputGetMessage(&msg)) {
        if (msg.kind == OS_INPUT_CLIENT_SIZE)
            sizes.push_back({msg.x, msg.y});
    }
    return sizes;
}

using Sizes = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(DxDriver, TheShownWindowReportsItsClientSize) {
    TakeClientSizes(); // what earlier tests in this process left queued
    // Made hidden; the first settings show it at its size.
    DxContext* const context = Create();
    EXPECT_EQ(Sizes{}, TakeClientSizes());
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 320;
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 240;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
    EXPECT_EQ((Sizes{{320, 240}}), TakeClientSizes());

    // Placed again at the same size: nothing new to tell.
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SIZE | GR_SETTING_WINDOW_POS));
    EXPECT_EQ(Sizes{}, TakeClientSizes());
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 400;
    m_layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 300;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SIZE));
    EXPECT_EQ((Sizes{{400, 300}}), TakeClientSizes());

    // Hidden, the window tells nothing; shown again, it tells its size.
    m_layer.mode = GR_MODE_HIDDEN;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
    EXPECT_EQ(Sizes{}, TakeClientSizes());
    m_layer.mode = GR_MODE_WINDOWED;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
    EXPECT_EQ((Sizes{{400, 300}}), TakeClientSizes());

    // A size the window system sent itself is not told twice.
    IDxWindowProc(context, DxWindowMsg{DX_WM_SIZE, 500, 400});
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTING_SIZE));
    EXPECT_EQ(Sizes{}, TakeClientSizes());
}

// Capture mode hides a shown window and draws at its own size: a size message
// the window sent before it was hidden changes no setting of the hidden mode.
TEST_F(DxDriver, AHiddenDeviceKeepsItsOwnSizeAgainstTheWindowsMessages) {
    DxContext* const context = CreateWindowed(1024, 768);
    m_layer.mode = GR_MODE_HIDDEN;
    m_layer.metrics[{GR_MODE_HIDDEN, GR_METRIC_WIDTH}] = 640;
    m_layer.metrics[{GR_MODE_HIDDEN, GR_METRIC_HEIGHT}] = 480;
    EXPECT_EQ(DDI_RESULT_OK, Apply(GR_SETTINGS_ALL));
    m_layer.dirty.clear();
    IDxWindowProc(context, DxWindowMsg{DX_WM_SIZE, 1024, 768});
    EXPECT_TRUE(m_layer.dirty.empty());
    EXPECT_EQ(640u, context->backBufferDesc.width);
    EXPECT_EQ(480u, context->backBufferDesc.height);
}

} // namespace

// A Direct3D call that may not fail ends the program with its code and the
// caller's place; a success goes on.
TEST(DxDriverDeathTest, AFailedCallThatMayNotFailEndsTheProgram) {
    IDxCheckResult(DX_OK, "caller.cpp", 12);
    EXPECT_DEATH(IDxCheckResult(DXERR_NOT_AVAILABLE, "caller.cpp", 12),
                 "Assertion: !FAILED\\(result\\), result = 0xfffffffc\\s+caller.cpp\\(12\\)");
}
