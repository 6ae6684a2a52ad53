// The sky and the cloud layers per frame on a device with programs: a
// camera between two local environments, so that two sky layers cross-fade
// and two cloud layers draw, one of them masked. The update (the layer
// lists trimmed, the constants and scroll) and the render (transforms,
// colours, the models appended) are timed apart, and a frame that moves
// between the environments' keys is timed with the rebuilds it causes.

#include "engine/map/sky/envclouds.h"
#include "engine/map/sky/envsky.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grdevice.h"
#include "engine/map/sky/tests/skytestenv.h"
#include "engine/map/terrain/trn.h"

#include <benchmark/benchmark.h>

namespace {

const float kRect[4] = {0.0f, 0.0f, 24576.0f, 24576.0f};
const std::u16string kNames = SkyTestNames({u"ramp.dds", u"clouds.dds", u"second.dds", u"sun.dds"});
constexpr float FRAME_SECONDS = 1.0f / 60.0f;

struct Scene {
    HGrDevice device;
    CTerrain* terrain;
    MapEnvironment* env;
};

Scene Open() {
    grtest::InstallDriver();
    Scene scene;
    scene.device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    GrDeviceSetModeMetric(scene.device, GrDeviceGetMode(scene.device), GR_METRIC_CAPS,
                          (int32_t)(ENV_SKY_CAPS_SHADERS | ENV_SKY_CAPS_PROGRAM_MATERIALS));
    scene.terrain = TrnCreate({kRect[0], kRect[1], kRect[2], kRect[3]}, 0);
    MapGenEnvironment e = MapGenEnvironmentDefault();
    SkyTestRow sky;
    sky.ramp = 0;
    sky.clouds1 = 1;
    sky.clouds2 = 2;
    sky.sun = 3;
    sky.sunSize = 40;
    sky.hazeExtent = 40;
    sky.speed1 = 0x9000;
    e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(sky));
    e.tables[MAPGEN_ENV_SKY].push_back(SkyTestSkyRow(sky));
    CloudTestRow clouds;
    clouds.texture = 1;
    clouds.maskBand = 64;
    clouds.scroll = 128;
    e.tables[MAPGEN_ENV_CLOUDS].push_back(SkyTestCloudRow(clouds));
    clouds.height = 2400;
    clouds.maskBand = 0;
    e.tables[MAPGEN_ENV_CLOUDS].push_back(SkyTestCloudRow(clouds));
    e.globalRows[MAPGEN_ENV_SKY] = 1;
    e.globalRows[MAPGEN_ENV_CLOUDS] = 1;
    e.locals.push_back(SkyTestLocal(12000, 12000, 500, 3000, 2, 2));
    scene.env = SkyTestLoad(e, kNames, kRect, scene.terrain);
    return scene;
}

void Close(const Scene& scene) {
    EnvDestroy(scene.env);
    TrnDestroy(scene.terrain);
    HandleClose((HHandle)scene.device);
}

// Halfway out of the local environment: two layers of each.
const Coord3f kBetween = {14000.0f, 12000.0f, 0.0f};
const Coord3f kEye = {14000.0f, 12000.0f, -300.0f};

void BM_SkyAndCloudsUpdate(benchmark::State& state) {
    const Scene scene = Open();
    EnvUpdate(scene.env, nullptr, FRAME_SECONDS, kBetween, {1.0f, 0.0f, 0.0f});
    EnvUpdate(scene.env, nullptr, FRAME_SECONDS, kBetween, {1.0f, 0.0f, 0.0f});
    EnvSky* const sky = EnvGetSky(scene.env);
    EnvClouds* const clouds = EnvGetClouds(scene.env);
    const EnvSettings current = EnvGetApplied(scene.env);
    const float wind[3] = {1.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        // The lists as the environment fills them each frame.
        sky->m_selectArray.Clear();
        clouds->layers.Clear();
        EnvSkyAddLayer(sky, 0, 0.6f);
        EnvSkyAddLayer(sky, -1, 0.4f);
        EnvCloudsAddLayer(clouds, 0, 0.6f);
        EnvCloudsAddLayer(clouds, -1, 0.4f);
        EnvCloudsUpdate(clouds, FRAME_SECONDS, wind);
        EnvSkyUpdate(sky, FRAME_SECONDS, scene.env, current);
    }
    state.SetItemsProcessed(state.iterations());
    Close(scene);
}
BENCHMARK(BM_SkyAndCloudsUpdate);

void BM_SkyAndCloudsRender(benchmark::State& state) {
    const Scene scene = Open();
    EnvUpdate(scene.env, nullptr, FRAME_SECONDS, kBetween, {1.0f, 0.0f, 0.0f});
    EnvUpdate(scene.env, nullptr, FRAME_SECONDS, kBetween, {1.0f, 0.0f, 0.0f});
    TArray<HGrModel> models(8);
    for (auto _ : state) {
        models.Clear();
        EnvRender(scene.env, kEye, &models);
        benchmark::DoNotOptimize(models.Data());
    }
    state.counters["models"] = (double)models.Count();
    state.SetItemsProcessed(state.iterations());
    Close(scene);
}
BENCHMARK(BM_SkyAndCloudsRender);

// Crossing the environment's edge every frame: the layer keys change, so
// the materials and layer models are built anew each time (the worst case).
void BM_SkyAndCloudsRebuildEveryFrame(benchmark::State& state) {
    const Scene scene = Open();
    const Coord3f inside = {12000.0f, 12000.0f, 0.0f};
    const Coord3f outside = {20000.0f, 20000.0f, 0.0f};
    uint32_t frame = 0;
    TArray<HGrModel> models(8);
    for (auto _ : state) {
        EnvUpdate(scene.env, nullptr, FRAME_SECONDS, (frame++ & 1) ? inside : outside, {1.0f, 0.0f, 0.0f});
        models.Clear();
        EnvRender(scene.env, kEye, &models);
        GrDeviceFlush(scene.device);
    }
    state.SetItemsProcessed(state.iterations());
    Close(scene);
}
BENCHMARK(BM_SkyAndCloudsRebuildEveryFrame);

} // namespace
