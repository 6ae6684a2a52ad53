// The cost of one mouse move over many drawn frames. The hit test asks the
// hit index for the frames under the mouse; the second argument 0 has it
// walk the whole draw list from the top down instead, for comparison.
//
//   cmake --preset bench && cmake --build --preset bench --target ks_evframe_bench
//   build/bench/engine/event/ks_evframe_bench --benchmark_filter='MouseMove'
#include <benchmark/benchmark.h>

#include "engine/frame/frint.h"

namespace {

int QuietProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

// Small frames in a grid over the upper half of the screen, in panels of 20;
// the lower half shows only the root. Returns the first panel.
FrameId BuildTree(uint32_t frameCount) {
    FrameId first = 0;
    uint32_t made = 0;
    for (uint32_t panelIndex = 0; made < frameCount; ++panelIndex) {
        const FrameId panel = FrameCreate(0, 0, panelIndex, QuietProc, 0, nullptr);
        first = first ? first : panel;
        ++made;
        FrameSetRect(panel, {(float)(panelIndex % 16) * 64, 400 + (float)(panelIndex / 16 % 6) * 60},
                     {60, 56});
        for (uint32_t child = 0; child < 19 && made < frameCount; ++child, ++made) {
            const FrameId id = FrameCreate(panel, 0, child, QuietProc, 0, nullptr);
            FrameSetRect(id, {(float)(child % 5) * 12, (float)(child / 5) * 14}, {10, 12});
        }
    }
    FrameLayoutPass();
    return first;
}

void Move(float x, float y) {
    const EventMouseData data = {EVENT_BUTTON_NONE, 0, x, y, 0, 0};
    const EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(data), nullptr, nullptr};
    FrameOnEventMouseMove(hdr, &data);
}

// A 1024 x 768 screen with the tree; the hit index in use or not.
FrameId SetUp(const benchmark::State& state) {
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    FrameLayoutPass();
    BuildTree((uint32_t)state.range(0));
    IFrameMouseUseHitIndex(state.range(1) != 0);
    return root;
}

void TearDown(FrameId root) {
    IFrameMouseUseHitIndex(true);
    FrameDestroy(root);
    IFrameIdReturn();
}

// The mouse moves over the root below every frame: the walk tests every
// drawn frame, its worst case.
void BM_MouseMoveOverTheRoot(benchmark::State& state) {
    const FrameId root = SetUp(state);
    bool left = false;
    for (auto _ : state) {
        left = !left;
        Move(left ? 0.25f : 0.75f, 0.1f);
    }
    state.SetItemsProcessed(state.iterations());
    TearDown(root);
}

// The mouse moves between two frames: the hover changes at every move.
void BM_MouseMoveBetweenFrames(benchmark::State& state) {
    const FrameId root = SetUp(state);
    bool first = false;
    for (auto _ : state) {
        first = !first;
        Move(first ? 5.0f / 1024 : 17.0f / 1024, 406.0f / 768);
    }
    if (FrameGetMouseFrame() == root || !FrameGetMouseFrame())
        state.SkipWithError("the mouse is over no frame of the grid");
    state.SetItemsProcessed(state.iterations());
    TearDown(root);
}

// A panel moves every step, as a dragged window does: the layout pass places
// it and its children, and the move after it re-bins them.
void BM_MouseMoveWhileAPanelMoves(benchmark::State& state) {
    const FrameId root = SetUp(state);
    const FrameId panel = BuildTree(20);
    bool right = false;
    for (auto _ : state) {
        right = !right;
        FrameMove(panel, {right ? 300.0f : 200.0f, 100});
        FrameLayoutPass();
        Move(0.25f, 0.15f);
    }
    state.SetItemsProcessed(state.iterations());
    TearDown(root);
}

// A frame shows and hides at every move, as a highlight does: the draw list
// and the hit index are rebuilt each time.
void BM_MouseMoveAfterTheDrawOrderChanged(benchmark::State& state) {
    const FrameId root = SetUp(state);
    const FrameId blinking = BuildTree(1);
    bool shown = true;
    for (auto _ : state) {
        shown = !shown;
        FrameShow(blinking, shown);
        Move(0.25f, 0.1f);
    }
    state.SetItemsProcessed(state.iterations());
    TearDown(root);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"frames", "indexed"})
        ->ArgsProduct({{100, 1000, 5000, 10000}, {0, 1}})
        ->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_MouseMoveOverTheRoot)->Apply(Sizes);
BENCHMARK(BM_MouseMoveBetweenFrames)->Apply(Sizes);
BENCHMARK(BM_MouseMoveWhileAPanelMoves)->Apply(Sizes);
BENCHMARK(BM_MouseMoveAfterTheDrawOrderChanged)->Apply(Sizes);
