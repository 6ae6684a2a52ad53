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

// ---------------------------------------------------------------------------
// The evaluation of one model instance, called by the model update once per
// model and frame after the sequences have advanced.

class CModel;
class CModelSkeletonResource;

// What the update hands the evaluation of a model.
struct ModelEvalFrame {
    int32_t delta;      // model time since the model's last update
    int64_t globalTime; // the model clock that global tracks run on
    float weight;       // the secondary sequence's weight in the bone blend
    // The top view entry's billboard rows; null while no view is set, when
    // billboard bones keep their own turn.
    const float (*facing)[4];
    const float (*upright)[4];
    float wind[3];
    // Whether the cloth may change its level, and the level wished for it.
    bool clothLevelSwitch;
    bool clothReduced;
};

// Clouds are stepped once this much model time (5 ms) has gathered.
constexpr int32_t MODEL_CLOUD_STEP_TIME = 500;

// Model time is counted in 1/100,000 s.
constexpr float MODEL_TIME_SECONDS = 0.00001f;

// The bones into the graphics model's transforms, with the lights, linked
// models, action point slots and cloud emitters that ride on them.
void IModelEvalBones(CModel* model, const ModelEvalFrame& frame);
// The texture transforms from the skeleton's texture animations.
void IModelEvalTexTransforms(CModel* model, const ModelEvalFrame& frame);
// The submodels' colours from the model's colour and fade and from their
// materials' colour tracks.
void IModelEvalColors(CModel* model, const ModelEvalFrame& frame);
// The animated shader inputs of the binary materials the model draws with.
void IModelEvalShaderInputs(CModel* model, const ModelEvalFrame& frame);
// One input's four floats at the times given.
struct MdlBinaryConst;
void IModelShaderInputValue(const CModelSkeleton& skel, const MdlBinaryConst& input, int32_t sequenceTime,
                            int64_t globalTime, float out[4]);
// Switches what the visibility tracks show at the primary sequence time.
void IModelEvalVisibility(CModel* model);
// The light colours and ranges from their tracks.
void IModelEvalLights(CModel* model);
// The particle clouds once 5 ms have gathered; whether a cloud may still
// have particles (true while time gathers).
bool IModelEvalClouds(CModel* model, const ModelEvalFrame& frame);
// The cloths stepped under the wind and their gravity, at the level the
// frame wishes when it may switch.
void IModelEvalCloth(CModel* model, const ModelEvalFrame& frame);
// The lightning sources and targets moved to their slots (or to parameters
// 1 and 2), and the bolts stepped with the endpoints that are shown.
void IModelEvalLightning(CModel* model, const ModelEvalFrame& frame);
// The streak records whose first anchor is slot take their drift
// directions turned by the bone on the world stack.
void IModelPlaceStreakEmitters(CModel* model, uint32_t slot);
// The streak emitters fed their edges between their anchor slots, coloured
// from their tracks, and the streaks' bounds made anew.
void IModelEvalStreaks(CModel* model, const ModelEvalFrame& frame);
// The pose of the frame and the effects' steps, in the update's order;
// whether a cloud may still have particles.
bool IModelEvalPose(CModel* model, const ModelEvalFrame& frame);

// The sound events of the playing sequence whose time, from the sequence's
// start, lies in [from, to): each starts its sound at its offset, unless
// the model makes no sounds.
void IModelEvalSoundEvents(CModel* model, const ModelSequence* sequence, int32_t from, int32_t to);
// The models the sequence's event-model list drops at times in [from, to)
// of the skeleton's timeline: each linked at the action point its skeleton
// value names, or let go when it names none.
void IModelEvalEventModels(CModel* model, const ModelSequence* sequence, int32_t from, int32_t to);
// Both, as a sequence advance hands them over (ModelSeqEvents, with the
// model as context): an interval on the skeleton's timeline.
void IModelEvalSequenceInterval(void* model, const ModelSequence* sequence, int32_t from, int32_t to);

// The skeleton a sequence's keys live in: the model's own or one of its
// lineage; null when the lineage member is missing.
const CModelSkeletonResource* IModelSequenceResource(const CModel* model, const ModelSequence* sequence);
const CModelSkeleton* IModelSequenceSkeleton(const CModel* model, const ModelSequence* sequence);
