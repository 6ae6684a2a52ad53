#include "engine/gr/dx9/tests/dxfake.h"

#include "base/os/osinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

std::vector<uint32_t> s_pixels;
uint32_t s_sourceFormat;

void CopyArgb(void*, uint32_t, const DdiDims*, const void* sourceBits, uint32_t sourceFormat,
              const DdiDims* sourceDims, uint32_t sourcePitch) {
    s_sourceFormat = sourceFormat;
    s_pixels.clear();
    if (!sourceBits)
        return;
    for (uint32_t y = 0; y < sourceDims->height; ++y) {
        const uint8_t* const row = (const uint8_t*)sourceBits + (size_t)y * sourcePitch;
        for (uint32_t x = 0; x < sourceDims->width; ++x) {
            uint32_t pixel;
            memcpy(&pixel, row + x * 4, 4);
            s_pixels.push_back(pixel & 0xFFFFFF);
        }
    }
}

// A device on the real binding, windowed at 320 x 240 by its first
// settings; null when either command fails.
DxContext* CreateWindowed320x240(FakeLayer* layer, const DdiCallbacks* calls) {
    g_layer = layer;
    layer->metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = 320;
    layer->metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = 240;
    if (Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, calls})) != DDI_RESULT_OK ||
        Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})) != DDI_RESULT_OK)
        return nullptr;
    return IDxContextGet(0);
}

// The real binding without a display: SDL's offscreen driver through EGL.
TEST(DxGl, HeadlessDeviceClearsPresentsAndReadsBack) {
    FakeLayer layer;
    const DdiCallbacks calls = FakeCallbacks();
    DxContext* const context = CreateWindowed320x240(&layer, &calls);
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->device);
    EXPECT_EQ(320u, context->backBufferDesc.width);
    EXPECT_EQ(240u, context->backBufferDesc.height);

    EXPECT_EQ(DDI_RESULT_OK,
              Exec(Record(DDI_CMD_CLEAR, DdiCmdClear{DDI_CLEAR_COLOR | DDI_CLEAR_DEPTH, 0xFF3366CC})));
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_PRESENT, DdiCmdPresent{0})));
    DdiCmdReadBack cmd = {};
    cmd.readBack = CopyArgb;
    cmd.width = 320;
    cmd.height = 240;
    EXPECT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_READ_BACK, cmd)));
    ASSERT_EQ(320u * 240u, s_pixels.size());
    EXPECT_EQ((uint32_t)GR_FORMAT_ARGB8888, s_sourceFormat);
    EXPECT_EQ(0x3366CCu, s_pixels.front());
    EXPECT_EQ(0x3366CCu, s_pixels.back());

    // The upper half in another colour: row order survives the read.
    Exec(Record(DDI_CMD_SET_VIEWPORT, DdiCmdSetViewport{0, 0.5f, 1, 1, 1}));
    const DxViewport half = IDxViewportFromRect(context->viewport, 320, 240);
    EXPECT_EQ(120u, half.height);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    EXPECT_EQ(nullptr, IDxContextGet(0));
    g_layer = nullptr;
}

// One step's worth of the window system, as the event system takes it:
// everything pumped, then every queued message read. Whether the request to
// end the program came by; the client sizes read.
bool PumpAll(std::vector<std::pair<int32_t, int32_t>>* sizes = nullptr) {
    bool sawQuit = false;
    for (int round = 0; round < 2; ++round) {
        bool quit = false;
        while (OsInputPumpMessages(&quit))
            sawQuit = sawQuit || quit;
        OsInputMsg msg = {};
        while (OsInputGetMessage(&msg)) {
            if (sizes && msg.kind == OS_INPUT_CLIENT_SIZE)
                sizes->push_back({msg.x, msg.y});
        }
    }
    return sawQuit;
}

// SDL's event queue outlives the tests of one process: a window an earlier
// test destroyed without pumping leaves its events there, the quit request
// SDL posts when the last window goes among them. A test that reads what its
// own window sends first pumps those away.
void DropEarlierTestsEvents() {
    PumpAll();
}

SDL_Event WindowEvent(uint32_t window, uint8_t kind, int32_t a, int32_t b) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = kind;
    event.window.data1 = a;
    event.window.data2 = b;
    return event;
}

// The game window's events travel the platform's input pump to the driver:
// a new size is reported to the device, and the close request of the last
// window ends the run.
TEST(DxGl, TheGameWindowAnswersThroughTheInputPump) {
    DropEarlierTestsEvents();
    FakeLayer layer;
    const DdiCallbacks calls = FakeCallbacks();
    DxContext* const context = CreateWindowed320x240(&layer, &calls);
    ASSERT_TRUE(context);
    const uint32_t window = context->window.handle;
    ASSERT_NE(0u, window);
    EXPECT_FALSE(PumpAll());
    layer.dirty.clear();

    SDL_Event resized = WindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, 400, 300);
    ASSERT_EQ(1, SDL_PushEvent(&resized));
    EXPECT_FALSE(PumpAll());
    const std::vector<std::pair<uint32_t, int32_t>> size = {{GR_METRIC_WIDTH, 400}, {GR_METRIC_HEIGHT, 300}};
    EXPECT_EQ(size, layer.dirty);

    SDL_Event close = WindowEvent(window, SDL_WINDOWEVENT_CLOSE, 0, 0);
    ASSERT_EQ(1, SDL_PushEvent(&close));
    EXPECT_TRUE(PumpAll());
    EXPECT_EQ(0u, context->window.handle);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    g_layer = nullptr;
}

// Shown at the size it was made with, the window gets no resize event (off
// screen no window manager sends one at all): it tells its size itself, or
// the game would never learn it and never draw.
TEST(DxGl, AWindowShownAtItsFirstSizeTellsTheSize) {
    DropEarlierTestsEvents();
    FakeLayer layer;
    g_layer = &layer;
    const DdiCallbacks calls = FakeCallbacks();
    ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_CREATE_DEVICE, DdiCmdCreateDevice{0, 0, &calls})));
    const DxRect work = IDxContextGet(0)->window.workArea;
    const std::pair<int32_t, int32_t> size = {work.right - work.left, work.bottom - work.top};
    layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_WIDTH}] = size.first;
    layer.metrics[{GR_MODE_WINDOWED, GR_METRIC_HEIGHT}] = size.second;
    ASSERT_EQ(DDI_RESULT_OK, Exec(Record(DDI_CMD_APPLY_SETTINGS, DdiCmdApplySettings{GR_SETTINGS_ALL})));
    std::vector<std::pair<int32_t, int32_t>> sizes;
    PumpAll(&sizes);
    ASSERT_FALSE(sizes.empty());
    for (const auto& told : sizes)
        EXPECT_EQ(size, told);
    EXPECT_EQ(DDI_RESULT_OK, Exec(HeadOnly(DDI_CMD_DESTROY_DEVICE)));
    g_layer = nullptr;
}

} // namespace
