// The per-frame blend with 1,000 local environments on a map: EnvUpdate at
// a look-at point that walks across the map, beside weighing every record
// at the same points, the bound a blend without the partition would pay.

#include "engine/map/environment/env.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenbytes.h"
#include "tools/mapgen/mapgenenv.h"

#include <benchmark/benchmark.h>

namespace {

const float kRect[4] = {0.0f, 0.0f, 49152.0f, 49152.0f};
constexpr uint32_t LOCALS = 1000;
constexpr uint32_t POINTS = 256;

// Circles on a jittered grid over the map, each overriding the fog and the
// light from rows of its own, so that most frames blend a few of them.
MapGenEnvironment ThousandLocals() {
    MapGenEnvironment e = MapGenEnvironmentDefault();
    MapGenBytes fog = e.tables[MAPGEN_ENV_FOG][0];
    fog[0] = 0x40;
    e.tables[MAPGEN_ENV_FOG].push_back(fog);
    MapGenBytes light = e.tables[MAPGEN_ENV_LIGHT][0];
    light[4] = 0x40;
    e.tables[MAPGEN_ENV_LIGHT].push_back(light);
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < LOCALS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        MapGenEnvLocal local = {};
        local.rows[MAPGEN_ENV_FOG] = 1;
        local.rows[MAPGEN_ENV_LIGHT] = 1;
        local.x = (int32_t)(i % 32) * 1536 + (int32_t)(seed >> 22);
        local.y = (int32_t)(i / 32) * 1536 + (int32_t)((seed >> 12) & 1023);
        local.innerRadius = 400;
        local.outerRadius = 1200;
        e.locals.push_back(local);
    }
    return e;
}

Coord3f Point(uint32_t frame) {
    const uint32_t k = frame % POINTS;
    return {(float)(k * 191 % 256) * 192.0f, (float)(k * 97 % 256) * 192.0f, 0.0f};
}

struct Fixture {
    HGrDevice device;
    MapEnvironment* environment;

    Fixture() {
        grtest::InstallDriver();
        device = grtest::CreateDevice();
        grtest::GetDriver().keepRecords = false;
        const MapGenBytes block = MapGenEnvironmentBlock(ThousandLocals());
        environment = EnvLoad(kRect, (uint32_t)block.size(), block.data(), nullptr, nullptr, nullptr);
    }
    ~Fixture() {
        EnvDestroy(environment);
        HandleClose((HHandle)device);
    }
};

void BM_EnvUpdateThousandLocals(benchmark::State& state) {
    Fixture fixture;
    if (!fixture.environment) {
        state.SkipWithError("the block was refused");
        return;
    }
    const Coord3f view = {0.6f, -0.2f, -0.77f};
    uint32_t frame = 0;
    for (auto _ : state)
        EnvUpdate(fixture.environment, nullptr, 1.0f / 60.0f, Point(frame++), view);
    state.SetItemsProcessed((int64_t)state.iterations());
}

// Every record weighed at the frame's point: what each update would cost
// if it looked at every local environment.
void BM_WeighEveryRecord(benchmark::State& state) {
    Fixture fixture;
    if (!fixture.environment) {
        state.SkipWithError("the block was refused");
        return;
    }
    const uint32_t count = EnvGetRecordCount(fixture.environment);
    uint32_t frame = 0;
    for (auto _ : state) {
        const Coord3f p = Point(frame++);
        float sum = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            float weight;
            if (EnvRecordWeight(EnvGetRecord(fixture.environment, i), p.x, p.y, &weight))
                sum += weight;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations());
}

} // namespace

BENCHMARK(BM_EnvUpdateThousandLocals);
BENCHMARK(BM_WeighEveryRecord);
