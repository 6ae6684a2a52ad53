// The expansion of a stored cloth: a hanging sheet of rows x rows quads,
// its top row locked, as the model writer stores it. The expansion runs once
// per model file, at rebloat time; the figure is cloths per second and the
// stored bytes they come from.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='MdlCloth'
#include <benchmark/benchmark.h>

#include "engine/model/mdlcloth.h"

#include "base/os/core/err.h"
#include "tests/support/testmesh.h"
#include "tools/modelgen/storedrecord.h"

#include <vector>

namespace {

ModelGenBytes StoredSheet(uint32_t rows, bool bend) {
    const TestMesh mesh = TestMeshGrid(rows, rows, 2.0f);
    ModelGenCloth cloth;
    cloth.rigidness = 8;
    cloth.bend = bend;
    cloth.lockCount = (uint16_t)(rows + 1);
    cloth.vertexValues.assign(rows + 1, 0);
    cloth.uvSets.resize(1);
    for (uint32_t vertex = 0; vertex < mesh.VertexCount(); ++vertex) {
        const float* p = mesh.Position(vertex);
        cloth.positions.push_back({p[0], 0.0f, -p[1]});
        cloth.uvSets[0].push_back({p[3], p[4]});
    }
    cloth.indices = mesh.m_indices;
    ModelGenBytes stored;
    ModelGenStoredPutCloth(&stored, cloth);
    return stored;
}

void MdlClothExpandSheet(benchmark::State& state) {
    const ModelGenBytes stored = StoredSheet((uint32_t)state.range(0), state.range(1) != 0);
    for (auto _ : state) {
        MdlClothBlockHead head = {(uint32_t)stored.size(), 1};
        TArray<uint8_t> bloated;
        const bool expanded = MdlBloatCloth(&head, stored.data(), &bloated);
        ASSERT(expanded);
        benchmark::DoNotOptimize(bloated.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations());
    state.SetBytesProcessed((int64_t)(state.iterations() * stored.size()));
}
BENCHMARK(MdlClothExpandSheet)->Args({8, 0})->Args({8, 1})->Args({32, 0})->Args({32, 1});

} // namespace
