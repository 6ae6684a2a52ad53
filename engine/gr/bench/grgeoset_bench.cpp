// Geoset queries on a 10,000-triangle height field: 100 x 50 quads facing
// rays cast along +z from below.
#include <benchmark/benchmark.h>

#include "engine/gr/grfvf.h"
#include "engine/gr/grgeosetint.h"

#include <cmath>
#include <vector>

namespace {

// Counts quads, not vertices. The grid has 101 * 51 = 5,151 vertices, within reach of 16-bit
// indices.
constexpr uint32_t COLUMNS = 100;
constexpr uint32_t ROWS = 50;

// Builds the field at heights between 48 and 52. The caller owns the result and releases it.
CIGrGeoset* MakeField() {
    std::vector<float> vertices;
    for (uint32_t row = 0; row <= ROWS; ++row) {
        for (uint32_t column = 0; column <= COLUMNS; ++column) {
            const float x = (float)column;
            const float y = (float)row;
            vertices.insert(vertices.end(), {x, y, 50 + 2 * sinf(x * 0.3f) * cosf(y * 0.2f)});
        }
    }
    std::vector<uint16_t> indices;
    for (uint32_t row = 0; row < ROWS; ++row) {
        for (uint32_t column = 0; column < COLUMNS; ++column) {
            // A row holds one vertex more than it has quads: row 1, column 2 gives v0 = 103, and
            // v1 = 204 is the vertex above it in y.
            const uint16_t v0 = (uint16_t)(row * (COLUMNS + 1) + column);
            const uint16_t v1 = (uint16_t)(v0 + COLUMNS + 1);
            // Clockwise seen from below, so both face the rays.
            indices.insert(indices.end(),
                           {v0, v1, (uint16_t)(v1 + 1), v0, (uint16_t)(v1 + 1), (uint16_t)(v0 + 1)});
        }
    }
    return IGrGeosetCreate((uint32_t)vertices.size() / 3, GR_FVF_POSITION, vertices.data(),
                           (uint32_t)indices.size(), indices.data(), 0);
}

// Queries from a spread of origins under the field; shape is the cone's
// slope (0: the ray).
void RunQueries(benchmark::State& state, float slope) {
    CIGrGeoset* const field = MakeField();
    const GrMatrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    const float dir[3] = {0, 0, 1};
    uint32_t query = 0;
    uint32_t hits = 0;
    for (auto _ : state) {
        // 37 shares no factor with 100, nor 11 with 50, so the origins visit every column and
        // every row before repeating. Query 3 starts at (11.5, 33.5), the middle of a quad.
        const float origin[3] = {0.5f + (float)(query * 37 % COLUMNS), 0.5f + (float)(query * 11 % ROWS), 0};
        // Reset for every query, since the call is given its address; 1,000 lies far beyond the
        // field.
        float dist = 1000;
        hits += IGrGeosetIntersectRay(field, &identity, origin, dir, slope, &dist);
        benchmark::DoNotOptimize(dist);
        ++query;
    }
    // Guards the division when no query ran.
    state.counters["hit rate"] = query ? (double)hits / query : 0;
    // Each query counts as all 10,000 triangles, so the rate reads as triangles a second, not
    // queries.
    state.SetItemsProcessed(state.iterations() * (int64_t)COLUMNS * ROWS * 2);
    IGrIdObjectRelease(field);
}

} // namespace

static void BM_GeosetRayQuery10kTriangles(benchmark::State& state) {
    RunQueries(state, 0);
}
BENCHMARK(BM_GeosetRayQuery10kTriangles);

static void BM_GeosetConeQuery10kTriangles(benchmark::State& state) {
    RunQueries(state, 0.01f);
}
BENCHMARK(BM_GeosetConeQuery10kTriangles);
