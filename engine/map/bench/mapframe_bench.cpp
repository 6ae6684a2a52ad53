// One frame of an empty map through the facade: MapUpdate and MapRender with
// the camera moving a little each frame, as the game view calls them. What
// the facade itself costs before its components add their work. The frame's
// frustum needs a device: the recording driver takes its records without
// keeping them.

#include "engine/map/map.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

namespace {

void BM_MapFrameEmptyMap(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    if (!MapLoad(u"(null)", nullptr, 0)) {
        state.SkipWithError("no map");
        return;
    }
    TArray<HGrModel> models(64);
    const Coord3f up = {0.0f, 0.0f, -1.0f};
    float step = 0.0f;
    for (auto _ : state) {
        step += 1.0f;
        const Coord3f eye = {step, -400.0f, -300.0f};
        const Coord3f target = {step, 0.0f, -50.0f};
        Coord3f dir;
        MapUpdate(1.0f / 60.0f, eye, target, up, &dir);
        models.Clear();
        int clear = 0;
        uint32_t colour = 0;
        benchmark::DoNotOptimize(MapRender(1.0f / 60.0f, &models, nullptr, &clear, &colour));
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    MapUnload();
    HandleClose((HHandle)device);
}
BENCHMARK(BM_MapFrameEmptyMap);

} // namespace
