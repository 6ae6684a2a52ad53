// A firework show kept at its limit of 19 live rockets, updated at 60
// frames a second: its particles moved, retired and written into the four
// vertex sets, counted per millisecond.

#include "engine/map/environment/envfireworks.h"

#include "base/rtl/core/handle.h"
#include "base/rtl/random.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

namespace {

const char16_t* const kTextures[ENV_FW_KINDS] = {u"ring.dds", u"sphere.dds", u"smoke.dds", u"spare.dds"};
constexpr float FRAME_SECONDS = 1.0f / 60.0f;
// Long enough for the particles to reach their steady count: sparks and
// smoke live two seconds.
constexpr uint32_t WARM_UP_FRAMES = 240;

// Rings and spheres in turn take every place a burst frees.
void TopUp(EnvFireworks* show, uint32_t* next) {
    while (EnvFireworksGetLiveEmitters() < ENV_FW_EMITTER_LIMIT)
        EnvFireworksSpawn(show, (*next)++ % 2 ? ENV_FW_EMITTER_RING : ENV_FW_EMITTER_SPHERE);
}

uint32_t ParticleCount(const EnvFireworks& show) {
    uint32_t count = 0;
    for (const TArray<EnvParticle>& particles : show.particles)
        count += particles.Count();
    return count;
}

void BM_FireworksFullShow(benchmark::State& state) {
    grtest::InstallDriver();
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    RandomSeed(0x5EED, 0xF1BE);
    EnvFireworks* const show = EnvFireworksCreate(kTextures, nullptr, 0);
    // The show's own timers would add flashes: the bench spawns alone.
    for (float& timer : show->spawnTimers)
        timer = 1.0e9f;
    const Coord3f view = {0.6f, -0.2f, -0.77f};
    uint32_t next = 0;
    for (uint32_t frame = 0; frame < WARM_UP_FRAMES; ++frame) {
        TopUp(show, &next);
        EnvFireworksUpdate(show, FRAME_SECONDS, {0, 0, 0}, view);
    }
    double particles = 0.0;
    for (auto _ : state) {
        TopUp(show, &next);
        EnvFireworksUpdate(show, FRAME_SECONDS, {0, 0, 0}, view);
        particles += ParticleCount(*show);
    }
    state.counters["particles"] = (double)ParticleCount(*show);
    // Items per second: a thousandth of it is the particles per millisecond.
    state.SetItemsProcessed((int64_t)particles);
    EnvFireworksDestroy(show);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_FireworksFullShow);

} // namespace
