// The layout pass after a window resize: the whole tree is unplaced and
// placed again, as the client-size handler asks for.
#include <benchmark/benchmark.h>

#include "engine/frame/frint.h"

namespace {

int QuietProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

// Panels of 20 frames each: a panel stretched over a tenth of the screen,
// rows of anchored children inside it, a few laid out by layout items.
void BuildTree(uint32_t frameCount) {
    uint32_t made = 0;
    for (uint32_t panelIndex = 0; made < frameCount; ++panelIndex) {
        const FrameId panel = FrameCreate(0, 0, panelIndex, QuietProc, 0, nullptr);
        ++made;
        FrameSetRectAnchored(panel, {(float)(panelIndex % 10) * 100, 0}, {90, 700},
                             FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_TOP);
        FrameLayoutPass();
        for (uint32_t child = 0; child < 19 && made < frameCount; ++child, ++made) {
            const FrameId id = FrameCreate(panel, 0, child, QuietProc, 0, nullptr);
            if (child < 4) {
                FrameSetDefaultSize(id, 80, 20);
                FrameLayoutAdd(panel, child,
                               child ? FRAME_LAYOUT_BELOW : FRAME_LAYOUT_TOP | FRAME_LAYOUT_LEFT,
                               FRAME_LAYOUT_PREVIOUS);
            } else {
                const uint32_t anchors = child % 2
                                             ? FRAME_ANCHOR_LEFT | FRAME_ANCHOR_TOP
                                             : FRAME_ANCHOR_LEFT | FRAME_ANCHOR_RIGHT | FRAME_ANCHOR_BOTTOM;
                FrameSetRectAnchored(id, {5, (float)child * 30}, {80, 25}, anchors);
            }
        }
    }
    FrameLayoutPass();
}

void BM_LayoutPassAfterResize(benchmark::State& state) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    FrameLayoutPass();
    BuildTree((uint32_t)state.range(0));
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        FrameComputeScreenSize(wide ? 1280 : 1024, wide ? 960 : 768);
        IFrameRectResetAll();
        FrameLayoutPass();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FrameDestroy(root);
    IFrameIdReturn();
}

// One panel moves per pass, as a dragged window does: the pass places the
// panel and its children, and tells the hit index which frames moved.
void BM_LayoutPassAfterAMove(benchmark::State& state) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    FrameLayoutPass();
    BuildTree((uint32_t)state.range(0));
    const FrameId panel = FrameGetChild(root, 0);
    bool right = false;
    for (auto _ : state) {
        right = !right;
        FrameMove(panel, {right ? 300.0f : 200.0f, 0});
        FrameLayoutPass();
    }
    state.SetItemsProcessed(state.iterations());
    FrameDestroy(root);
    IFrameIdReturn();
}

} // namespace

BENCHMARK(BM_LayoutPassAfterResize)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutPassAfterAMove)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);
