// Frame text: laying out the text of 1,000 frames, measured alone (line
// breaking and measuring) and as a content rebuild that also makes the text
// models, over the recording graphics driver with the built-in font.
#include <benchmark/benchmark.h>

#include "engine/frame/frfontint.h"

#include "tests/support/grtestdriver.h"

#include <vector>

namespace {

// About three lines in a 200-unit rectangle.
constexpr char16_t TEXT[] = u"The caravan leaves at dawn; bring water, rope and (if you can) a lantern.";
// Has the 200 by 60 size that Scene gives its frames, so the text rectangle covers a whole frame.
constexpr FrameRect RECT = {0, 0, 200, 60};

int QuietProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

// Adds text only when the text layer is among the invalid ones, then still hands the message on to
// FrameDefProc.
int TextProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    if (hdr.msgId == FRAME_MSG_BUILD_CONTENT) {
        const auto& block = *static_cast<const FrameMsgBuildContent*>(msg);
        if (block.invalidLayers & 1u << FRAME_CONTENT_LAYER_TEXT) {
            const FrameTextArgs args = {TEXT, 0xFFFFFFFF, RECT,    0,      FRAME_TEXT_STYLE_DEFAULT,
                                        0,    0,          nullptr, nullptr};
            FrameContentAddTextParams(hdr.frameId, args);
        }
    }
    return FrameDefProc(hdr, msg, reply);
}

// Registers the font and the style before any frame exists. The grid has 5 columns and 12 rows, so
// frame 7 lies at (400, 60) and frame 60 falls on frame 0 again.
struct Scene {
    explicit Scene(FrameProc proc, uint32_t frames) {
        FrameComputeScreenSize(1024, 768);
        root = IFrameCreateRoot();
        FrameFontRegister(0, 0, 0, 0, {18, 21}, 0, nullptr, nullptr);
        FrameTextStyleDefine(0, 0, 0, 0xFFFFFFFF, nullptr);
        for (uint32_t i = 0; i < frames; ++i) {
            const FrameId id = FrameCreate(root, 0, i, proc, 0, nullptr);
            FrameSetRect(id, {(float)(i % 5) * 200, (float)(i / 5 % 12) * 60}, {200, 60});
            ids.push_back(id);
        }
        FrameLayoutPass();
    }
    // Destroying the root takes the frames under it along, so ids needs no loop of its own.
    ~Scene() {
        FrameDestroy(root);
        IFrameIdReturn();
        IFrameFontReset();
    }
    FrameId root;
    std::vector<FrameId> ids;
};

// Uses QuietProc, which adds no content, so the loop measures FrameLayoutText alone. One array
// serves all calls and is cleared before each, so its count at the end is that of the last text.
void BM_TextLayout(benchmark::State& state) {
    const uint32_t frames = (uint32_t)state.range(0);
    Scene scene(QuietProc, frames);
    TArray<FrameTextLine> lines;
    for (auto _ : state) {
        for (const FrameId id : scene.ids) {
            lines.Clear();
            FrameTextParams params = {FRAME_TEXT_PARAM_LINES, nullptr, nullptr, &lines, nullptr};
            FrameLayoutText(id, TEXT, 0xFFFFFFFF, RECT, 0, FRAME_TEXT_STYLE_DEFAULT, 0, 0, &params, nullptr);
        }
        benchmark::DoNotOptimize(lines.Count());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// The inner block ends the scene before the device handle is closed, so the frames are destroyed
// while the device still exists.
void BM_TextContentRebuild(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    const uint32_t frames = (uint32_t)state.range(0);
    {
        Scene scene(TextProc, frames);
        // Ticks the content once outside the timed loop, so the first build is not counted as a
        // rebuild.
        IFrameContentTick(0.02f);
        for (auto _ : state) {
            for (const FrameId id : scene.ids)
                FrameInvalidateContentFlags(id, 1u << FRAME_CONTENT_LAYER_TEXT);
            IFrameContentTick(0.02f);
            GrDeviceEndFrame(nullptr);
        }
        // Counts frames, not iterations: 3 iterations over 1000 frames are 3000 items.
        state.SetItemsProcessed(state.iterations() * frames);
    }
    HandleClose((HHandle)device);
}

} // namespace

BENCHMARK(BM_TextLayout)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextContentRebuild)->Arg(1000)->Unit(benchmark::kMicrosecond);
