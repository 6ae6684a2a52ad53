// Building 1,000 buttons: made, labelled, laid out in a grid and drawn
// once (their content built) on the recording driver, as game buttons in
// the interface's art and, for the bound, as the engine's plain buttons.
#include <benchmark/benchmark.h>

#include "game/ui/controls/uictlskin.h"

#include "engine/controls/ctlbtn.h"
#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"
#include "engine/frame/frtree.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testsupport.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

#include <string>

namespace {

constexpr uint32_t BUTTONS = 1000;
constexpr uint32_t COLUMNS = 25;

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

// A drawn step: layout, content and drawing on the recording driver.
void RunStep() {
    const EventStepData data = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stop, nullptr}, &data);
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stop, &s_stepEnd}, &data);
}

// The art comes from a copy of the data archive; one device for the run.
class CScene {
public:
    CScene() {
        const std::string copy = TestTempPath(TestUniqueName("uictlbench", "dat"));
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

void BuildButtons(benchmark::State& state, FrameProc proc, uint32_t styles) {
    Scene();
    for (auto _ : state) {
        const FrameId root = IFrameCreateRoot();
        for (uint32_t i = 0; i < BUTTONS; ++i) {
            const FrameId button = FrameCreate(root, styles, i + 1, proc, 0, nullptr);
            CtlBtnSetText(button, u"Accept");
            FrameSetRect(button, {(float)(i % COLUMNS) * 40, (float)(i / COLUMNS) * 24}, {40, 24});
        }
        RunStep();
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
