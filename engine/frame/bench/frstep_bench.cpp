// The cost of an idle step: nothing queued for layout, nothing due. It must
// not grow with the number of frames, except for the walk over the frames
// that wait on timers.
#include <benchmark/benchmark.h>

#include "engine/frame/frsysint.h"

#include "tests/support/grtestdriver.h"

namespace {

int QuietProc(const FrameMsgHdr& hdr, const void* msg, void* reply) {
    return FrameDefProc(hdr, msg, reply);
}

uint32_t s_stop;
EventStepEndRecord s_stepEnd;

void RunStep() {
    const EventStepData data = {16};
    IFrameOnStepBegin({0, EVENT_STEP_BEGIN, sizeof(data), &s_stop, nullptr}, &data);
    IFrameOnStepEnd({0, EVENT_STEP_END, sizeof(data), &s_stop, &s_stepEnd}, &data);
}

// frameCount frames in rows of 20 under the root, ten of them listening to
// the step broadcasts (broadcasts cost what their listeners do); with
// timers, every frame waits on one that never comes due.
void IdleStep(benchmark::State& state, bool timers) {
    // A drawn step validates, clears and presents on the default device:
    // the recording driver takes its records without keeping them.
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    FrameComputeScreenSize(1024, 768);
    const FrameId root = IFrameCreateRoot();
    const EventPointData size = {1024, 768};
    IFrameOnClientSize({0, EVENT_CLIENT_SIZE, sizeof(size), &s_stop, nullptr}, &size);
    FrameId parent = 0;
    for (uint32_t index = 0; index < (uint32_t)state.range(0); ++index) {
        const FrameId id = FrameCreate(index % 20 ? parent : 0, 0, index, QuietProc, 0, nullptr);
        if (!(index % 20))
            parent = id;
        FrameSetRect(id, {(float)(index % 20), 0}, {10, 10});
        if (index < 10) {
            FrameSubscribe(id, FRAME_MSG_STEP_BEGIN);
            FrameSubscribe(id, FRAME_MSG_UPDATE);
        }
        if (timers)
            FrameSetTimer(id, 1, 1e30f);
    }
    RunStep(); // the first step places everything
    for (auto _ : state)
        RunStep();
    FrameDestroy(root);
    IFrameIdReturn();
    HandleClose((HHandle)device);
}

void BM_IdleStep(benchmark::State& state) {
    IdleStep(state, false);
}

void BM_IdleStepWithTimers(benchmark::State& state) {
    IdleStep(state, true);
}

} // namespace

BENCHMARK(BM_IdleStep)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleStepWithTimers)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);
