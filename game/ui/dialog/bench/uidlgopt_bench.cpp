// Opening the options dialog on each of its pages: the dialog and the page
// created, laid out and drawn once on the recording driver, then closed.
// And a quality preset applied from the graphics page's slider: the map, the
// agent views, the device's metrics and the preferences set, the advanced
// page shown again and the settings handed to the driver. The counter
// "frame60" is the share of one 60 Hz frame that one of them takes (1: the
// whole frame).
#include <benchmark/benchmark.h>

#include "game/ui/controls/bench/uictlbenchscene.h"
#include "game/ui/dialog/uictldlg.h"
#include "game/ui/dialog/uidlgopt.h"

#include "game/param/param.h"
#include "game/pref/pref.h"

#include "engine/controls/ctlmsg.h"
#include "engine/controls/ctlscroll.h"
#include "engine/frame/frseam.h"
#include "engine/gr/grdevice.h"

namespace {

void SetFrame60(benchmark::State& state) {
    state.counters["frame60"] = benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

void BM_OpenOptions(benchmark::State& state) {
    UiCtlBenchOpenScene();
    // The pages read the command line (the frame-rate cap, the language).
    ParamInitialize(u"", nullptr);
    PrefInitialize();
    const FrameId root = IFrameCreateRoot();
    DlgOptionsSetLastPage((uint32_t)state.range(0));
    for (auto _ : state) {
        const FrameId dialog = FrameCreate(root, FRAME_STYLE_POPUP, 0, DlgOptionsProc, 0, nullptr);
        FrameAddClass(dialog, UiCtlDlgProc, DLG_OPTIONS_DLG_FLAGS);
        UiCtlBenchRunStep();
        FrameDestroy(dialog);
    }
    SetFrame60(state);
    FrameDestroy(root);
    PrefShutdown();
    ParamShutdown();
}
BENCHMARK(BM_OpenOptions)
    ->Arg(DLG_OPTIONS_PAGE_GENERAL)
    ->Arg(DLG_OPTIONS_PAGE_AUDIO)
    ->Arg(DLG_OPTIONS_PAGE_KEYS)
    ->Unit(benchmark::kMillisecond);

// The preset of the argument, as the slider's release reaches the page.
void BM_ApplyQualityPreset(benchmark::State& state) {
    UiCtlBenchOpenScene();
    ParamInitialize(u"", nullptr);
    PrefInitialize();
    const FrameId root = IFrameCreateRoot();
    DlgOptionsSetLastPage(DLG_OPTIONS_PAGE_GRAPHICS);
    const FrameId dialog = FrameCreate(root, FRAME_STYLE_POPUP, 0, DlgOptionsProc, 0, nullptr);
    FrameAddClass(dialog, UiCtlDlgProc, DLG_OPTIONS_DLG_FLAGS);
    UiCtlBenchRunStep();
    const FrameId page = DlgOptionsGetPage(dialog, DLG_OPTIONS_PAGE_GRAPHICS);
    const FrameId slider = FrameGetChild(page, DLG_OPT_GRAPHICS_CHILD_QUALITY);
    if (!slider) {
        state.SkipWithError("the graphics page has no quality slider");
        FrameDestroy(root);
        PrefShutdown();
        ParamShutdown();
        return;
    }
    const uintptr_t quality = (uintptr_t)state.range(0);
    for (auto _ : state) {
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, FrameMsgValue(quality), nullptr);
        FrameNotifyParent(slider, CTL_SLIDER_NOTIFY_CHANGED, quality, 0);
        GrDeviceValidate(nullptr);
    }
    // Shadow levels 1 to 4 stand for the presets: a preset that never
    // reached the page measured nothing.
    if (PrefGetEnumValue(PREF_ENUM_SHADOW_QUALITY) != (int32_t)quality + 1)
        state.SkipWithError("the preset was not applied");
    SetFrame60(state);
    FrameDestroy(dialog);
    FrameDestroy(root);
    PrefShutdown();
    ParamShutdown();
}
BENCHMARK(BM_ApplyQualityPreset)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace
