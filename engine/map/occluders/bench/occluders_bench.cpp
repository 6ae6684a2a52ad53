// Occluder queries over 10,000 occluders spread on a large map, through the
// ball tree and by a plain scan of every occluder: what the tree saves each
// frame.

#include "engine/map/occluders/occludersint.h"

#include "tools/mapgen/mapgen.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t OCCLUDER_COUNT = 10000;
// The map is 200,000 units a side and a query reaches 20,000, so the range covers about 3% of it:
// some 314 of the 10,000 occluders for a probe well away from the edges.
constexpr float MAP_HALF = 100000.0f;
constexpr uint32_t PROBES = 256;

// A fixed seed makes the same set on each call, so the tree and the scan work on equal occluders.
// The caller owns the result and must destroy it.
MapOccluders* LoadSpread() {
    std::mt19937 random(10000);
    std::uniform_real_distribution<float> across(-MAP_HALF, MAP_HALF);
    std::vector<MapGenOccluder> set;
    for (uint32_t index = 0; index < OCCLUDER_COUNT; ++index) {
        const float x = across(random);
        const float y = across(random);
        // An upright rectangle 200 wide and 300 high. Its centre is the mean of the corners, (x +
        // 100, y, -150), level with the probes.
        set.push_back({index, {{x, y, 0}, {x + 200, y, 0}, {x + 200, y, -300}, {x, y, -300}}});
    }
    const std::vector<uint8_t> block = MapGenOccludersBlock(set);
    return OccludersLoad((uint32_t)block.size(), block.data());
}

std::vector<Coord3f> Probes() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-MAP_HALF, MAP_HALF);
    std::vector<Coord3f> probes;
    for (uint32_t index = 0; index < PROBES; ++index)
        probes.push_back({across(random), across(random), -150.0f});
    return probes;
}

void BM_OccludersQueryTree(benchmark::State& state) {
    // Loading leaves the tree marked dirty, so the first query in the timed loop also builds it.
    MapOccluders* const occluders = LoadSpread();
    const std::vector<Coord3f> probes = Probes();
    TArray<Coord3f> points(21);
    uint32_t index = 0;
    uint64_t reported = 0;
    for (auto _ : state) {
        // The query appends, so without this the array would grow with each iteration.
        points.Clear();
        uint32_t count = 0;
        OccludersQuery(occluders, probes[index++ % PROBES], &points, &count);
        reported += count;
        benchmark::DoNotOptimize(points.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.counters["reported"] = benchmark::Counter((double)reported / (double)state.iterations());
    OccludersDestroy(occluders);
}
BENCHMARK(BM_OccludersQueryTree);

void BM_OccludersQueryScan(benchmark::State& state) {
    MapOccluders* const occluders = LoadSpread();
    const std::vector<Coord3f> probes = Probes();
    TArray<Coord3f> points(21);
    uint32_t index = 0;
    const float rangeSq = OCC_QUERY_RANGE * OCC_QUERY_RANGE;
    for (auto _ : state) {
        points.Clear();
        const Coord3f& point = probes[index++ % PROBES];
        // Walks the list and never the tree, with the same distance test and the same copying of
        // points as the query.
        for (const MapOccluder* occluder : occluders->list) {
            const float dx = point.x - occluder->centre.x;
            const float dy = point.y - occluder->centre.y;
            const float dz = point.z - occluder->centre.z;
            if (dx * dx + dy * dy + dz * dz <= rangeSq)
                points.AddRange(occluder->points.Data(), occluder->points.Count());
        }
        benchmark::DoNotOptimize(points.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    OccludersDestroy(occluders);
}
BENCHMARK(BM_OccludersQueryScan);

} // namespace
