/*
 * Gives the control benchmarks one shared drawing scene and lets them run a frame step by hand.
 * The first open call sets up the archive copy, test device and 1024 by 1024 screen; later calls
 * reuse them. Each step passes a begin and then an end event straight to the frame system.
 */
#include "game/ui/controls/bench/uictlbenchscene.h"

#include "engine/frame/frdraw.h"
#include "engine/frame/frlayout.h"
#include "engine/frame/frseam.h"

#include "tests/support/grtestdriver.h"
#include "tests/support/testarchive.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"

namespace {

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

class CScene {
public:
    CScene() {
        m_archive = TestOpenDefaultArchiveCopy(KS_DATA_ARCHIVE, "uictlbench");
        m_device = grtest::CreateDevice();
        grtest::GetDriver().keepRecords = false;
        FrameComputeScreenSize(1024, 1024);
        const EventPointData size = {1024, 1024};
        IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(size), &s_stop, nullptr}, &size);
    }
    ~CScene() {
        // The art cache is flushed while the device still exists, before its handle is closed.
        FrameFlushArtCache();
        HandleCloseSafe((HHandle)m_device);
        if (m_archive)
            FileCloseArchive(m_archive);
    }

private:
    HArchive m_archive = nullptr;
    HGrDevice m_device = nullptr;
};

} // namespace

void UiCtlBenchOpenScene() {
    static CScene s_scene;
}

void UiCtlBenchRunStep() {
    const EventStepData data = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stop, nullptr}, &data);
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stop, &s_stepEnd}, &data);
}
