// A five-file figure combined onto the figure's skeleton (its body, head,
// cloak, the whole figure and the mimic's body), beside a plain copy of the
// vertex and index bytes of the same geosets: the combine writes each
// vertex and index once, so the copy is the floor it stands on.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='ModelCombine'
#include <benchmark/benchmark.h>

#include "engine/model/mdlfileint.h"
#include "engine/model/modelcombine.h"
#include "engine/model/modelres.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "tests/support/testmodel.h"

#include <cstring>
#include <vector>

namespace {

const char* const PIECES[] = {"figurebody", "figurehead", "figurecloak", "figure", "mimic"};
constexpr uint32_t PIECE_COUNT = 5;

// A name list of count names for a parse that reads them.
void SetNames(uint32_t count, uint32_t* outCount, char16_t*** outNames) {
    std::vector<uint8_t> list = {(uint8_t)count, 0, 0, 0};
    for (uint32_t name = 0; name < count; ++name)
        list.insert(list.end(), {(uint8_t)('a' + name), 0, '.', 0, 'd', 0, 'd', 0, 's', 0, 0, 0});
    IMdlParseStringList(list.data(), (uint32_t)list.size(), outCount, outNames);
}

struct SFigure {
    std::vector<CModelGeometryResource*> sources;
    CModelSkeletonResource* skeleton = nullptr;
    size_t vertexAndIndexBytes = 0;

    SFigure() {
        for (const char* name : PIECES) {
            const TestModel& demo = TestModelFind(name);
            CModelGeometryResource* const source = ModelCreateGeometry(u"piece.mdl");
            SetNames((uint32_t)demo.model.textures.size(), &source->m_geom.m_baseTexNameCount,
                     &source->m_geom.m_baseTexNames);
            const uint32_t code =
                source->m_geom.Parse(demo.geometry.data(), demo.geometry.data() + demo.geometry.size());
            ASSERT(code == 0);
            for (uint32_t k = 0; k < source->m_geom.m_geoCount; ++k) {
                MdlGeoset record;
                MdlGeosetRead(source->m_geom.m_geoHdrs[k], &record);
                vertexAndIndexBytes += (size_t)record.vertexCount * record.stride;
                for (uint32_t level = 0; level < 3; ++level)
                    vertexAndIndexBytes += 2 * (size_t)record.indexCount[level];
            }
            sources.push_back(source);
        }
        const TestModel& figure = TestModelFind("figure");
        skeleton = ModelCreateSkeleton(u"figure.mdl");
        SetNames((uint32_t)figure.model.soundNames.size(), &skeleton->m_skel.m_soundNameCount,
                 &skeleton->m_skel.m_soundNames);
        const uint32_t code =
            skeleton->m_skel.Parse(figure.skeleton.data(), figure.skeleton.data() + figure.skeleton.size());
        ASSERT(code == 0);
        // Held here, so that no copy's end destroys it.
        CModelResource::AddInstance(skeleton);
    }
    ~SFigure() {
        for (CModelGeometryResource* const source : sources)
            IModelResourceDestroy(source);
        skeleton->Release(true);
    }
};

void ModelCombineFiveFiles(benchmark::State& state) {
    SFigure figure;
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    uint32_t results[PIECE_COUNT];
    for (auto _ : state) {
        CModelSkeletonResource* const copy = IModelSkeletonCopy(figure.skeleton);
        CModelGeometryResource* const target = ModelCreateGeometry(u"");
        MdlCombine(target, PIECE_COUNT, figure.sources.data(), copy, blits, results);
        benchmark::DoNotOptimize(target->m_geom.m_geoHdrs);
        IModelResourceDestroy(target);
        CModelResource::AddInstance(copy);
        copy->Release(true);
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * figure.vertexAndIndexBytes));
}
BENCHMARK(ModelCombineFiveFiles);

// The bound: the same geosets' vertex and index bytes copied once.
void ModelCombineCopyBound(benchmark::State& state) {
    SFigure figure;
    std::vector<uint8_t> out(figure.vertexAndIndexBytes);
    for (auto _ : state) {
        uint8_t* at = out.data();
        for (CModelGeometryResource* const source : figure.sources) {
            for (uint32_t k = 0; k < source->m_geom.m_geoCount; ++k) {
                MdlGeoset record;
                MdlGeosetRead(source->m_geom.m_geoHdrs[k], &record);
                const size_t vertexBytes = (size_t)record.vertexCount * record.stride;
                memcpy(at, record.vertices, vertexBytes);
                at += vertexBytes;
                for (uint32_t level = 0; level < 3; ++level) {
                    memcpy(at, record.indices[level], 2 * (size_t)record.indexCount[level]);
                    at += 2 * (size_t)record.indexCount[level];
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * figure.vertexAndIndexBytes));
}
BENCHMARK(ModelCombineCopyBound);

} // namespace
