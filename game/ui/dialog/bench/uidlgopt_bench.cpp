// Opening the options dialog on each of its pages: the dialog and the page
// created, laid out and drawn once on the recording driver, then closed.
// The counter "frame60" is the share of one 60 Hz frame that an opening
// takes (1: the whole frame).
#include <benchmark/benchmark.h>

#include "game/ui/controls/bench/uictlbenchscene.h"
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uidlgopt.h"

#include "game/pref/pref.h"

#include "engine/frame/frseam.h"

namespace {

void BM_OpenOptions(benchmark::State& state) {
    UiCtlBenchOpenScene();
    PrefInitialize();
    const FrameId root = IFrameCreateRoot();
    DlgOptionsSetLastPage((uint32_t)state.range(0));
    for (auto _ : state) {
        const FrameId dialog = FrameCreate(root, FRAME_STYLE_POPUP, 0, DlgOptionsProc, 0, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, DLG_OPTIONS_DLG_FLAGS);
        UiCtlBenchRunStep();
        FrameDestroy(dialog);
    }
    state.counters["frame60"] = benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    FrameDestroy(root);
    PrefShutdown();
}
BENCHMARK(BM_OpenOptions)
    ->Arg(DLG_OPTIONS_PAGE_GENERAL)
    ->Arg(DLG_OPTIONS_PAGE_AUDIO)
    ->Arg(DLG_OPTIONS_PAGE_KEYS)
    ->Unit(benchmark::kMillisecond);

} // namespace
