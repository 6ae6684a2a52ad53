// Walking the largest height map chunk by chunk with the tile cursor, beside
// the same walk over a plain row-major array, which bounds what the blocks
// can win or lose.

#include "engine/map/terrain/trnobj.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Both benchmarks sum the same 128 x 128 chunks of 33 x 33 heights in the same order, so their
// difference is the price of the storage layout and the cursor. Filling the heights stays outside
// the timed loops.
constexpr uint32_t kDims = 4096;

void BM_TrnCursorChunkWalk(benchmark::State& state) {
    CTileDwordMap map;
    // The map is sized in cells, but heights sit on corners: 4096 cells need 4097 heights a side,
    // hence the kDims + 1 bounds below.
    MapDwordMapInit(&map, {kDims, kDims});
    const uint32_t all[4] = {0, 0, kDims + 1, kDims + 1};
    CTileDwordCursor cursor;
    MapTileCursorInitDword(&cursor, &map, all);
    for (size_t i = 0; i < (size_t)(kDims + 1) * (kDims + 1); ++i, cursor.Next())
        *cursor.cell = (float)(i % 977);
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t cy = 0; cy < kDims / 32; ++cy) {
            for (uint32_t cx = 0; cx < kDims / 32; ++cx) {
                // The upper bounds are exclusive and take in the edge shared with the next chunk:
                // cx = 1 covers columns 32 to 64, and cx = 2 starts at 64 again.
                const uint32_t rect[4] = {cx * 32, cy * 32, cx * 32 + 33, cy * 32 + 33};
                MapTileCursorInitDword(&cursor, &map, rect);
                for (uint32_t i = 0; i < 33 * 33; ++i, cursor.Next())
                    sum += *cursor.cell;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // Shared edges count once per visit: 16384 chunks * 1089 heights = 17842176 reads a pass. The
    // cast comes early so that the product is formed in 64 bits.
    state.SetItemsProcessed(state.iterations() * (int64_t)(kDims / 32) * (kDims / 32) * 33 * 33);
    TrnDwordMapFree(&map);
}
BENCHMARK(BM_TrnCursorChunkWalk)->Unit(benchmark::kMillisecond);

void BM_TrnPlainArrayChunkWalk(benchmark::State& state) {
    const size_t width = kDims + 1;
    std::vector<float> heights(width * width);
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = (float)(i % 977);
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t cy = 0; cy < kDims / 32; ++cy)
            for (uint32_t cx = 0; cx < kDims / 32; ++cx)
                for (uint32_t y = cy * 32; y < cy * 32 + 33; ++y)
                    for (uint32_t x = cx * 32; x < cx * 32 + 33; ++x)
                        sum += heights[y * width + x];
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)(kDims / 32) * (kDims / 32) * 33 * 33);
}
BENCHMARK(BM_TrnPlainArrayChunkWalk)->Unit(benchmark::kMillisecond);

} // namespace
