// The cost of a render call over the recording driver, every iteration one
// frame's render call and flush: 1,000 and 10,000 small models (a quad
// each) gathered, culled, sorted and written as draw batches; and the same
// counts of draw items placed directly, which leaves the batching alone.
// Reports the batches and items per second and the heap allocations per
// frame, which a steady scene should bring to none.
#include <benchmark/benchmark.h>

#include "engine/gr/grbatchint.h"
#include "engine/gr/grint.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grlightint.h"
#include "engine/gr/tests/grtestmodel.h"

#include "tests/support/grtestdriver.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

// Every heap allocation of the process passes here (the runtime heap's
// entries, which operator new uses too), so a frame's allocations can be
// counted without touching the code measured.
extern "C" void* __libc_malloc(size_t bytes);
extern "C" void* __libc_calloc(size_t count, size_t bytes);
extern "C" void* __libc_realloc(void* block, size_t bytes);

namespace {
std::atomic<uint64_t> s_allocations;
} // namespace

extern "C" void* malloc(size_t bytes) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(bytes);
}
extern "C" void* calloc(size_t count, size_t bytes) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, bytes);
}
extern "C" void* realloc(void* block, size_t bytes) {
    s_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, bytes);
}

namespace {

constexpr uint32_t LIT = 0x80000; // material flag: lit

// A scene as a game frame has it: most items state-sorted over a few dozen
// materials, a fifth drawn back to front, some unsorted by depth; half of
// them lit by a zone of eight lights.
struct Scene {
    std::deque<GrSubmodel> items;
    std::vector<GrSubmodel*> pointers;
    HGrLightZone zone = nullptr;
    std::vector<HGrLight> lights;

    explicit Scene(uint32_t count) {
        zone = GrLightZoneCreate(GR_LIGHT_ZONE_EXCLUSIVE);
        const uint8_t rgb[3] = {200, 180, 160};
        for (int i = 0; i < 8; ++i)
            lights.push_back(GrLightCreate(zone, GR_LIGHT_DIRECTIONAL, rgb, 1.0f));
        std::mt19937 random(17);
        for (uint32_t i = 0; i < count; ++i) {
            GrSubmodel& item = items.emplace_back();
            const uint32_t kind = random() % 10;
            item.modelId = (int32_t)i + 1;
            item.index = 0;
            item.dynasetId = -1;
            item.geosetId = (int32_t)(random() % 200) + 1;
            item.sortOrder = kind < 7 ? 1 + (int32_t)(random() % 3) : kind < 9 ? 4 : 12;
            item.depth = (float)(random() % 10000) / 10000.0f;
            item.materialId = (int32_t)(random() % 40) + 1;
            item.textureSetId = item.materialId;
            item.frustumId = 1;
            item.color = 0xFFFFFFFFu;
            item.materialFlags = (random() & 1) ? LIT : 0;
            item.lightZone = IGrLightZoneGet(zone);
            item.bound = GrBound{{0, 0, 0}, 1, {1, 1, 1}};
            pointers.push_back(&item);
        }
    }
    ~Scene() {
        for (HGrLight light : lights)
            HandleClose((HHandle)light);
        HandleClose((HHandle)zone);
    }
};

void RenderItems(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    const HGrDevice device = grtest::CreateDevice();
    grtest::Driver& driver = grtest::GetDriver();
    driver.keepRecords = false;
    const uint32_t deviceId = IGrDeviceGetDefaultId();
    Scene scene(count);
    // The first frame grows the sort groups, the depth tables and the
    // queue; every frame draws the same batches.
    uint32_t batches = 0;
    driver.onRecord = [&batches](const grtest::Record& record) {
        batches += record.type == DDI_CMD_DRAW_BATCH;
    };
    const uint64_t growth = s_allocations.load();
    IGrBatchRenderItems(deviceId, count, count, scene.pointers.data(), 0);
    GrDeviceFlush(device);
    state.counters["allocs/first"] = (double)(s_allocations.load() - growth);
    driver.onRecord = nullptr;

    const uint64_t allocations = s_allocations.load();
    for (auto _ : state) {
        IGrBatchRenderItems(deviceId, count, count, scene.pointers.data(), 0);
        GrDeviceFlush(device);
    }
    const double frames = (double)state.iterations();
    state.counters["allocs/frame"] = (double)(s_allocations.load() - allocations) / frames;
    state.counters["batches/frame"] = batches;
    state.counters["batches/s"] = benchmark::Counter(frames * batches, benchmark::Counter::kIsRate);
    state.SetItemsProcessed((int64_t)state.iterations() * count);
    HandleClose((HHandle)device);
}

// Models spread in front of the eye, three in four in view, over the
// sort orders of a game frame and a few dozen materials.
void RenderModels(benchmark::State& state) {
    const uint32_t count = (uint32_t)state.range(0);
    const HGrDevice device = grtest::CreateDevice();
    grtest::Driver& driver = grtest::GetDriver();
    driver.keepRecords = false;
    std::vector<HGrModel> models;
    uint32_t batches = 0;
    {
        grtest::CTestModelScene scene;
        models = scene.Spread(count);

        driver.onRecord = [&batches](const grtest::Record& record) {
            batches += record.type == DDI_CMD_DRAW_BATCH;
        };
        const uint64_t growth = s_allocations.load();
        GrDeviceRenderModels(device, count, models.data(), 0);
        GrDeviceFlush(device);
        state.counters["allocs/first"] = (double)(s_allocations.load() - growth);
        driver.onRecord = nullptr;

        const uint64_t allocations = s_allocations.load();
        for (auto _ : state) {
            GrDeviceRenderModels(device, count, models.data(), 0);
            GrDeviceFlush(device);
        }
        const double frames = (double)state.iterations();
        state.counters["allocs/frame"] = (double)(s_allocations.load() - allocations) / frames;
        state.counters["batches/frame"] = batches;
        state.counters["batches/s"] = benchmark::Counter(frames * batches, benchmark::Counter::kIsRate);
        state.SetItemsProcessed((int64_t)state.iterations() * count);
    }
    HandleClose((HHandle)device);
}

BENCHMARK(RenderModels)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderItems)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
