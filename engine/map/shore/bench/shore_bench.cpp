// The shore's grid following a camera across a map of 200 round shore
// lines: each step moves the eye by one cell, so a row or a column of cells
// is built and another released, counted as cells built; and a frame of
// the wave on a full window of cells. The recording driver takes the
// records without keeping them.

#include "engine/map/shore/shore.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"
#include "tools/mapgen/mapgenprops.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32_t CELLS = 40;
constexpr uint32_t CHAINS = 200;
constexpr uint32_t CHAIN_POINTS = 24;
const float kRect[4] = {0.0f, 0.0f, CELLS* SHORE_CELL_UNITS, CELLS* SHORE_CELL_UNITS};
const char16_t kNames[] = u"shoreA.dds\0shoreB.dds\0";

// Lakes of 300 to 1500 units across the map, the same every run.
MapShore* MakeShore() {
    std::vector<MapGenShoreChain> chains;
    uint32_t seed = 20261217;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1u << 24);
    };
    for (uint32_t c = 0; c < CHAINS; ++c) {
        MapGenShoreChain chain;
        chain.loop = true;
        chain.frequency = 0.1f + 0.3f * next();
        chain.texture = c % 2;
        const float cx = kRect[2] * next();
        const float cy = kRect[3] * next();
        const float radius = 150.0f + 600.0f * next();
        for (uint32_t i = 0; i < CHAIN_POINTS; ++i) {
            const float angle = 6.2831853f * (float)i / CHAIN_POINTS;
            chain.points.push_back(cx + radius * std::cos(angle));
            chain.points.push_back(cy + radius * std::sin(angle));
        }
        chains.push_back(chain);
    }
    const MapGenBytes block = MapGenShoreBlock(chains);
    return ShoreImport(kRect, (uint32_t)block.size(), block.data(), kNames);
}

int64_t Area(const ShoreWindow& w) {
    return (int64_t)(w.x1 - w.x0) * (w.y1 - w.y0);
}

int64_t Shared(const ShoreWindow& a, const ShoreWindow& b) {
    const int32_t x = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const int32_t y = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return x > 0 && y > 0 ? (int64_t)x * y : 0;
}

// A serpentine walk over the map's cells, one cell a step.
Coord3f WalkStep(uint64_t step) {
    const int32_t row = (int32_t)(step / CELLS % CELLS);
    const int32_t along = (int32_t)(step % CELLS);
    const int32_t column = row % 2 ? CELLS - 1 - along : along;
    return {(column + 0.5f) * SHORE_CELL_UNITS, (row + 0.5f) * SHORE_CELL_UNITS, -200.0f};
}

void BM_ShoreRecentre(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    MapShore* const shore = MakeShore();
    if (!shore) {
        state.SkipWithError("no shore");
        return;
    }
    uint64_t step = 0;
    int64_t built = 0;
    for (auto _ : state) {
        const ShoreWindow before = shore->window;
        ShoreUpdate(shore, 1.0f / 60.0f, 0.0f, WalkStep(step++));
        built += Area(shore->window) - Shared(before, shore->window);
    }
    // Cells built per second; per millisecond is a thousandth of it.
    state.SetItemsProcessed(built);
    ShoreDestroy(shore);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_ShoreRecentre);

void BM_ShoreWaveFrame(benchmark::State& state) {
    const HGrDevice device = grtest::CreateDevice();
    grtest::GetDriver().keepRecords = false;
    MapShore* const shore = MakeShore();
    if (!shore) {
        state.SkipWithError("no shore");
        return;
    }
    const Coord3f eye = {CELLS / 2 * SHORE_CELL_UNITS, CELLS / 2 * SHORE_CELL_UNITS, -200.0f};
    ShoreUpdate(shore, 0.0f, 0.0f, eye);
    uint32_t strips = 0;
    for (const ShoreSlot& slot : shore->slots)
        strips += slot.stripCount;
    for (auto _ : state)
        ShoreUpdate(shore, 1.0f / 60.0f, -2.0f, eye);
    state.counters["strips"] = strips;
    state.SetItemsProcessed((int64_t)state.iterations());
    ShoreDestroy(shore);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_ShoreWaveFrame);

} // namespace
