// 200 stat bars whose values all change every step, laid out, built and
// drawn on the recording driver, as a share of a 60 Hz frame; beside them,
// for the bound, the same bars as the engine's plain progress bars.
#include <benchmark/benchmark.h>

#include "game/ui/controls/uictlbar.h"
#include "game/ui/controls/bench/uictlbenchscene.h"

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

#include <vector>

namespace {

constexpr uint32_t BARS = 200;
constexpr uint32_t COLUMNS = 8;

void AnimateBars(benchmark::State& state, FrameProc proc) {
    UiCtlBenchOpenScene();
    const FrameId root = IFrameCreateRoot();
    std::vector<FrameId> bars;
    for (uint32_t i = 0; i < BARS; ++i) {
        const FrameId bar = FrameCreate(root, 0, i + 1, proc, 100, nullptr);
        FrameSetRect(bar, {(float)(i % COLUMNS) * 124 + 4, (float)(i / COLUMNS) * 24 + 4}, {120, 18});
        if (proc == UiCtlProgressStatProc) {
            FrameSendMessage(bar, UI_CTL_BAR_STAT_MSG_SET_SKIN, FrameMsgValue(i % UI_CTL_PROGRESS_STAT_SKINS),
                             nullptr);
            FrameSendMessage(bar, UI_CTL_BAR_STAT_MSG_SET_ARROWS, FrameMsgValue(i % 3 + 1), nullptr);
        }
        bars.push_back(bar);
    }
    UiCtlBenchRunStep();
    uint32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (uint32_t i = 0; i < BARS; ++i)
            CtlProgressSetValue(bars[i], (tick * 7 + i * 13) % 101);
        UiCtlBenchRunStep();
    }
    // The step's time over a 60 Hz frame's.
    state.counters["share_of_60hz_frame"] = benchmark::Counter(
        1.0 / 60, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    FrameDestroy(root);
}

void BM_StatBarsAnimating(benchmark::State& state) {
    AnimateBars(state, UiCtlProgressStatProc);
}
BENCHMARK(BM_StatBarsAnimating)->Unit(benchmark::kMicrosecond);

void BM_EngineBarsAnimating(benchmark::State& state) {
    AnimateBars(state, CtlProgressProc);
}
BENCHMARK(BM_EngineBarsAnimating)->Unit(benchmark::kMicrosecond);

} // namespace
