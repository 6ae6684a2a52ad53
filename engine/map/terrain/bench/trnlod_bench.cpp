// One chunk's level of detail per frame, in microseconds: texture level,
// box selection, triangulation and the index buffer, for a flat chunk, a
// rough one (every box past the error limit) and a detailed one. The eye
// swings between the chunk's middle and a point far off, so that a rough
// chunk changes its selection every frame.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

enum : int64_t { FLAT = 0, ROUGH = 1, DETAILED = 2 };

struct Fixture {
    CTerrain* terrain;
    CChunk* chunk;
    TArray<TrnDims> triangulate = TArray<TrnDims>(4);
    TArray<TrnEdgeRecord> edges = TArray<TrnEdgeRecord>(4);

    explicit Fixture(int64_t kind) {
        terrain = TrnCreate({0.0f, -3072.0f, 3072.0f, 0.0f}, 0);
        terrain->texState.texQuality = kind == DETAILED ? 2 : 1;
        chunk = ChunkMgrGetOrCreate(&terrain->chunkMgr, {0, 0});
        ChunkSetCoord(chunk, {0, 0}, terrain->rect);
        memset(chunk->m_errorField, kind == ROUGH ? 255 : 0, TRN_SPLIT_BOXES);
        chunk->m_flags |= CHUNK_FLAG_BUILT;
    }
    ~Fixture() {
        FreeIndices();
        TrnDestroy(terrain);
    }

    void FreeIndices() {
        if (chunk->m_indexBuffer.indices)
            MemFree(chunk->m_indexBuffer.indices);
        chunk->m_indexBuffer = {0, 0, nullptr};
    }

    void Frame(const float eye[3]) {
        uint32_t out;
        TrnChunkEvalTexLevel(chunk, terrain, eye, &out);
        FreeIndices();
        TrnChunkPredecimate(chunk, eye, &triangulate);
        bool model = false;
        for (uint32_t i = 0; i < triangulate.Count(); ++i) {
            TrnChunkTriangulate(chunk, terrain->chunkMgr.m_gridDims, &triangulate, &edges);
            model = true;
        }
        if (model) {
            chunk->m_flags |= CHUNK_FLAG_AWAITING_MODELING;
            TrnChunkBuildIndices(chunk);
        }
        triangulate.Clear();
        edges.Clear();
    }
};

void BM_TrnChunkLod(benchmark::State& state) {
    Fixture fixture(state.range(0));
    const float near[3] = {1536.0f, -1536.0f, -10.0f};
    const float far[3] = {40000.0f, -1536.0f, -1000.0f};
    uint32_t frame = 0;
    for (auto _ : state) {
        fixture.Frame(frame++ & 1 ? far : near);
        benchmark::DoNotOptimize(fixture.chunk->m_indexBuffer.count);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrnChunkLod)->Arg(FLAT)->Arg(ROUGH)->Arg(DETAILED)->Unit(benchmark::kMicrosecond);

} // namespace
