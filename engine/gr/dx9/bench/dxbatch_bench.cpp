// Render calls end to end: the graphics layer's models drawn by this driver
// on the GL binding (llvmpipe where there is no display), every iteration
// one frame of 1,000 or 10,000 small models gathered, sorted, batched,
// drawn pass by pass and presented. The recording-driver benchmark of the
// layer measures the layer's own share of the same frame.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/dxddi.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/tests/grtestmodel.h"

#include "base/rtl/handle.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t FRAME_EDGE = 256;

// A device of this driver in a window of FRAME_EDGE pixels; null when no
// video system starts.
HGrDevice CreateGlDevice() {
    // The software renderer draws on the calling thread, as in the tests.
    setenv("LP_NUM_THREADS", "0", 0);
    GrDdiSetInterface(DDI_INTERFACE_DX9, DxDdiExecute);
    const HGrDevice device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
    if (!device)
        return nullptr;
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_WIDTH, FRAME_EDGE);
    GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, GR_METRIC_HEIGHT, FRAME_EDGE);
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    if (!GrDeviceFlush(device)) {
        HandleClose((HHandle)device);
        return nullptr;
    }
    return device;
}

// The layer benchmark's spread of models (CTestModelScene::Spread).
void RenderModelsOnGl(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    const HGrDevice device = CreateGlDevice();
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
