// The water's share of a frame: the update (waves, technique upkeep, the
// stages' scrolling and constants), the sky pass's aiming of its stages and
// the reflection pass drawing a set of models into its target, for the
// cheapest and the dearest technique. The recording driver takes the
// records without keeping them, so what is timed is the water and the
// layer's submission, not a rasteriser.

#include "engine/map/water/water.h"

#include "base/rtl/core/handle.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grdevice.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t REFLECTED_MODELS = 64;
const float kLight[3] = {0.0f, -0.94f, 0.34f};
const uint8_t kSun[3] = {255, 240, 200};

void SetMetric(HGrDevice device, uint32_t metric, int32_t value) {
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), metric, value);
}

void BM_WaterFrame(benchmark::State& state) {
    const uint32_t technique = (uint32_t)state.range(0);
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    SetMetric(device, GR_METRIC_WIDTH, 1280);
    SetMetric(device, GR_METRIC_HEIGHT, 720);
    SetMetric(device, GR_METRIC_VIDEO_MEMORY, 256 << 20);
    // Technique 0 on a device without reflections.
    const uint32_t caps = WATER_CAPS_PROGRAMS | WATER_CAPS_FRESNEL_A | WATER_CAPS_FRESNEL_B |
                          (technique ? (uint32_t)WATER_CAPS_REFLECTION : 0u);
    SetMetric(device, GR_METRIC_CAPS, (int32_t)caps);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.9f, 40000.0f, 16.0f / 9.0f, GR_PERSPECTIVE_VERTICAL);
    const float eye[3] = {0.0f, -900.0f, -220.0f}, target[3] = {0.0f, 400.0f, 0.0f}, up[3] = {0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);

    // A field of tiles above the surface for the reflection.
    const uint32_t grey = 0xFF808080u;
    const HGrMaterial material = GrBuildColorMaterial(&grey);
    std::vector<HGrModel> boxes;
    for (uint32_t i = 0; i < REFLECTED_MODELS; ++i) {
        const float x = (float)(i % 8) * 300.0f - 1200.0f, y = (float)(i / 8) * 300.0f;
        const float rect[4] = {x, y, x + 100.0f, y + 100.0f};
        boxes.push_back(GrBuildQuadModel(rect, -100.0f, GR_BUILD_UV_UNIT, material));
    }
    GrModelsAttachFrustum((uint32_t)boxes.size(), boxes.data());

    WaterResetAnimation();
    MapWater* const water = WaterCreate();
    WaterParams params = WaterDefaultParams();
    params.noiseScale2 = technique == 2 ? 1.0f : 0.0f;
    params.fresnel = technique >= 3 ? 0.5f : 0.0f;
    params.specular = technique == 4 ? 2.0f : 0.0f;
    params.windX = 0.6f;
    params.windY = 0.8f;
    TArray<HGrModel> models(4);
    for (auto _ : state) {
        uint32_t reflect = 0;
        WaterUpdate(water, 1.0f / 60.0f, {0.0f, 400.0f, 0.0f}, kLight, kSun, params, &reflect);
        if (reflect)
            WaterRenderReflection(water, (uint32_t)boxes.size(), boxes.data());
        WaterSetCamera(water, {eye[0], eye[1], eye[2]});
        models.Clear();
        WaterAddModel(water, &models);
        benchmark::DoNotOptimize(models.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["technique"] = (double)water->m_technique;
    WaterDestroy(water);
    for (HGrModel box : boxes)
        HandleClose((HHandle)box);
    HandleClose((HHandle)material);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_WaterFrame)->Arg(0)->Arg(4);

} // namespace
