// Flooding and tracing a terrain of the map writer: 1024 x 1024 vertices of
// seeded hills with a lattice of pits, flooded from its centre, the boundary traced,
// simplified and shuffled into walls. Triangles classed per second, and the
// walls produced.

#include "engine/map/path/pathbuild.h"

#include "tools/mapgen/mapgenterrain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t SIDE = 1024;

const std::vector<float>& Heights() {
    static const std::vector<float> heights = [] {
        MapGenTerrain terrain = MapGenTerrainFlat(SIDE, SIDE);
        MapGenTerrainHills(&terrain, 5, 900);
        // Pits on a lattice: holes in the walkable ground, each walled in.
        for (uint32_t y = 40; y < SIDE; y += 96) {
            for (uint32_t x = 40 + (y / 96 % 2) * 48; x < SIDE; x += 96)
                MapGenTerrainBasin(&terrain, x, y, 6 + (x + y) % 13, 500);
        }
        return std::vector<float>(terrain.heights.begin(), terrain.heights.end());
    }();
    return heights;
}

void BM_PathFloodTerrain(benchmark::State& state) {
    const std::vector<float>& heights = Heights();
    const float half = 48.0f * (float)SIDE;
    const PathFloodTerrain terrain = {SIDE, SIDE, heights.data(), -half, half};
    const Coord2f start = {37.5f, 53.25f};
    uint32_t walls = 0;
    for (auto _ : state) {
        TArray<PathBuildSegment> segments;
        PathFloodTerrainWalls(2, terrain, false, 1, &start, 0, nullptr, &segments);
        walls = segments.Count();
        benchmark::DoNotOptimize(segments.Data());
    }
    const double triangles = 2.0 * (SIDE + 2) * (SIDE + 2);
    state.counters["triangles/s"] =
        benchmark::Counter(triangles * (double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["walls"] = walls;
}
BENCHMARK(BM_PathFloodTerrain)->Unit(benchmark::kMillisecond);

} // namespace
