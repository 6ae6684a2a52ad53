// The skeleton evaluation on the world transform stack.
//
// A bone first reverts as many levels as its low byte says: reverting 0
// levels pushes, so a bone builds on the bone before it, and reverting n
// returns to the bone n - 1 levels up. The skeleton's parse has checked
// that no bone goes back past the model's own level, but not how deep a
// chain goes: the world stack holds 30 levels and 96 matrices, shared with
// the model update and linked models, so a chain deeper than
// MODEL_BONE_DEPTH_MAX goes on beside its last allowed bone instead of
// below it. A broken file draws oddly; it does not stop the program.
#include "engine/model/modelevalint.h"

#include "engine/gr/grtransform.h"
#include "engine/model/modelkeysint.h"

#include "base/os/core/err.h"

#include <cmath>

namespace {

// What a bone past a skeleton's end reads as: no keys at all.
const ModelBone s_noKeys = {};

const ModelBone* IBoneOf(const ModelBoneTime& source, uint32_t bone) {
    return bone < source.boneCount ? &source.bones[bone] : &s_noKeys;
}

void IOffsetAt(const ModelKeyTrack& track, int32_t time, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    if (track.count)
        IModelKeyValue(track, 3, time, out);
}

void IScaleAt(const ModelKeyTrack& track, int32_t time, float out[3]) {
    out[0] = out[1] = out[2] = 1.0f;
    if (track.count)
        IModelKeyValue(track, 3, time, out);
}

void IRotationAt(const ModelKeyTrack& track, int32_t time, float out[4]) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    if (track.count)
        IModelKeyRotation(track, time, out);
}

// The world transform's product for the local part up to the scale.
void IApplyMove(const ModelBoneLocal& local) {
    if (!local.hasRotation) {
        GrTransformTranslate(GR_TRANSFORM_WORLD, local.position);
        return;
    }
    float rows[3][4];
    IModelQuatToRows(local.rotation, local.position, rows);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// A billboard keeps the position and the row lengths it has and takes the
// view's turn in place of its own; the upright kind wins when both are set.
void IApplyBillboard(const ModelSkeletonEval& eval, uint32_t flags) {
    if (!(flags & (MODEL_BONE_BILLBOARD | MODEL_BONE_BILLBOARD_UPRIGHT)))
        return;
    const float(*rows)[4] = (flags & MODEL_BONE_BILLBOARD_UPRIGHT) ? eval.upright : eval.facing;
    ASSERT(rows);
    GrTransformSetFlags(GR_TRANSFORM_WORLD, GR_TRANSFORM_CLEAR_ROTATION);
    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
}

// The world stack takes only positive, finite scales; keys that blend to
// anything else come from a broken file and leave the bone unscaled rather
// than stop the program.
void IApplyScale(const ModelBoneLocal& local) {
    if (!local.hasScale)
        return;
    for (float factor : local.scale) {
        if (!(factor > 0.0f) || !std::isfinite(factor))
            return;
    }
    GrTransformScale(GR_TRANSFORM_WORLD, local.scale);
}

void IApplyLocal(const ModelSkeletonEval& eval, uint32_t flags, const ModelBoneLocal& local) {
    IApplyMove(local);
    IApplyBillboard(eval, flags);
    IApplyScale(local);
}

} // namespace

void IModelBoneBlend(const ModelBone& bone, int32_t time, const ModelBone* other, int32_t otherTime,
                     float weight, ModelBoneLocal* local) {
    ASSERT(local);
    float offset[3];
    IOffsetAt(bone.position, time, offset);
    if (!other) {
        for (int i = 0; i < 3; ++i)
            local->position[i] = bone.pivot[i] + offset[i];
        local->hasRotation = bone.rotation.count != 0;
        IRotationAt(bone.rotation, time, local->rotation);
        local->hasScale = bone.scale.count != 0;
        IScaleAt(bone.scale, time, local->scale);
        return;
    }
    const float keep = 1.0f - weight;
    float otherOffset[3];
    IOffsetAt(other->position, otherTime, otherOffset);
    for (int i = 0; i < 3; ++i)
        local->position[i] = bone.pivot[i] + keep * offset[i] + weight * otherOffset[i];

    local->hasRotation = bone.rotation.count != 0 || other->rotation.count != 0;
    float rotation[4];
    float otherRotation[4];
    IRotationAt(bone.rotation, time, rotation);
    IRotationAt(other->rotation, otherTime, otherRotation);
    IModelQuatBlend(rotation, otherRotation, weight, local->rotation);

    local->hasScale = bone.scale.count != 0 || other->scale.count != 0;
    float scale[3];
    float otherScale[3];
    IScaleAt(bone.scale, time, scale);
    IScaleAt(other->scale, otherTime, otherScale);
    for (int i = 0; i < 3; ++i)
        local->scale[i] = keep * scale[i] + weight * otherScale[i];
}

void IModelEvalSkeleton(const ModelSkeletonEval& eval, GrMatrix* boneWorld) {
    ASSERT(boneWorld);
    ASSERT(eval.primary.bones || !eval.boneCount);
    ASSERT(eval.primary.boneCount >= eval.boneCount);
    ASSERT(!eval.deformerCount || eval.deformers);
    for (uint32_t i = 1; i < eval.deformerCount; ++i)
        ASSERT(eval.deformers[i].bone >= eval.deformers[i - 1].bone);
    if (eval.weight != 0.0f)
        ASSERTMSG(eval.secondary.bones != nullptr, "skel1&&skel2");

    uint32_t depth = 0;
    uint32_t nextDeformer = 0;
    for (uint32_t index = 0; index < eval.boneCount; ++index) {
        const ModelBone& bone = eval.primary.bones[index];
        uint32_t pops = bone.flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK;
        ASSERT(pops <= depth);
        if (depth - pops + 1 > MODEL_BONE_DEPTH_MAX)
            pops = depth + 1 - MODEL_BONE_DEPTH_MAX;
        GrTransformRevert(GR_TRANSFORM_WORLD, pops);
        depth = depth - pops + 1;

        ModelBoneLocal local;
        if (nextDeformer < eval.deformerCount && eval.deformers[nextDeformer].bone == index) {
            for (; nextDeformer < eval.deformerCount && eval.deformers[nextDeformer].bone == index;
                 ++nextDeformer) {
                const ModelBoneDeformer& deformer = eval.deformers[nextDeformer];
                IModelBoneBlend(bone, eval.primary.time, IBoneOf(deformer.source, index),
                                deformer.source.time, deformer.weight, &local);
                IApplyLocal(eval, bone.flags, local);
            }
        } else if (eval.weight != 0.0f) {
            IModelBoneBlend(bone, eval.primary.time, IBoneOf(eval.secondary, index), eval.secondary.time,
                            eval.weight, &local);
            IApplyLocal(eval, bone.flags, local);
        } else {
            IModelBoneBlend(bone, eval.primary.time, nullptr, 0, 0.0f, &local);
            IApplyLocal(eval, bone.flags, local);
        }
        boneWorld[index] = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
    }
    if (depth)
        GrTransformPop(GR_TRANSFORM_WORLD, depth);
}
