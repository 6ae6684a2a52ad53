// 200 stat bars whose values all change every step, laid out, built and
// drawn on the recording driver, as a share of a 60 Hz frame; beside them,
// for the bound, the same bars as the engine's plain progress bars.
#include <benchmark/benchmark.h>

#include "game/ui/controls/uictlbar.h"

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testsupport.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

#include <string>
#include <vector>

namespace {

constexpr uint32_t BARS = 200;
constexpr uint32_t COLUMNS = 8;

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

void RunStep() {
    const EventStepData data = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stop, nullptr}, &data);
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stop, &s_stepEnd}, &data);
}

// The art comes from a copy of the data archive; one device for the run.
class CScene {
public:
    CScene() {
        const std::string copy = TestTempPath(TestUniqueName("uictlbarbench", "dat"));
        TestWriteFile(copy, TestReadFile(KS_DATA_ARCHIVE));
        uint32_t error = 0;
        m_archive = FileOpenArchive(TestWidePath(copy).c_str(), FILE_OPEN_READ, &error, nullptr);
        FileSetDefaultArchive(m_archive);
        m_device = grtest::CreateDevice();
        grtest::GetDriver().keepRecords = false;
        FrameComputeScreenSize(1024, 1024);
        const EventPointData size = {1024, 1024};
        IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(size), &s_stop, nullptr}, &size);
    }
    ~CScene() {
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

private:
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

CScene& Scene() {
    static CScene s_scene;
    return s_scene;
}

void AnimateBars(benchmark::State& state, FrameProc proc) {
    Scene();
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
    RunStep();
    uint32_t tick = 0;
    for (auto _ : state) {
        ++tick;
        for (uint32_t i = 0; i < BARS; ++i)
            CtlProgressSetValue(bars[i], (tick * 7 + i * 13) % 101);
        RunStep();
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
