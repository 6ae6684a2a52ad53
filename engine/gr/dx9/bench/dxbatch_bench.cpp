// Render calls end to end: the graphics layer's models drawn by this driver
// on the GL binding (llvmpipe where there is no display), every iteration
// one frame of 1,000 or 10,000 small models gathered, sorted, batched,
// drawn pass by pass and presented. The recording-driver benchmark of the
// layer measures the layer's own share of the same frame.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/bench/dxbenchdevice.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/tests/grtestmodel.h"

#include "base/rtl/core/handle.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t FRAME_EDGE = 256;

// The layer benchmark's spread of models (CTestModelScene::Spread).
void RenderModelsOnGl(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    const HGrDevice device = DxBenchDeviceOpen(FRAME_EDGE, FRAME_EDGE);
    if (!device) {
        state.SkipWithError("no video system");
        return;
    }
    {
        grtest::CTestModelScene scene;
        const std::vector<HGrModel> models = scene.Spread(count);
        const uint32_t black = 0xFF000000;
        for (auto _ : state) {
            GrDeviceClear(device, 0x7, &black);
            GrDeviceRenderModels(device, count, models.data(), 0);
            GrDeviceEndFrame(device);
        }
        state.counters["frames/s"] =
            benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
        state.SetItemsProcessed((int64_t)state.iterations() * count);
    }
    HandleClose((HHandle)device);
}

BENCHMARK(RenderModelsOnGl)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
