// The per-frame update of 10,000 models of one file, each playing a loop,
// spread so that all three detail levels occur, beside a plain loop over
// the same instance records that only appends their graphics models (the
// bound): the difference is the handle lookup, the sequence advance, the
// detail level, the world transform and the step handed to the evaluation.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='ModelUpdate'
#include <benchmark/benchmark.h>

#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"
#include "engine/model/modelupdateint.h"

#include "base/os/core/mem.h"
#include "tests/support/testmodel.h"

#include <new>
#include <vector>

namespace {

constexpr uint32_t kModels = 10000;
constexpr uint32_t kRow = 100;
constexpr float kSpacing = 20.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;

// The instances of one description, on a grid in front of the eye.
class Crowd {
public:
    Crowd() {
        ModelGenModel description = ModelGenDemoBox();
        ModelGenSequence loop;
        loop.id = 1;
        loop.end = 100000;
        description.skeleton.sequences = {loop};
        m_geometry = ModelCreateGeometry(u"crowd.mdl");
        m_skeleton = ModelCreateSkeleton(u"crowd.mdl");
        CModelGeometry& geom = m_geometry->m_geom;
        geom.m_baseTexNameCount = (uint32_t)description.textures.size();
        const ModelGenBytes geometryBytes = ModelGenBloatGeometry(description.geometry);
        geom.Parse(geometryBytes.data(), geometryBytes.data() + geometryBytes.size());
        geom.m_baseTexNameCount = 0;
        const ModelGenBytes skeletonBytes = ModelGenBloatSkeleton(description.skeleton);
        m_skeleton->m_skel.Parse(skeletonBytes.data(), skeletonBytes.data() + skeletonBytes.size());
        IModelResourceInsert(m_geometry);
        IModelResourceInsert(m_skeleton);
        for (uint32_t i = 0; i < kModels; ++i) {
            const Coord3f position = {(float)(i % kRow) * kSpacing, (float)(i / kRow) * kSpacing, 0.0f};
            CModel* const model = new (MEM_ALLOC_ZERO(sizeof(CModel)))
                CModel(m_skeleton, m_geometry, MODEL_FLAG_NO_SOUNDS, &position);
            model->Build();
            m_records.push_back(model);
            m_models.push_back(
                (HModel)HandleCreate(model, MODEL_HANDLE_TYPE, MODEL_HANDLE_KEY, nullptr, nullptr));
        }
        ModelSetView({1000.0f, -100.0f, -50.0f}, {0.0f, 1.0f, 0.0f});
    }
    ~Crowd() {
        for (const HModel model : m_models)
            HandleClose((HHandle)model);
        IModelDestroyUnused();
    }

    std::vector<HModel> m_models;
    std::vector<CModel*> m_records;

private:
    CModelGeometryResource* m_geometry;
    CModelSkeletonResource* m_skeleton;
};

void ModelUpdateTenThousand(benchmark::State& state) {
    Crowd crowd;
    TArray<HGrModel> list(kModels);
    for (auto _ : state) {
        list.Clear();
        for (const HModel model : crowd.m_models)
            ModelUpdate(model, kFrameSeconds, &list, 0);
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kModels);
}
BENCHMARK(ModelUpdateTenThousand)->Unit(benchmark::kMicrosecond);

void ModelUpdateAppendBound(benchmark::State& state) {
    Crowd crowd;
    TArray<HGrModel> list(kModels);
    for (auto _ : state) {
        list.Clear();
        for (const CModel* model : crowd.m_records) {
            if (model->m_fade)
                list.Add(model->m_grModel);
        }
        benchmark::DoNotOptimize(list.Data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kModels);
}
BENCHMARK(ModelUpdateAppendBound)->Unit(benchmark::kMicrosecond);

} // namespace
