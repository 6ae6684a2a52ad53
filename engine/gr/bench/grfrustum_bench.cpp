// The cost of culling a scene: 10,000 bounds scattered around a perspective
// camera (about a fifth of them in view) tested against its frustum, without
// occluders and behind four occluder quads. The frustum is built the way a
// frame builds it, on a device over the recording driver.
#include <benchmark/benchmark.h>

#include "engine/gr/grfrustum.h"
#include "engine/gr/grint.h"
#include "engine/gr/grmath.h"
#include "engine/gr/grtransform.h"

#include "tests/support/grtestdriver.h"

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr uint32_t BOUND_COUNT = 10000;

std::vector<GrBound> MakeScene() {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> across(-300.0f, 300.0f), ahead(-100.0f, 500.0f), size(0.5f, 8.0f);
    std::vector<GrBound> bounds(BOUND_COUNT);
    for (GrBound& bound : bounds) {
        const float min[3] = {across(random), across(random), ahead(random)};
        const float max[3] = {min[0] + size(random), min[1] + size(random), min[2] + size(random)};
        GrBoundFromBox(&bound, min, max);
    }
    return bounds;
}

void Cull(benchmark::State& state, uint32_t quadCount) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformLoadIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformLoadIdentity(GR_TRANSFORM_VIEW);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.2f, 400.0f, 1.6f, GR_PERSPECTIVE_DIAGONAL);

    // Walls across the view at several depths.
    const float quads[4][4][3] = {
        {{-60, -20, 50}, {-60, 20, 50}, {-10, 20, 50}, {-10, -20, 50}},
        {{10, -30, 80}, {10, 30, 80}, {70, 30, 80}, {70, -30, 80}},
        {{-40, -10, 150}, {-40, 40, 150}, {40, 40, 150}, {40, -10, 150}},
        {{-150, -60, 300}, {-150, 0, 300}, {0, 0, 300}, {0, -60, 300}},
    };
    GrFrustumAddItem(quadCount, quads);
    uint32_t id, occluderCount;
    const float(*planes)[4];
    float depth;
    const float(*occluders)[4];
    IGrFrustumGetCullData(GrTransformGetFrustum(), &id, &planes, &depth, &occluderCount, &occluders);

    const std::vector<GrBound> bounds = MakeScene();
    uint32_t visible = 0;
    for (auto _ : state) {
        visible = 0;
        for (const GrBound& bound : bounds) {
            float key;
            visible += GrBoundTestFrustum(bound, planes, depth, occluderCount, occluders, &key);
            benchmark::DoNotOptimize(key);
        }
    }
    state.counters["visible"] = visible;
    state.SetItemsProcessed((int64_t)state.iterations() * BOUND_COUNT);

    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    HandleClose((HHandle)device);
}

void BM_CullBounds(benchmark::State& state) {
    Cull(state, 0);
}
void BM_CullBoundsBehindOccluders(benchmark::State& state) {
    Cull(state, 4);
}

BENCHMARK(BM_CullBounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CullBoundsBehindOccluders)->Unit(benchmark::kMicrosecond);

} // namespace
