// The skeleton evaluation of 100 models of 64 bones, each bone with
// position, rotation and scale tracks of 30 keys, beside a plain loop that
// builds the same products from quaternions already known: the difference
// is the key search, the blends and the transform stack's bookkeeping.
//
// Run (bench preset):
//   cmake --preset bench && cmake --build --preset bench --target ks_model_bench
//   build/bench/engine/model/ks_model_bench --benchmark_filter='ModelEval'
#include <benchmark/benchmark.h>

#include "engine/gr/grtransform.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelkeysint.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kModels = 100;
constexpr uint32_t kBones = 64;
constexpr uint32_t kKeys = 30;

// Chains of four under the root: a bone starting a chain goes back to the
// root's level.
uint32_t BonePops(uint32_t bone) {
    return bone > 1 && (bone - 1) % 4 == 0 ? 3 : 0;
}

struct Models {
    std::vector<int32_t> times;
    std::vector<float> positions, rotations, scales;
    std::vector<ModelBone> bones; // kModels x kBones

    Models() {
        for (uint32_t k = 0; k < kKeys; ++k)
            times.push_back((int32_t)(k * 3333));
        const size_t tracks = (size_t)kModels * kBones;
        positions.resize(tracks * kKeys * 3);
        rotations.resize(tracks * kKeys * 4);
        scales.resize(tracks * kKeys * 3);
        for (size_t t = 0; t < tracks; ++t) {
            for (uint32_t k = 0; k < kKeys; ++k) {
                const float angle = 0.01f * (float)(t % 97) + 0.05f * (float)k;
                const size_t key = t * kKeys + k;
                for (int i = 0; i < 3; ++i) {
                    positions[key * 3 + i] = std::sin(angle + (float)i);
                    scales[key * 3 + i] = 1.0f + 0.01f * (float)k;
                }
                const float s = std::sin(angle * 0.5f), c = std::cos(angle * 0.5f);
                const float axis[3] = {0.48f, 0.6f, 0.64f};
                for (int i = 0; i < 3; ++i)
                    rotations[key * 4 + i] = axis[i] * s;
                rotations[key * 4 + 3] = c;
            }
            ModelBone bone = {};
            bone.pivot[1] = 5.0f;
            bone.flags = BonePops((uint32_t)(t % kBones));
            bone.position = {kKeys, times.data(), &positions[t * kKeys * 3]};
            bone.rotation = {kKeys, times.data(), &rotations[t * kKeys * 4]};
            bone.scale = {kKeys, times.data(), &scales[t * kKeys * 3]};
            bones.push_back(bone);
        }
    }
};

void ModelEvalSkeletons(benchmark::State& state) {
    const Models models;
    std::vector<GrMatrix> world(kBones);
    int32_t time = 0;
    for (auto _ : state) {
        for (uint32_t model = 0; model < kModels; ++model) {
            ModelSkeletonEval eval = {};
            eval.boneCount = kBones;
            eval.primary = {&models.bones[(size_t)model * kBones], kBones, time};
            GrTransformPush(GR_TRANSFORM_WORLD);
            IModelEvalSkeleton(eval, world.data());
            GrTransformPop(GR_TRANSFORM_WORLD, 1);
            benchmark::DoNotOptimize(world.data());
        }
        time = (time + 1237) % 100000;
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kModels * kBones);
}
BENCHMARK(ModelEvalSkeletons);

// The floor: the same bone hierarchy multiplied out from quaternions,
// translations and scales that need no search or blend.
void ModelEvalKnownQuaternions(benchmark::State& state) {
    const Models models;
    std::vector<GrMatrix> world(kBones);
    GrMatrix levels[kBones + 1];
    for (auto _ : state) {
        for (uint32_t model = 0; model < kModels; ++model) {
            GrMatrixIdentity(&levels[0]);
            uint32_t depth = 0;
            for (uint32_t index = 0; index < kBones; ++index) {
                const ModelBone& bone = models.bones[(size_t)model * kBones + index];
                depth = depth + 1 - BonePops(index);
                const float* q = bone.rotation.values;
                const float* p = bone.position.values;
                const float t[3] = {bone.pivot[0] + p[0], bone.pivot[1] + p[1], bone.pivot[2] + p[2]};
                float rows[3][4];
                IModelQuatToRows(q, t, rows);
                GrMatrix& m = world[index];
                GrMatrixMultiplyRows(&m, levels[depth - 1], rows[0], rows[1], rows[2], GR_MATRIX_ROTATION);
                const float* s = bone.scale.values;
                const float s0[4] = {s[0], 0, 0, 0}, s1[4] = {0, s[1], 0, 0}, s2[4] = {0, 0, s[2], 0};
                GrMatrixMultiplyRows(&m, m, s0, s1, s2, GR_MATRIX_SCALE);
                levels[depth] = m;
            }
            benchmark::DoNotOptimize(world.data());
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kModels * kBones);
}
BENCHMARK(ModelEvalKnownQuaternions);

} // namespace
