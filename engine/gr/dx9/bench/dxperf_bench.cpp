// The performance overlay's cost at present: a 1024 x 768 frame of this
// driver on the GL binding (llvmpipe where there is no display), cleared and
// presented with the frame-time graph's overlay shown, and the same frame
// with it hidden.
#include <benchmark/benchmark.h>

#include "engine/gr/dx9/bench/dxbenchdevice.h"
#include "engine/gr/grdevice.h"

#include "base/rtl/core/handle.h"

#include <cstdint>

namespace {

constexpr uint32_t FRAME_WIDTH = 1024;
constexpr uint32_t FRAME_HEIGHT = 768;

// range(0): 1 with the overlay shown, 0 hidden.
void PresentWithOverlay(benchmark::State& state) {
    const HGrDevice device = DxBenchDeviceOpen(FRAME_WIDTH, FRAME_HEIGHT);
    if (!device) {
        state.SkipWithError("no video system");
        return;
    }
    GrDeviceSetDebugMode(device, state.range(0) ? 1 : 0);
    const uint32_t black = 0xFF000000;
    // The frame-time graph fills its columns before the timing starts.
    for (uint32_t frame = 0; frame < 500; ++frame) {
        GrDeviceClear(device, 0x7, &black);
        GrDeviceEndFrame(device);
    }
    for (auto _ : state) {
        GrDeviceClear(device, 0x7, &black);
        GrDeviceEndFrame(device);
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    GrDeviceSetDebugMode(device, 0);
    HandleClose((HHandle)device);
}

BENCHMARK(PresentWithOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
