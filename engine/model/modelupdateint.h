// The per-frame model update inside the model system: what one update of
// one model hands to the evaluation of its animation, and the services the
// update asks that belong to parts of the model system still to come.
//
// The update owns the order of the work: it advances the sequences, picks
// the detail level, fades the model in and recurses into its linked models.
// What the sequences mean for the drawn model (bones, action points,
// colours, shader inputs, visibility, particles, cloth, lightning, streaks,
// lights, and the sounds and event models that sequence events start) is
// the evaluation's, reached through IModelEvaluate alone.
#pragma once

#include "engine/model/modelint.h"
#include "engine/model/modelviewint.h"

#include "base/rtl/core/array.h"

#include <cstdint>

struct ModelSequence;

// The instance's update flags word (CModel::m_updateFlags).
enum : uint32_t {
    MODEL_STATE_LEVEL_MASK = 0x7,      // detail level 1, 2 or 4; the build sets 1
    MODEL_STATE_CLOTH_REDUCED = 0x8,   // the cloth is wished at its reduced level
    MODEL_STATE_FADE_PENDING = 0x10,   // fading in
    MODEL_STATE_TEXTURES_READY = 0x20, // the materials' textures are loaded
    MODEL_STATE_CLOUDS_HIDDEN = 0x40,
    MODEL_STATE_ALL_HIDDEN = 0x80,
};

// An interval [from, to) of a sequence's timeline that an advance of the
// update passed over, never empty. Sound events read it less the sequence's
// start; event models read it as it is.
struct ModelEvalInterval {
    const ModelSequence* sequence;
    int32_t from;
    int32_t to;
};

// One update's step of one model, as its evaluation takes it.
struct ModelEvalStep {
    // The model time of this update, in units; negative when the clock was
    // set back.
    int32_t delta;
    // The weight of the secondary sequence in the bone blend.
    float weight;
    // 1, 2 or 4: the detail level the update chose or kept.
    uint32_t detailLevel;
    // The flags this model is updated with (MODEL_UPDATE_*), the caller's
    // with what its parent added.
    uint32_t updateFlags;
    // Whether the cloth may change its level this update, and the level the
    // detail level wishes for it.
    bool clothLevelSwitch;
    bool clothReduced;
    // false: the update draws nothing (no render list, or a linked model
    // whose animation has finished) and only the sequence events are due;
    // true: everything is evaluated, the events too.
    bool pose;
    // The view the model is updated for (eye, facing, upright facing).
    const ModelViewEntry* view;
    // Every interval the primary, secondary and deformer states passed in
    // this update, in the order they passed them.
    const ModelEvalInterval* intervals;
    uint32_t intervalCount;
};

// Evaluates the model's animation for the step: with pose, the skeleton at
// the step's weight (setting MODEL_FLAG_ACTION_POINTS), submodel colours,
// shader inputs, visibility tracks, particle clouds (setting or clearing
// MODEL_FLAG_CLOUDS_ALIVE), cloth, lightning, streaks and lights; in every
// case the sound events and event models of the intervals. The world
// transform stack holds the model's transform on entry and must hold it on
// return.
void IModelEvaluate(CModel* model, const ModelEvalStep& step);

// Services of parts of the model system that the update asks, each null
// until its part sets it.
struct ModelUpdateServices {
    // Whether the model's textures are loaded. Null: the materials wait for
    // nothing, and every model is ready at its first update.
    bool (*texturesReady)(const CModel* model);
    // For a model that may draw as an impostor, while the force-animate
    // counter is 0: true when the impostor draws it, which ends its update.
    // Null: there are no impostors.
    bool (*impostorDraw)(CModel* model, TArray<HGrModel>* grModels, uint32_t updateFlags);
    // Whether the model's impostor has a transition value under way, which
    // then owns the fade value.
    bool (*impostorTransition)(const CModel* model);
};
void IModelUpdateSetServices(const ModelUpdateServices* services);
// The services the program runs with, after a tool or test set its own.
void IModelUpdateRestoreServices();

// Hears every step an update hands to the evaluation, just before it; for
// tools and tests. Null hears nothing.
using ModelEvalObserver = void (*)(void* context, const CModel* model, const ModelEvalStep& step);
void IModelUpdateSetObserver(ModelEvalObserver observer, void* context);

// The detail level and the submodel visibility of a built model for the
// update flags it is updated with.
void IModelUpdateDetail(CModel* model, uint32_t updateFlags);
// One model's update below the impostor test and the world transform; the
// model's flags word after it. grModels null: nothing is drawn, and only
// the sequences and their events advance.
uint32_t IModelUpdateRecursive(CModel* model, int32_t delta, TArray<HGrModel>* grModels,
                               uint32_t updateFlags);
// The world transform becomes the model's placement (position, forward and
// up when oriented, else the position alone) and its scale; with store it
// is also world transform 0 of the graphics model and the effect graphics
// model.
void IModelApplyWorldTransform(const CModel* model, bool store);

// Places the model's playing sounds where the model is now, dropping the
// ones that have ended.
void IModelUpdateSounds(CModel* model);
// Stops the emitters of the model's clouds and of its linked models'; with
// hide, each of them also hides its geosets from then on. The seconds the
// last particle has to live, 0 when none lives.
float IModelStopParticles(CModel* model, bool hide);
