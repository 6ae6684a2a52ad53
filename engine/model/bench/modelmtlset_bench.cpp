// Material sets of a geometry of 20 layered materials: a hit (a request
// that finds the set in the geometry's list, and its release) against a
// build (every material made, and the set destroyed by the sweep again).
// The ratio is what sharing a set saves an instance that is shown again.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter=ModelMaterialSet
#include <benchmark/benchmark.h>

#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "tests/support/testmodel.h"
#include "tools/modelgen/modelbloat.h"
#include "tools/modelgen/modeldemo.h"

#include <climits>

namespace {

constexpr uint32_t MATERIALS = 20;
// Sets of other blit textures ahead of the one asked for in the list.
constexpr uint32_t OTHER_SETS = 4;

// The demo box with 20 materials of two stages each, one geoset on each.
ModelGenModel TwentyMaterials() {
    ModelGenModel model = ModelGenDemoBox();
    ModelGenLayeredMtl mtl = model.geometry.layeredMtls.at(0);
    mtl.stages.push_back(mtl.stages.at(0));
    mtl.stages.at(1).operation = 1;
    model.geometry.layeredMtls.assign(MATERIALS, mtl);
    const ModelGenGeoset box = model.geometry.geosets.at(0);
    model.geometry.geosets.clear();
    for (uint32_t i = 0; i < MATERIALS; ++i) {
        model.geometry.geosets.push_back(box);
        model.geometry.geosets.back().material = (uint16_t)i;
    }
    return model;
}

// The geometry parsed as the loader parses it, outside the cache.
struct Geometry {
    CModelGeometryResource* resource;

    Geometry() {
        resource = ModelCreateGeometry(u"mtlset-bench.mdl");
        const ModelGenModel model = TwentyMaterials();
        // The texture names are counted for the parse only: the stages then
        // draw the stand-in for a name the geometry lacks, and no file loads.
        resource->m_geom.m_baseTexNameCount = (uint32_t)model.textures.size();
        const ModelGenBytes bytes = ModelGenBloatGeometry(model.geometry);
        resource->m_geom.Parse(bytes.data(), bytes.data() + bytes.size());
        resource->m_geom.m_baseTexNameCount = 0;
    }
    ~Geometry() {
        ModelMaterialSweep(INT32_MIN);
        IModelResourceDestroy(resource);
        ModelFlushTextures();
    }
};

void BM_ModelMaterialSetHit(benchmark::State& state) {
    const Geometry geometry;
    if (geometry.resource->m_geom.m_layeredMtlCount != MATERIALS) {
        state.SkipWithError("the geometry did not parse");
        return;
    }
    // Instances of other blit textures hold sets of their own; one holder
    // keeps the set asked for in use.
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    CModelMaterialSet* others[OTHER_SETS] = {};
    uint32_t flags = 0;
    for (uint32_t i = 0; i < OTHER_SETS; ++i) {
        blitTexs[0] = (HGrTexture)(uintptr_t)(i + 1);
        geometry.resource->GetMaterialSet(0, blitTexs, 0, &others[i], &flags);
    }
    blitTexs[0] = nullptr;
    CModelMaterialSet* holder = nullptr;
    geometry.resource->GetMaterialSet(0, blitTexs, 0, &holder, &flags);
    for (auto _ : state) {
        CModelMaterialSet* set = nullptr;
        geometry.resource->GetMaterialSet(0, blitTexs, 0, &set, &flags);
        benchmark::DoNotOptimize(set);
        geometry.resource->ReleaseMaterialSet(set);
    }
    state.SetItemsProcessed(state.iterations());
    geometry.resource->ReleaseMaterialSet(holder);
    for (CModelMaterialSet* other : others)
        geometry.resource->ReleaseMaterialSet(other);
}

void BM_ModelMaterialSetBuild(benchmark::State& state) {
    const Geometry geometry;
    if (geometry.resource->m_geom.m_layeredMtlCount != MATERIALS) {
        state.SkipWithError("the geometry did not parse");
        return;
    }
    const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t flags = 0;
    for (auto _ : state) {
        CModelMaterialSet* set = nullptr;
        geometry.resource->GetMaterialSet(0, blitTexs, 0, &set, &flags);
        benchmark::DoNotOptimize(set);
        geometry.resource->ReleaseMaterialSet(set);
        ModelMaterialSweep(INT32_MIN); // destroyed: the next request builds
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ModelMaterialSetHit);
BENCHMARK(BM_ModelMaterialSetBuild);

} // namespace
