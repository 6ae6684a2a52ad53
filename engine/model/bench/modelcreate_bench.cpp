// Instances of a model whose geometry and skeleton are cached, created and
// closed, beside GrModelCreate of the same components with materials made
// beforehand: the bound, what the graphics layer alone costs. The
// difference is the instance's own work: the cache lookups, its record,
// the stand-in materials, its effects, lights and action point slots.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='ModelCreate|GrModelCreate'
#include <benchmark/benchmark.h>

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/modelload.h"
#include "engine/model/modelres.h"

#include "base/rtl/file.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "tests/support/testarchive.h"
#include "tests/support/testmodel.h"

#include <vector>

namespace {

constexpr uint32_t STAND_IN_GREY = 0xFF808080;

// The demo model stored under its own id in the scratch archive, and one
// instance that keeps its resources in the cache while the benchmark runs.
struct CachedModel {
    char16_t name[FILE_ID_PATH_CHARS];
    HModel holder;
    CModelGeometryResource* geometry;

    explicit CachedModel(const char demo[]) {
        TestOpenScratchDefaultArchive("modelcreate-bench.dat");
        const TestModel& model = TestModelFind(demo);
        const HFile file =
            FileOpenStream(nullptr, model.fileId, MDL_STREAM_BLOATED, FILE_OPEN_WRITE, nullptr);
        FileWrite(file, model.files.bloated.data(), (uint32_t)model.files.bloated.size());
        FileClose(file);
        FileMakeIdPath(name, FILE_ID_PATH_CHARS, model.fileId);
        const Coord3f origin = {0.0f, 0.0f, 0.0f};
        holder = ModelCreate(name, &origin, MODEL_FLAG_NO_SOUNDS, nullptr);
        geometry = (CModelGeometryResource*)ModelFindResource(MODEL_RESOURCE_GEOMETRY, name);
    }
    ~CachedModel() {
        HandleClose((HHandle)holder);
        ModelFlushCache();
    }
};

void BM_ModelCreateCached(benchmark::State& state, const char* demo) {
    const CachedModel cached(demo);
    if (!ModelIsBuilt(cached.holder)) {
        state.SkipWithError("the demo model did not build");
        return;
    }
    const Coord3f origin = {0.0f, 0.0f, 0.0f};
    for (auto _ : state) {
        const HModel model = ModelCreate(cached.name, &origin, MODEL_FLAG_NO_SOUNDS, nullptr);
        benchmark::DoNotOptimize(model);
        HandleClose((HHandle)model);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GrModelCreateBound(benchmark::State& state, const char* demo) {
    const CachedModel cached(demo);
    const CModelGeometry& geom = cached.geometry->m_geom;
    std::vector<HHandle> components;
    for (uint32_t index = 0; index < geom.m_geoCount; ++index)
        components.push_back((HHandle)cached.geometry->Geoset(0, index));
    const HGrMaterial material = GrBuildColorMaterial(&STAND_IN_GREY);
    const std::vector<HGrMaterial> materials(components.size(), material);
    const std::vector<uint32_t> colors(components.size(), 0xFF66667F);
    for (auto _ : state) {
        const HGrModel model = GrModelCreate((uint32_t)components.size(), components.data(), materials.data(),
                                             nullptr, colors.data());
        benchmark::DoNotOptimize(model);
        HandleClose((HHandle)model);
    }
    state.SetItemsProcessed(state.iterations());
    HandleClose((HHandle)material);
}

BENCHMARK_CAPTURE(BM_ModelCreateCached, box, "box");
BENCHMARK_CAPTURE(BM_GrModelCreateBound, box, "box");
BENCHMARK_CAPTURE(BM_ModelCreateCached, figure, "figure");
BENCHMARK_CAPTURE(BM_GrModelCreateBound, figure, "figure");

} // namespace
