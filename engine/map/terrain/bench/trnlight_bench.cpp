// Texturing from nothing: the light-map steps of one chunk at each texture
// level (shading and encoding, with its mip chain), and the whole active
// rect of a 24 x 24-chunk terrain textured around a resting camera on the
// recording driver. Reported per chunk in milliseconds, with the work
// units the steps charged, so that a unit's time can be read off.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/handle.h"
#include "tests/support/grtestdriver.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr uint32_t kChunks = 24;
constexpr float kChunkUnits = 3072.0f;

float Height(uint32_t x, uint32_t y) {
    const uint32_t a = (x * 7 + y * 3) % 97;
    const uint32_t b = (x * 13 + y * 29) % 61;
    return -(float)(a * a % 400) - (float)(b * 5);
}

CTerrain* MakeTerrain() {
    const float side = kChunkUnits * kChunks;
    CTerrain* const terrain = TrnCreate({0.0f, 0.0f, side, side}, 0);
    const uint32_t cells = 32 * kChunks;
    for (uint32_t y = 0; y <= cells; ++y)
        for (uint32_t x = 0; x <= cells; ++x)
            *TrnTileMapCell(terrain->mapMgr.heights, x, y) = Height(x, y);
    const uint32_t all[4] = {0, 0, cells + 1, cells + 1};
    TrnRelightRect(terrain, all);
    // Some shadow: every third cell row of every chunk fully dark.
    for (uint32_t i = 0; i < kChunks * kChunks; ++i)
        for (uint32_t row = 0; row < 32; row += 3)
            for (uint32_t b = 0; b < 4; ++b)
                terrain->mapMgr.shadows.records[i].mask[row * 4 + b] = 0xFF;
    return terrain;
}

// One chunk's light map at a texture level: every shading step, then the
// encoding step.
void BM_TrnLightMapChunk(benchmark::State& state) {
    const int32_t level = (int32_t)state.range(0);
    CTerrain* const terrain = MakeTerrain();
    CChunk* const chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {3, 5});
    chunk->m_coord = {3, 5};
    chunk->m_texLevelBuilt = level;
    int64_t units = 0;
    for (auto _ : state) {
        ITerrain::TextureTask task = {};
        task.x = 3;
        task.y = 5;
        task.phase = 2;
        while (task.phase == 2) {
            int32_t budget = 1000;
            TrnTexLightStep(terrain, &task, &budget);
            units += 1000 - budget;
        }
        TrnTexLightFree(&terrain->texState);
    }
    state.counters["units"] = benchmark::Counter((double)units / (double)state.iterations());
    TrnDestroy(terrain);
}
BENCHMARK(BM_TrnLightMapChunk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The active rect textured from nothing: frames at rest until no task is
// left, every chunk built, lit and given its material.
void BM_TrnTextureActiveRect(benchmark::State& state) {
    grtest::InstallDriver().keepRecords = false;
    const HGrDevice device = grtest::CreateDevice();
    double chunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CTerrain* const terrain = MakeTerrain();
        const float side = kChunkUnits * kChunks;
        const float eye[3] = {12.5f * kChunkUnits, side - 12.5f * kChunkUnits, -500.0f};
        state.ResumeTiming();
        for (uint32_t frame = 0; frame < 100000; ++frame) {
            TrnUpdate(terrain, eye, eye, 1);
            if (!terrain->tasks.taskCount)
                break;
        }
        state.PauseTiming();
        const uint32_t* const rect = terrain->update.m_activeRect;
        chunks = (double)((rect[2] - rect[0]) * (rect[3] - rect[1]));
        TrnDestroy(terrain);
        state.ResumeTiming();
    }
    state.counters["chunks"] = chunks;
    state.counters["ms_per_chunk"] = benchmark::Counter(
        chunks * (double)state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    HandleClose((HHandle)device);
}
BENCHMARK(BM_TrnTextureActiveRect)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
