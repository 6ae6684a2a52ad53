// Altitude queries per second at radius 1 and 200, beside a brute-force scan
// of the same cells that reads each corner height once and keeps the
// smallest, which bounds what the triangle tests can cost.

#include "engine/map/terrain/trnobj.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A fixture builds a small hilly terrain and a list of circles from a fixed seed, so every
// benchmark here meets the same positions. Each pass runs through the whole list with one radius
// for all circles, and the rate counts circles. Setup and teardown lie outside the timed loops.
constexpr uint32_t kCells = 256;
constexpr uint32_t kQueries = 1024;

// Hills of a few integer waves, the same on every machine.
float Height(uint32_t x, uint32_t y) {
    const uint32_t a = (x * 7 + y * 3) % 97;
    const uint32_t b = (x * 13 + y * 29) % 61;
    // The first term is at most 399 and the second at most 300, so heights lie between 0 and -699.
    // Corner (1, 0) gives a = 7 and b = 13, hence -49 - 65 = -114.
    return -(float)(a * a % 400) - (float)(b * 5);
}

struct Fixture {
    CTerrain* terrain;
    std::vector<MathCircle> circles;

    explicit Fixture(float radius) {
        terrain = TrnCreate({0.0f, 0.0f, 96.0f * kCells, 96.0f * kCells}, 0);
        // The bounds are inclusive because 256 cells have 257 corners a side.
        for (uint32_t y = 0; y <= kCells; ++y)
            for (uint32_t x = 0; x <= kCells; ++x)
                *TrnTileMapCell(terrain->mapMgr.heights, x, y) = Height(x, y);
        uint32_t state = 12345;
        for (uint32_t i = 0; i < kQueries; ++i) {
            // The multiplication wraps at 32 bits by design. Bits 8 to 23 are used, since the
            // lowest bits of such a generator repeat after few steps. Divided by 65536 they give a
            // share below 1, so the centre stays inside the terrain: at most 24575.625 of 24576.
            state = state * 1103515245u + 12345u;
            const float x = (float)(state >> 8 & 0xFFFF) / 65536.0f * 96.0f * kCells;
            state = state * 1103515245u + 12345u;
            const float y = (float)(state >> 8 & 0xFFFF) / 65536.0f * 96.0f * kCells;
            circles.push_back({x, y, radius});
        }
    }
    ~Fixture() { TrnDestroy(terrain); }
};

void BM_TrnQueryAltitude(benchmark::State& state) {
    Fixture fixture((float)state.range(0));
    for (auto _ : state) {
        for (const MathCircle& circle : fixture.circles) {
            float altitude;
            float normal[3];
            // The result and the altitude are both kept alive, so that the compiler cannot drop
            // the query.
            benchmark::DoNotOptimize(TrnQueryAltitude(fixture.terrain, circle, &altitude, normal));
            benchmark::DoNotOptimize(altitude);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TrnQueryAltitude)->Arg(1)->Arg(200);

void BM_TrnQueryDisplayedAltitude(benchmark::State& state) {
    Fixture fixture((float)state.range(0));
    for (auto _ : state) {
        for (const MathCircle& circle : fixture.circles) {
            float altitude;
            benchmark::DoNotOptimize(TrnQueryDisplayedAltitude(fixture.terrain, circle, &altitude));
            benchmark::DoNotOptimize(altitude);
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TrnQueryDisplayedAltitude)->Arg(1)->Arg(200);

// The bound: the cells of the circle's bounding square, each corner read.
void BM_TrnBruteCellScan(benchmark::State& state) {
    Fixture fixture((float)state.range(0));
    const CTileDwordMap& heights = fixture.terrain->mapMgr.heights;
    for (auto _ : state) {
        for (const MathCircle& circle : fixture.circles) {
            const float radius = circle.radius > 1.0f ? circle.radius : 1.0f;
            const float left = circle.x - radius > 0.0f ? circle.x - radius : 0.0f;
            const float right = circle.x + radius < 96.0f * kCells ? circle.x + radius : 96.0f * kCells;
            const float top = circle.y + radius < 96.0f * kCells ? circle.y + radius : 96.0f * kCells;
            const float bottom = circle.y - radius > 0.0f ? circle.y - radius : 0.0f;
            const uint32_t x0 = (uint32_t)(left / 96.0f);
            // Adding 0.999 before the cast rounds up to an exclusive bound. With x = 1000 and
            // radius 200, left 800 gives x0 = 8 and right 1200 gives 12.5 + 0.999, so x1 = 13:
            // cells 8 to 12.
            const uint32_t x1 = (uint32_t)(right / 96.0f + 0.999f);
            // Rows count down from the largest y, so the top edge gives the first row. With y =
            // 24000 and radius 200, top 24200 gives row 3 and bottom 23800 gives the exclusive
            // bound 9.
            const uint32_t y0 = (uint32_t)((96.0f * kCells - top) / 96.0f);
            const uint32_t y1 = (uint32_t)((96.0f * kCells - bottom) / 96.0f + 0.999f);
            float lowest = 1e30f;
            for (uint32_t y = y0; y < y1 && y < kCells; ++y)
                for (uint32_t x = x0; x < x1 && x < kCells; ++x)
                    for (uint32_t k = 0; k < 4; ++k) {
                        // Bit 0 of k steps in x and bit 1 in y, which visits the cell's four
                        // corners. Neighbouring cells read their shared corners again.
                        const float z = *TrnTileMapCell(heights, x + (k & 1), y + (k >> 1));
                        lowest = z < lowest ? z : lowest;
                    }
            benchmark::DoNotOptimize(lowest);
        }
    }
    // Items are queries and not cells, so at radius 200 one item covers many more height reads
    // than at radius 1.
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_TrnBruteCellScan)->Arg(1)->Arg(200);

} // namespace
