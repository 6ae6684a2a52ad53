// The cost of one mouse move over many drawn frames: the hit test walks the
// draw list from the top down to the frame under the mouse.
#include <benchmark/benchmark.h>

#include "engine/frame/frint.h"

namespace {

int QuietProc (const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

// Small frames in a grid over the upper half of the screen, in panels of 20;
// the lower half shows only the root.
void BuildTree (uint32_t frameCount) {
    uint32_t made = 0;
    for (uint32_t panelIndex = 0; made < frameCount; ++panelIndex) {
        const FrameId panel = FrameCreate(0, 0, panelIndex, QuietProc, 0, nullptr);
        ++made;
        FrameSetRect(panel, {(float)(panelIndex % 16) * 64, 400 + (float)(panelIndex / 16 % 6) * 60},
                     {60, 56});
        for (uint32_t child = 0; child < 19 && made < frameCount; ++child, ++made) {
            const FrameId id = FrameCreate(panel, 0, child, QuietProc, 0, nullptr);
            FrameSetRect(id, {(float)(child % 5) * 12, (float)(child / 5) * 14}, {10, 12});
        }
    }
    FrameLayoutPass();
}

void Move (float x, float y) {
    const EventMouseData data = {EVENT_BUTTON_NONE, 0, x, y, 0, 0};
    const EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(data), nullptr, nullptr};
    FrameOnEventMouseMove(hdr, &data);
}

// The mouse moves over the root below every frame: each move tests every
// drawn frame, the worst case.
void BM_MouseMoveOverTheRoot (benchmark::State& state) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    FrameLayoutPass();
    BuildTree((uint32_t)state.range(0));
    bool left = false;
    for (auto _ : state) {
        left = !left;
        Move(left ? 0.25f : 0.75f, 0.1f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    FrameDestroy(root);
    IFrameIdReturn();
}

// The mouse moves between two frames: the hover changes at every move.
void BM_MouseMoveBetweenFrames (benchmark::State& state) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    FrameLayoutPass();
    BuildTree((uint32_t)state.range(0));
    bool first = false;
    for (auto _ : state) {
        first = !first;
        Move(first ? 5.0f / 1024 : 17.0f / 1024, 406.0f / 768);
    }
    if (FrameGetMouseFrame() == root || !FrameGetMouseFrame())
        state.SkipWithError("the mouse is over no frame of the grid");
    state.SetItemsProcessed(state.iterations());
    FrameDestroy(root);
    IFrameIdReturn();
}

} // namespace

BENCHMARK(BM_MouseMoveOverTheRoot)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MouseMoveBetweenFrames)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
