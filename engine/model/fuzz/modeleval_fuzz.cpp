// Skeleton chunks as arbitrary bytes (after the two bytes of lineage and
// sound name counts the loader would have set), and, when the parse takes
// one, its bones evaluated alone, crossfaded into themselves and deformed,
// its texture animations read on both clocks and its visibility tracks
// toggled: no chunk the parse accepts may trip an assertion or a read out
// of bounds in the animation.
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/modelevalint.h"
#include "engine/model/modelkeysint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const float kFacing[3][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}};

void Animate(const CModelSkeleton& s, int32_t time, uint32_t deformedBone) {
    // An empty chunk parses as a skeleton of nothing.
    if (!s.m_geoAnimCount)
        return;
    std::vector<GrMatrix> world(s.m_geoAnimCount);
    const ModelBoneTime bones = {s.m_bones, s.m_geoAnimCount, time};
    ModelBoneDeformer deformer = {
        deformedBone % s.m_geoAnimCount, 0.5f, {s.m_bones, s.m_geoAnimCount, time / 2}};
    ModelSkeletonEval eval = {};
    eval.boneCount = s.m_geoAnimCount;
    eval.primary = bones;
    eval.secondary = {s.m_bones, s.m_geoAnimCount, (int32_t)((uint32_t)time + 3000u)};
    eval.facing = kFacing;
    eval.upright = kFacing;
    for (int pass = 0; pass < 3; ++pass) {
        eval.weight = pass == 1 ? 0.3f : 0.0f;
        eval.deformers = pass == 2 ? &deformer : nullptr;
        eval.deformerCount = pass == 2 ? 1 : 0;
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
        IModelEvalSkeleton(eval, world.data());
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
    for (uint32_t index = 0; index < s.m_texAnimCount; ++index) {
        const ModelTexAnim& anim = s.m_texAnims[index];
        const int32_t at = IModelTexAnimTime(anim, time, (int32_t)((uint32_t)time * 7u));
        float value[3];
        if (anim.offset.count)
            IModelKeyValue(anim.offset, 3, at, value);
        if (anim.scale.count)
            IModelKeyValue(anim.scale, 3, at, value);
    }
    uint32_t shown = ~0u;
    for (uint32_t index = 0; index < s.m_visTrackCount; ++index) {
        if (!IModelVisTrackShown(s.m_visTracks[index], shown, time))
            shown &= ~(1u << index);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    CModelSkeleton skeleton;
    FuzzModelSkeletonNames(&skeleton, data);
    const std::vector<uint8_t> chunk(data + 2, data + size);
    if (skeleton.Parse(chunk.data(), chunk.data() + chunk.size()) != MDL_SKELETON_OK)
        return 0;
    // Times before, inside and far past any track, from the input itself.
    const int32_t times[] = {-1000, 0, (int32_t)(size * 997), 0x7FFFFFFF};
    for (int32_t time : times)
        Animate(skeleton, time, data[0]);
    return 0;
}
