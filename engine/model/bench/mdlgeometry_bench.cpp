// The geometry chunks of the demo models parsed, beside a plain copy of the
// same bytes: the parse reads every byte once for its checks and copies each
// section once into the geometry's blocks, so a copy is the floor it stands
// on.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='MdlGeometry'
#include <benchmark/benchmark.h>

#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"

#include "base/os/core/err.h"
#include "tests/support/testmodel.h"

#include <cstring>
#include <vector>

namespace {

struct Chunk {
    const TestModel* demo;
    size_t bytes;
};

std::vector<Chunk> DemoChunks(size_t* total) {
    std::vector<Chunk> chunks;
    *total = 0;
    for (const TestModel& demo : TestModelDemos()) {
        if (demo.geometry.empty())
            continue;
        chunks.push_back({&demo, demo.geometry.size()});
        *total += demo.geometry.size();
    }
    return chunks;
}

void MdlGeometryParseDemos(benchmark::State& state) {
    size_t total = 0;
    const std::vector<Chunk> chunks = DemoChunks(&total);
    for (auto _ : state) {
        for (const Chunk& chunk : chunks) {
            const TestModel& demo = *chunk.demo;
            CModelGeometry geom = {};
            geom.m_baseTexNameCount = (uint32_t)demo.model.textures.size();
            geom.m_mtlNameCount = (uint32_t)demo.model.geometryNames.size();
            const uint32_t code =
                geom.Parse(demo.geometry.data(), demo.geometry.data() + demo.geometry.size());
            ASSERT(code == MDL_GEOMETRY_OK);
            benchmark::DoNotOptimize(geom.m_geoHdrs);
            geom.m_baseTexNameCount = 0;
            geom.m_mtlNameCount = 0;
            geom.Clear();
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(MdlGeometryParseDemos);

void MdlGeometryCopyDemos(benchmark::State& state) {
    size_t total = 0;
    const std::vector<Chunk> chunks = DemoChunks(&total);
    std::vector<uint8_t> copy(total);
    for (auto _ : state) {
        uint8_t* to = copy.data();
        for (const Chunk& chunk : chunks) {
            memcpy(to, chunk.demo->geometry.data(), chunk.bytes);
            to += chunk.bytes;
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * total));
}
BENCHMARK(MdlGeometryCopyDemos);

} // namespace
