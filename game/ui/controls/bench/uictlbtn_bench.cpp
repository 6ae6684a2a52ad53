// Building 1,000 buttons: made, labelled, laid out in a grid and drawn
// once (their content built) on the recording driver, as game buttons in
// the interface's art and, for the bound, as the engine's plain buttons.
#include <benchmark/benchmark.h>

#include "game/ui/controls/uictlskin.h"
#include "game/ui/controls/bench/uictlbenchscene.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

namespace {

constexpr uint32_t BUTTONS = 1000;
constexpr uint32_t COLUMNS = 25;

void BuildButtons(benchmark::State& state, FrameProc proc, uint32_t styles) {
    UiCtlBenchOpenScene();
    for (auto _ : state) {
        const FrameId root = IFrameCreateRoot();
        for (uint32_t i = 0; i < BUTTONS; ++i) {
            const FrameId button = FrameCreate(root, styles, i + 1, proc, 0, nullptr);
            CtlBtnSetText(button, u"Accept");
            FrameSetRect(button, {(float)(i % COLUMNS) * 40, (float)(i / COLUMNS) * 24}, {40, 24});
        }
        UiCtlBenchRunStep();
        state.PauseTiming();
        FrameDestroy(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BUTTONS);
}

void BM_BuildEngineButtons(benchmark::State& state) {
    BuildButtons(state, CtlBtnProc, 0);
}
BENCHMARK(BM_BuildEngineButtons)->Unit(benchmark::kMillisecond);

void BM_BuildGameButtons(benchmark::State& state) {
    BuildButtons(state, UiCtlBtnProc, UI_CTL_BTN_STYLE_SKINNED);
}
BENCHMARK(BM_BuildGameButtons)->Unit(benchmark::kMillisecond);

} // namespace
