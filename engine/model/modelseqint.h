// Sequence states inside the model system: how a model's primary and
// secondary sequences and its deformers advance with the model time, how a
// new sequence takes over, and how an overlay ramps in and out.
//
// The state lives in the model instance; the operations here take it and
// the skeleton whose sequence table it points into, so that the instance's
// update, the linking and the impostor pictures share one implementation.
// Times are 32-bit model time on the skeleton's timeline.
#pragma once

#include "engine/model/model.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct ModelSequence;
class CModel;
class CModelSkeleton;

// A new sequence takes over from the old over 0.2 s.
constexpr int32_t MODEL_SEQ_CROSSFADE = 20000;
// A loop is blended with itself over the last and the first 0.1 s, when it
// is longer than twice that.
constexpr int32_t MODEL_SEQ_SEAM = 10000;
constexpr int32_t MODEL_SEQ_SEAM_MIN_LENGTH = 2 * MODEL_SEQ_SEAM;
// The action point key whose linked models keep their own sequence times.
constexpr uint32_t MODEL_SEQ_KEEP_TIME_KEY = 36543;
// Growth of a model's deformer array.
constexpr uint32_t MODEL_DEFORMER_GROWTH = 12;

struct ModelSeqState {
    uint32_t flags; // MODEL_PLAY_*
    int32_t time;   // on the skeleton's timeline
    const ModelSequence* sequence;
};

struct ModelSeqDeformer {
    ModelSeqState state;
    uint32_t bone; // from 0
    float weight;  // 0..1
};

// Where an advance hands the intervals of sequence time that passed: [from,
// to) on the skeleton's timeline; the sound events take them less the
// sequence's start. Null functions hear nothing.
struct ModelSeqEvents {
    void* context;
    void (*interval)(void* context, const ModelSequence* sequence, int32_t from, int32_t to);
};

struct ModelAnimState {
    ModelSeqState primary = {};
    ModelSeqState secondary = {}; // meaningful during a crossfade, overlay or seam
    int32_t elapsed = 0;
    int32_t total = 0; // 0: no crossfade or overlay under way
    int32_t rampIn = 0;
    int32_t rampOut = 0;
    float weightFactor = 0.0f;
    uint32_t overlay = 0;
    TArray<ModelSeqDeformer> deformers{MODEL_DEFORMER_GROWTH}; // sorted by bone
};

// One state by delta; whether it changed.
bool IModelSequenceAdvance(ModelSeqState* state, int32_t delta, const ModelSeqEvents* events);
// The model's states by delta, setting MODEL_FLAG_DIRTY in *modelFlags on a
// change; the weight of the secondary state in the bone blend.
float IModelSequencesUpdate(ModelAnimState* anim, int32_t delta, uint32_t* modelFlags,
                            const ModelSeqEvents* events);
float IModelSequenceRamp(const ModelAnimState* anim);
// Plays the sequence; the linked models that follow are the caller's.
void IModelSequencePlay(ModelAnimState* anim, const ModelSequence* sequence, uint32_t playFlags,
                        uint32_t* modelFlags);
// The sequence an id plays: its first match, else the fallback's first
// match, else the table's first sequence; null without sequences.
const ModelSequence* IModelSequenceFindId(const CModelSkeleton* skel, uint32_t seqId);
void IModelSequenceFindRange(const CModelSkeleton* skel, uint32_t seqId, uint32_t* count, uint32_t* first);
// Starts an overlay; the sequence started, for the linked models that
// follow, or null when the call changed nothing.
const ModelSequence* IModelSequenceBlend(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqIndex,
                                         float startSeconds, float blendSeconds, float rampInSeconds,
                                         float rampOutSeconds, float blendRatio, uint32_t* modelFlags);
// {id, length in seconds, motion}; an index past the end is logged with the
// skeleton's name and answered for sequence 0, and a skeleton without
// sequences answers zeros.
void IModelSequenceGetInfo(const CModelSkeleton* skel, const char16_t* skelName, uint32_t seqIndex,
                           ModelSequenceInfo* data);

// Deformers of the first sequence of seqId. deformerSkel is the skeleton
// whose deformer table lists the sequence's bones (its lineage's), null when
// it cannot be had. A skeleton of the archive (skelFileId not 0) is logged by
// its file id where the table lacks the sequence, else by its name.
void IModelDeformerAdd(ModelAnimState* anim, const CModelSkeleton* skel, const CModelSkeleton* deformerSkel,
                       const char16_t* skelName, uint32_t skelFileId, uint32_t seqId, float weight,
                       uint32_t playFlags, uint32_t* modelFlags);
void IModelDeformerSetTime(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqId, float fraction);
void IModelDeformerRemove(ModelAnimState* anim, const CModelSkeleton* skel, uint32_t seqId);

// The model-level plays: an id by its match, fallback or first sequence,
// and the linked models that follow a sequence the model started.
void IModelSequencePlayId(CModel* model, uint32_t seqId, uint32_t playFlags);
void IModelSequenceFollow(CModel* model, uint32_t seqId);

// Forgets the fallback table, as the program's exit does.
void IModelSeqFreeFallbacks();
