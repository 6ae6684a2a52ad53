// A full interface step over the recording driver: frames with a
// background, an image and a label of text laid out, their content built, the
// render cache's command list built and replayed, and the device frame
// submitted and presented. Beside it the cost of a step where nothing
// changed, which only replays the command list, and of a step where one
// frame moved (re-placed, not rebuilt).
#include <benchmark/benchmark.h>

#include "engine/frame/frfontint.h"
#include "engine/frame/frsysint.h"

#include "tests/support/grtestdriver.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/core/str.h"

namespace {

constexpr uint32_t IMAGE_COLORS = 16;
HFrameImageList s_images;

// A panel of 20 frames draws a background; each child one of sixteen
// images of a shared image list and a label of text on a band.
int PanelProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
        return FrameDefProc(hdr, msg, reply);
    const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
    FrameContentAddRect(hdr.frameId, build.client, 0xC0202830u, 0, 0, nullptr);
    return 0;
}

int ItemProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId != FRAME_MSG_BUILD_CONTENT)
        return FrameDefProc(hdr, msg, reply);
    const FrameMsgBuildContent& build = *static_cast<const FrameMsgBuildContent*>(msg);
    const float h = build.clientHeight;
    FrameContentAddImage(hdr.frameId, {0, 0, h, h}, s_images, hdr.frameId % IMAGE_COLORS, 1, nullptr);
    FrameContentAddRect(hdr.frameId, {h + 2, 2, build.clientWidth, h - 2}, 0xFF203040u, 0, 0, nullptr);
    char16_t label[32];
    StrPrintf(label, 32, u"Item %u", hdr.frameId);
    FrameTextArgs args = {};
    args.text = label;
    args.maxChars = 32;
    args.rect = {h + 4, 0, build.clientWidth, h};
    args.flags = FRAME_TEXT_VCENTER | FRAME_TEXT_SINGLE_LINE;
    args.style = FRAME_TEXT_STYLE_DEFAULT;
    FrameContentAddTextParams(hdr.frameId, args);
    return 0;
}

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

void RunStep() {
    const EventStepData data = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stop, nullptr}, &data);
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stop, &s_stepEnd}, &data);
}

class CInterface {
public:
    explicit CInterface(uint32_t frameCount) {
        m_device = grtest::CreateDevice();
        // The body text: the built-in font at a line height of 7 frame units.
        IFrameFontReset();
        FrameFontRegister(0, 0, 0, 0, {6, 7}, 0, nullptr, nullptr);
        FrameTextStyleDefine(0, 0, 0, 0xFFFFFFFFu, nullptr);
        grtest::GetDriver().keepRecords = false;
        FrameComputeScreenSize(1024, 768);
        m_root = IFrameCreateRoot();
        const EventPointData size = {1024, 768};
        IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(size), &s_stop, nullptr}, &size);
        s_images = FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, Coord2u{16, 16});
        for (uint32_t i = 0; i < IMAGE_COLORS; ++i)
            FrameImageListAllocImage(s_images);
        FrameId panel = 0;
        for (uint32_t index = 0; index < frameCount; ++index) {
            const uint32_t slot = index % 20;
            if (!slot) {
                const uint32_t p = index / 20;
                panel = FrameCreate(0, 0, p, PanelProc, 0, nullptr);
                FrameSetRect(panel, {(float)(p % 10) * 100, (float)(p / 10 % 5) * 150}, {96, 146});
                m_panels.Add(panel);
                continue;
            }
            const FrameId item = FrameCreate(panel, 0, slot, ItemProc, 0, nullptr);
            FrameSetRect(item, {2, (float)(slot - 1) * 7.5f}, {92, 7});
            m_items.Add(item);
        }
        RunStep(); // places, builds and draws everything once
    }
    ~CInterface() {
        FrameDestroy(m_root);
        IFrameIdReturn();
        HandleClose((HHandle)s_images);
        s_images = nullptr;
        HandleClose((HHandle)m_device);
        IFrameFontReset();
    }

    // Every frame's content built again and every frame placed again.
    void InvalidateAll() {
        IFrameRectResetAll();
        for (const FrameId id : m_panels)
            FrameInvalidateContent(id);
        for (const FrameId id : m_items)
            FrameInvalidateContent(id);
    }
    void MovePanel(bool right) { FrameMove(m_panels[0], {right ? 4.0f : 0.0f, 0}); }

private:
    HGrDevice m_device = nullptr;
    FrameId m_root = 0;
    TArray<FrameId> m_panels;
    TArray<FrameId> m_items;
};

void BM_InterfaceStepFull(benchmark::State& state) {
    CInterface ui((uint32_t)state.range(0));
    for (auto _ : state) {
        ui.InvalidateAll();
        RunStep();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_InterfaceStepUnchanged(benchmark::State& state) {
    CInterface ui((uint32_t)state.range(0));
    for (auto _ : state)
        RunStep();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_InterfaceStepOnePanelMoved(benchmark::State& state) {
    CInterface ui((uint32_t)state.range(0));
    bool right = false;
    for (auto _ : state) {
        right = !right;
        ui.MovePanel(right);
        RunStep();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_InterfaceStepFull)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceStepUnchanged)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InterfaceStepOnePanelMoved)->Arg(1000)->Unit(benchmark::kMicrosecond);
