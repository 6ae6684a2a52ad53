// The terrain's frame time: a camera flies a fixed path over a 64 x 64-chunk
// terrain at a 60 Hz step, walking, then running, then jumping 5000 units,
// and every frame calls TrnUpdate and TrnRender as the map does. Reported
// per frame (median, 99th percentile, largest, in milliseconds), the jump
// frame's time, and work units per millisecond over the frames that spent
// their whole allowance. The bound is the 16.7 ms frame. Arguments: the
// budget, and the driver (0 recording, 1 OpenGL).

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"
#include "tests/support/testglopen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr uint32_t kChunks = 64;
constexpr uint32_t kCells = 32 * kChunks;
constexpr float kWalk = 7.0f; // units a frame
constexpr float kRun = 20.0f; // units a frame
constexpr float kJump = 5000.0f;
constexpr uint32_t kWalkFrames = 600;
constexpr uint32_t kRunFrames = 600;
constexpr uint32_t kRestFrames = 120;

// Hills of a few integer waves, the same on every machine.
float Height(uint32_t x, uint32_t y) {
    const uint32_t a = (x * 7 + y * 3) % 97;
    const uint32_t b = (x * 13 + y * 29) % 61;
    return -(float)(a * a % 400) - (float)(b * 5);
}

CTerrain* MakeTerrain() {
    const float side = 96.0f * kCells;
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, side, side}, 0);
    for (uint32_t y = 0; y <= kCells; ++y)
        for (uint32_t x = 0; x <= kCells; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = Height(x, y);
    return terrain;
}

double Percentile(std::vector<double> times, double share) {
    std::sort(times.begin(), times.end());
    const size_t index = std::min(times.size() - 1, (size_t)(share * (double)times.size()));
    return times[index];
}

void BM_TrnUpdateFlight(benchmark::State& state) {
    const uint32_t budget = (uint32_t)state.range(0);
    const bool gl = state.range(1) != 0;
    HGrDevice device;
    if (gl) {
        device = TestGlDeviceOpen(256, 256);
    } else {
        device = grtest::CreateDevice();
        grtest::GetDriver().keepRecords = false;
    }
    if (!device) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<double> times;
    double jumpTime = 0.0;
    double saturatedUnits = 0.0;
    double saturatedTime = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* const terrain = MakeTerrain();
        TrnSetBudget(terrain, budget);
        TArray<HGrModel> models(1024);
        float eye[3] = {20.0f * 3072.0f, 32.0f * 3072.0f, -800.0f};
        // The map opens with its chunks around the camera done.
        TrnUpdate(terrain, eye, eye, 1);
        times.clear();
        state.ResumeTiming();
        const uint32_t frames = kWalkFrames + kRunFrames + 1 + kRestFrames;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            if (frame < kWalkFrames)
                eye[0] += kWalk;
            else if (frame < kWalkFrames + kRunFrames)
                eye[0] += kRun;
            else if (frame == kWalkFrames + kRunFrames)
                eye[0] += kJump;
            const bool jump = frame == kWalkFrames + kRunFrames;
            const auto start = std::chrono::steady_clock::now();
            TrnUpdate(terrain, eye, eye, 1);
            models.Clear();
            TrnRender(terrain, 0, &models);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            times.push_back(ms);
            if (jump)
                jumpTime = ms;
            // A frame that left work behind spent its whole allowance.
            else if (terrain->tasks.taskCount) {
                saturatedUnits += (double)std::max<uint32_t>(terrain->update.m_budget, 3000);
                saturatedTime += ms;
            }
        }
        state.PauseTiming();
        TrnDestroy(terrain);
        state.ResumeTiming();
    }
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p99_ms"] = Percentile(times, 0.99);
    state.counters["max_ms"] = *std::max_element(times.begin(), times.end());
    state.counters["jump_ms"] = jumpTime;
    state.counters["units_per_ms"] = saturatedTime > 0.0 ? saturatedUnits / saturatedTime : 0.0;
    HandleClose((HHandle)device);
}
BENCHMARK(BM_TrnUpdateFlight)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
