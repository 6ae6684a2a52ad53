// The container's load and bloat of a 16 x 16-chunk map of the writer's,
// beside a plain copy of the same bytes: what the container costs above
// touching every byte once.

#include "engine/map/mapdata.h"

#include "tests/support/testmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Stored locations of about 4 MiB fill the map's bytes.
const MapGenMap& LargeMap() {
    static const MapGenMap map = TestMapLarge(16, 4 << 20);
    return map;
}

// The stripped form, which is the input of the bloat benchmark.
const std::vector<uint8_t>& Stored() {
    static const std::vector<uint8_t> bytes = MapGenMapFile(LargeMap(), MAPGEN_STAGE_STRIP);
    return bytes;
}

// The bloated form of the same map. Copy and load both use it, so their byte rates compare
// directly.
const std::vector<uint8_t>& Loaded() {
    static const std::vector<uint8_t> bytes = MapGenMapFile(LargeMap(), MAPGEN_STAGE_BLOAT);
    return bytes;
}

void BM_MapCopy(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Loaded();
    // Allocated before the loop, so that the loop times the copy alone.
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        memcpy(copy.data(), bytes.data(), bytes.size());
        // Nothing reads the copy, so these two calls make the compiler treat its bytes as used;
        // without them it could drop the memcpy.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_MapCopy);

void BM_MapDataLoad(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Loaded();
    for (auto _ : state) {
        MapData* const map =
            MapDataLoad(MAP_TYPE_CLIENT, u"bench.map", (uint32_t)bytes.size(), bytes.data(), nullptr);
        if (!map) {
            state.SkipWithError("the map did not load");
            return;
        }
        // Destroying the map is part of the timed work, and only one map is alive at a time.
        MapDataDestroy(map);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_MapDataLoad);

void BM_MapDataBloat(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = Stored();
    for (auto _ : state) {
        // Constructed and destroyed in each iteration, so the cost of the output buffer counts
        // towards the result.
        TArray<uint8_t> out;
        if (!MapDataBloat(u"bench.map", (uint32_t)bytes.size(), bytes.data(), MAP_TYPE_CLIENT,
                          MAP_STAGE_BLOAT, nullptr, &out)) {
            state.SkipWithError("the map did not bloat");
            return;
        }
        benchmark::DoNotOptimize(out.Data());
    }
    // The rate counts the stripped input bytes, not the bytes written to the output, so it has a
    // different base from the copy and load rates.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_MapDataBloat);

} // namespace
