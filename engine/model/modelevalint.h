// The skeleton evaluation: the world transform of every bone of a model at
// its sequence times, built on the world transform stack from the model's
// transform, with the crossfade to a second sequence, the deformers and the
// billboards. The model update places lights, action points and emitters
// and stores the graphics model's transforms from the matrices it gives.
#pragma once

#include "engine/gr/grmath.h"
#include "engine/model/mdlskeleton.h"

#include <cstdint>

// Bone flags the evaluation reads.
constexpr uint32_t MODEL_BONE_LIGHT = 0x4000000;
constexpr uint32_t MODEL_BONE_NO_TRANSFORM = 0x10000000;
constexpr uint32_t MODEL_BONE_BILLBOARD = 0x40000000;
constexpr uint32_t MODEL_BONE_BILLBOARD_UPRIGHT = 0x80000000;

// Transform levels a bone chain may take on the world stack; at most three
// products a bone.
constexpr uint32_t MODEL_BONE_DEPTH_MAX = 24;

// The bones of a sequence's lineage skeleton and the time they are read at.
struct ModelBoneTime {
    const ModelBone* bones;
    uint32_t boneCount;
    int32_t time;
};

// A deformer on one bone: its sequence's bones at its own time, blended in
// by weight.
struct ModelBoneDeformer {
    uint32_t bone;
    float weight;
    ModelBoneTime source;
};

struct ModelSkeletonEval {
    uint32_t boneCount; // the model's own skeleton's
    ModelBoneTime primary;
    // Read only while weight is not 0.
    ModelBoneTime secondary;
    float weight;
    // Sorted by bone; several may act on one bone, each adding a transform.
    const ModelBoneDeformer* deformers;
    uint32_t deformerCount;
    // The view's rows that turn a billboard to the camera, fully or about
    // the vertical axis only.
    const float (*facing)[4];
    const float (*upright)[4];
};

// Evaluates the bones on the world transform stack, which holds the model's
// transform, writing each bone's world transform to boneWorld[bone]; the
// stack is back at the model's level afterwards. A bone past the tracks of
// the secondary or a deformer's skeleton reads as having no keys there.
void IModelEvalSkeleton(const ModelSkeletonEval& eval, GrMatrix* boneWorld);

// One bone's local part: the position (pivot and blended offset), the
// rotation when a track gives one and the scale when a track gives one.
struct ModelBoneLocal {
    float position[3];
    float rotation[4];
    float scale[3];
    bool hasRotation;
    bool hasScale;
};
// The bone's own tracks at time (sequence crossfade and deformers aside).
void IModelBoneBlend(const ModelBone& bone, int32_t time, const ModelBone* other, int32_t otherTime,
                     float weight, ModelBoneLocal* local);
