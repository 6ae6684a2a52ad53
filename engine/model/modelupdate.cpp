// The per-frame model update: one model and its linked models advanced by
// the frame's model time, their detail chosen by distance from the view,
// faded in once their textures are ready, and their graphics models
// appended to the frame's render list.
//
// A model costs a full update only while something about it changes (the
// six top bits of its flags word); otherwise the update appends what it
// drew last. A linked model whose own animation has finished and whose
// particles have died is unlinked in its parent's update, so that effects
// linked for one play go by themselves; it appends nothing in that update,
// and the render list is checked to say so.
//
// The world transform stack is pushed once around a full update: the
// model's transform, its bones and its linked models' transforms are built
// there, and the caller's world transform is left as it was.

#include "engine/model/modelupdateint.h"

#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/modelimpint.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltimeint.h"

#include "base/os/core/err.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The flags that make an update do more than append: any change to draw,
// an impostor to decide on, particles still alive, or colours and shader
// inputs that animate.
constexpr uint32_t MODEL_UPDATE_WORK_FLAGS = MODEL_FLAG_DIRTY | MODEL_FLAG_CULL | MODEL_FLAG_CLOUDS_ALIVE |
                                             MODEL_FLAG_MTLS_DIRTY | MODEL_FLAG_SKEL_ANIM |
                                             MODEL_FLAG_BINARY_MTLS;
static_assert(MODEL_UPDATE_WORK_FLAGS == 0xFC000000);

// Detail: squared distances, scaled to a model 72 units tall, below which
// a model takes level 1 and level 2.
constexpr float MODEL_DETAIL_SIZE = 72.0f;
constexpr float MODEL_DETAIL_LEVEL1 = 250000.0f;
constexpr float MODEL_DETAIL_LEVEL2 = 1562500.0f;
// Bit 0 of a geoset's flags: hidden at the coarsest level.
constexpr uint32_t MODEL_GEOSET_HIDE_COARSEST = 0x1;

// Skeleton file flags of a linked model that the update reads.
constexpr uint32_t MODEL_SKEL_ALWAYS_UPDATE = 0x4;
constexpr uint32_t MODEL_SKEL_FOLLOW_POSITION = 0x40;
constexpr uint32_t MODEL_SKEL_FOLLOW_PLACEMENT = 0x80;
// A linked model of this kind draws nothing of its own while its parent's
// clouds are hidden.
constexpr uint32_t MODEL_SKEL_CLOUD_LIKE = 0xF2;

// A model fades in once its textures have loaded.
bool TexturesReady(const CModel* model) {
    return model->AreMaterialsReady();
}

const ModelUpdateServices PROGRAM_SERVICES = {TexturesReady, IModelImpostorDraw, IModelImpostorHasTransition};
ModelUpdateServices s_services = PROGRAM_SERVICES;
ModelEvalObserver s_observer;
void* s_observerContext;

// The intervals of the model being updated. A model hands them to its
// evaluation before its linked models are updated, so one list serves the
// whole recursion.
TArray<ModelEvalInterval>& IModelUpdateIntervals() {
    static TArray<ModelEvalInterval> s_intervals(16);
    return s_intervals;
}

void IModelUpdateRecordInterval(void* context, const ModelSequence* sequence, int32_t from, int32_t to) {
    static_cast<TArray<ModelEvalInterval>*>(context)->Add({sequence, from, to});
}

uint32_t IModelUpdateLevel(const CModel* model) {
    const uint32_t level = model->m_updateFlags & MODEL_STATE_LEVEL_MASK;
    return level ? level : 1;
}

// The geometry keeps one set of geosets per level: 1, 2 and 4 take the
// first, second and third.
uint32_t IModelUpdateLevelSet(uint32_t level) {
    switch (level) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    default:
        ASSERT_SWITCH_DEFAULT(level);
    }
}

bool IModelGeosetHiddenAtCoarsest(const CModelGeometry& geom, uint32_t index) {
    MdlGeoset record;
    MdlGeosetRead(geom.m_geoHdrs[index], &record);
    return (record.flags & MODEL_GEOSET_HIDE_COARSEST) != 0;
}

// The size the distance is scaled by: the taller of the first extent's
// height and its diameter. An extent that gives no positive size (a broken
// file) counts as the standard size.
float IModelUpdateSize(const CModel* model) {
    const ModelExtent& extent = model->m_skel->m_skel.m_extents[0];
    const float size = std::max(extent.top - extent.bottom, 2.0f * extent.radius);
    if (!(size > 0.0f) || !std::isfinite(size))
        return MODEL_DETAIL_SIZE;
    return size;
}

uint32_t IModelUpdateChooseLevel(const CModel* model) {
    if (IModelTimeFullDetail() || (model->m_flags & MODEL_FLAG_INHERIT))
        return 1;
    const float* eye = IModelViewTop()->eye;
    const float dx = model->m_position[0] - eye[0];
    const float dy = model->m_position[1] - eye[1];
    const float dz = model->m_position[2] - eye[2];
    const float distance2 = (dx * dx + dy * dy + dz * dz) * (MODEL_DETAIL_SIZE / IModelUpdateSize(model));
    if (distance2 < MODEL_DETAIL_LEVEL1)
        return 1;
    if (distance2 < MODEL_DETAIL_LEVEL2)
        return 2;
    return 4;
}

// A geoset submodel shows unless the update hides them all or the level is
// the coarsest and the geoset is hidden there.
bool IModelGeosetShown(const CModel* model, uint32_t index, uint32_t level) {
    if (model->m_updateFlags & MODEL_STATE_ALL_HIDDEN)
        return false;
    return level != 4 || !IModelGeosetHiddenAtCoarsest(model->m_geom->m_geom, index);
}

void IModelUpdateSetLevel(CModel* model, uint32_t level) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t set = IModelUpdateLevelSet(level);
    TArray<HHandle> geosets(geom.m_geoCount ? geom.m_geoCount : 1);
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        if (IModelGeosetHiddenAtCoarsest(geom, index) && !(model->m_updateFlags & MODEL_STATE_ALL_HIDDEN))
            GrModelSetSubmodelVisible(model->m_grModel, index, level != 4);
        geosets.Add((HHandle)model->m_geom->Geoset(set, index));
    }
    if (geom.m_geoCount)
        GrModelSetGeosets(model->m_grModel, geom.m_geoCount, geosets.Data());
    model->m_updateFlags = (model->m_updateFlags & ~MODEL_STATE_LEVEL_MASK) | level;
    model->m_flags |= MODEL_FLAG_DIRTY;
}

void IModelUpdateCloudsShown(CModel* model, bool shown) {
    const uint32_t first = model->m_geom->m_geom.m_geoCount;
    for (uint32_t cloud = 0; cloud < model->m_cloudCount; ++cloud)
        GrModelSetSubmodelVisible(model->m_grModel, first + cloud, shown);
}

void IModelUpdateGeosetsShown(CModel* model) {
    const uint32_t level = IModelUpdateLevel(model);
    for (uint32_t index = 0; index < model->m_geom->m_geom.m_geoCount; ++index)
        GrModelSetSubmodelVisible(model->m_grModel, index, IModelGeosetShown(model, index, level));
}

void IModelAppend(const CModel* model, TArray<HGrModel>* grModels) {
    if (model->m_grModel && model->m_fade)
        grModels->Add(model->m_grModel);
    if (model->m_grEffectModel)
        grModels->Add(model->m_grEffectModel);
}

uint32_t IModelSkelFileFlags(const CModel* model) {
    return model->m_skel->m_skel.m_flagsWord;
}

// What a linked model adds to its parent's update flags.
uint32_t IModelUpdateChildExtra(const CModel* child, uint32_t updateFlags) {
    if ((updateFlags & MODEL_UPDATE_HIDE_CLOUDS) && (IModelSkelFileFlags(child) & MODEL_SKEL_CLOUD_LIKE))
        return MODEL_UPDATE_NO_APPEND;
    return 0;
}

// A slot's visibility is what the evaluation's visibility tracks left in
// it.
bool IModelSlotVisible(const ModelActionSlot& slot) {
    return slot.valid != 0;
}

// Only appends: the model as it drew last, and the linked models of its
// visible slots. Linked models that follow only their slot's placement are
// their owners' to draw, here as in the full update.
void IModelAppendTree(const CModel* model, TArray<HGrModel>* grModels, uint32_t updateFlags) {
    if (!(updateFlags & MODEL_UPDATE_NO_APPEND))
        IModelAppend(model, grModels);
    if (!(model->m_flags & MODEL_FLAG_BUILT) || !model->m_linkedCount)
        return;
    for (uint32_t slot = 0; slot < model->m_actionPointCount; ++slot) {
        const ModelActionSlot& entry = model->m_actionPoints[slot];
        if (!entry.links || !IModelSlotVisible(entry))
            continue;
        for (const CModel* child : *entry.links) {
            if (child->m_flags & MODEL_FLAG_LINK_OPT8)
                continue;
            IModelAppendTree(child, grModels, updateFlags | IModelUpdateChildExtra(child, updateFlags));
        }
    }
}

void IModelPlacementRows(const CModel* model, float rows[3][4]) {
    const Coord3f position = {model->m_position[0], model->m_position[1], model->m_position[2]};
    const Coord3f forward = {model->m_forward[0], model->m_forward[1], model->m_forward[2]};
    const Coord3f up = {model->m_up[0], model->m_up[1], model->m_up[2]};
    ModelCalcTransform(&position, &forward, &up, 1.0f, rows[0], rows[1], rows[2]);
}

void IModelStoreWorldTransform(const CModel* model) {
    if (model->m_grModel)
        GrModelSetTransform(model->m_grModel, 0);
    if (model->m_grEffectModel)
        GrModelSetTransform(model->m_grEffectModel, 0);
}

void IModelHandEvents(CModel* model, const ModelEvalStep& step) {
    if (s_observer)
        s_observer(s_observerContext, model, step);
    IModelEvaluate(model, step);
}

// An update that draws nothing still hands on the sequence events it
// passed.
void IModelHandEventsOnly(CModel* model, ModelEvalStep* step) {
    if (!step->intervalCount)
        return;
    step->pose = false;
    IModelHandEvents(model, *step);
}

// Readiness and the fade-in; whether the model may be appended.
bool IModelUpdateFade(CModel* model) {
    uint32_t& updateFlags = model->m_updateFlags;
    if (!(updateFlags & MODEL_STATE_TEXTURES_READY)) {
        model->m_flags |= MODEL_FLAG_OPT20;
        if (s_services.texturesReady && !s_services.texturesReady(model)) {
            // Kept dirty so that the next update asks again rather than
            // append a model whose textures are missing.
            updateFlags |= MODEL_STATE_FADE_PENDING;
            model->m_flags |= MODEL_FLAG_DIRTY;
        } else {
            model->m_readyTime = IModelTimeNow();
            updateFlags |= MODEL_STATE_TEXTURES_READY;
        }
    }
    // The ready bit says whether a ready time exists: a time of 0 is a
    // real instant of the clock, not "none".
    const bool ready = (updateFlags & MODEL_STATE_TEXTURES_READY) != 0;
    if (ready && (updateFlags & MODEL_STATE_FADE_PENDING)) {
        int pending = 1;
        const uint32_t fade =
            IModelFadeValue(model->m_opacity, IModelTimeNow(), model->m_readyTime, &pending);
        if (!pending)
            updateFlags &= ~MODEL_STATE_FADE_PENDING;
        model->SetAlpha(fade, 0);
    } else if (model->m_opacity != model->m_fade &&
               !(s_services.impostorTransition && s_services.impostorTransition(model))) {
        model->SetAlpha(model->m_opacity, 0);
    }
    return ready;
}

// The linked models of every slot, after their parent's evaluation placed
// their transforms.
void IModelUpdateLinks(CModel* model, int32_t delta, TArray<HGrModel>* grModels, uint32_t updateFlags) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    for (uint32_t slot = 0; slot < model->m_actionPointCount; ++slot) {
        TArray<CModel*>* const links = model->m_actionPoints[slot].links;
        if (!links)
            continue;
        const bool slotVisible = IModelSlotVisible(model->m_actionPoints[slot]);
        uint32_t index = 0;
        while (index < links->Count()) {
            CModel* const child = (*links)[index];
            const uint32_t skelFlags = IModelSkelFileFlags(child);
            const bool due = slotVisible || (child->m_flags & MODEL_FLAG_LINK_OPT4) ||
                             (skelFlags & MODEL_SKEL_ALWAYS_UPDATE);
            if (!due || (child->m_flags & MODEL_FLAG_LINK_OPT8)) {
                ++index;
                continue;
            }
            const uint32_t childFlags = updateFlags | IModelUpdateChildExtra(child, updateFlags);
            if (child->m_grModel)
                GrModelLoadWorldTransform(child->m_grModel, 0);
            if (child->m_scale != 1.0f)
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, child->m_scale);
            for (uint32_t axis = 0; axis < 3; ++axis)
                child->m_position[axis] = model->m_position[axis];
            if (skelFlags & (MODEL_SKEL_FOLLOW_POSITION | MODEL_SKEL_FOLLOW_PLACEMENT)) {
                GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
                if (skelFlags & MODEL_SKEL_FOLLOW_POSITION) {
                    GrTransformTranslate(GR_TRANSFORM_WORLD, model->m_position);
                } else {
                    float rows[3][4];
                    IModelPlacementRows(model, rows);
                    GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
                }
                if (child->m_grModel)
                    GrModelSetTransform(child->m_grModel, 0);
            }
            IModelUpdateDetail(child, childFlags);
            const uint32_t oldQueueCount = grModels->Count();
            const uint32_t result = IModelUpdateRecursive(child, delta, grModels, childFlags);
            if ((child->m_flags & MODEL_FLAG_LINK_VALID) && !(result & MODEL_FLAG_DIRTY)) {
                ASSERTMSG(oldQueueCount == grModels->Count(), "oldQueueCount==grModels->Count()");
                // The unlink may take the child's last reference.
                const uint32_t before = links->Count();
                model->Unlink(skel.m_actionPoints[slot].key, child);
                if (links->Count() == before)
                    ++index;
                continue;
            }
            if (result & MODEL_UPDATE_WORK_FLAGS)
                model->m_flags |= MODEL_FLAG_DIRTY;
            ++index;
        }
    }
}

} // namespace

void IModelUpdateSetServices(const ModelUpdateServices* services) {
    ASSERT(services);
    s_services = *services;
}

void IModelUpdateRestoreServices() {
    s_services = PROGRAM_SERVICES;
}

void IModelUpdateSetObserver(ModelEvalObserver observer, void* context) {
    s_observer = observer;
    s_observerContext = context;
}

void IModelUpdateDetail(CModel* model, uint32_t updateFlags) {
    ASSERT(model);
    if (!(model->m_flags & MODEL_FLAG_BUILT) || !model->m_grModel)
        return;
    if (!(updateFlags & MODEL_UPDATE_KEEP_DETAIL)) {
        const uint32_t level = IModelUpdateChooseLevel(model);
        if (level != (model->m_updateFlags & MODEL_STATE_LEVEL_MASK))
            IModelUpdateSetLevel(model, level);
        if (level == 1)
            model->m_updateFlags &= ~MODEL_STATE_CLOTH_REDUCED;
        else
            model->m_updateFlags |= MODEL_STATE_CLOTH_REDUCED;
    }
    if (model->m_flags & MODEL_FLAG_PARTICLES_STOPPED)
        updateFlags |= MODEL_UPDATE_HIDE_ALL;
    uint32_t& own = model->m_updateFlags;
    if (updateFlags & MODEL_UPDATE_HIDE_CLOUDS) {
        IModelUpdateCloudsShown(model, false);
        own |= MODEL_STATE_CLOUDS_HIDDEN;
    } else if (own & MODEL_STATE_CLOUDS_HIDDEN) {
        IModelUpdateCloudsShown(model, true);
        own &= ~MODEL_STATE_CLOUDS_HIDDEN;
    }
    if (updateFlags & MODEL_UPDATE_HIDE_ALL) {
        own |= MODEL_STATE_ALL_HIDDEN;
        IModelUpdateGeosetsShown(model);
    } else if (own & MODEL_STATE_ALL_HIDDEN) {
        // Shown again as the level has them: a geoset hidden at the
        // coarsest level stays hidden there.
        own &= ~MODEL_STATE_ALL_HIDDEN;
        IModelUpdateGeosetsShown(model);
    }
}

void IModelApplyWorldTransform(const CModel* model, bool store) {
    ASSERT(model);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    if (model->m_flags & MODEL_FLAG_ORIENTED) {
        float rows[3][4];
        IModelPlacementRows(model, rows);
        GrTransformMultiply(GR_TRANSFORM_WORLD, rows[0], rows[1], rows[2]);
    } else {
        GrTransformTranslate(GR_TRANSFORM_WORLD, model->m_position);
    }
    if (model->m_scale != 1.0f)
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, model->m_scale);
    if (store)
        IModelStoreWorldTransform(model);
}

uint32_t IModelUpdateRecursive(CModel* model, int32_t delta, TArray<HGrModel>* grModels,
                               uint32_t updateFlags) {
    ASSERT(model);
    if (model->m_flags & MODEL_FLAG_SOUNDS_MADE)
        IModelUpdateSounds(model);
    if (!(model->m_flags & MODEL_FLAG_BUILT) ||
        !(model->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ANIMATED))) {
        IModelStoreWorldTransform(model);
        if (grModels)
            IModelAppend(model, grModels);
        return model->m_flags;
    }
    if (grModels)
        model->m_flags &= ~MODEL_FLAG_DIRTY;

    ModelAnimState& anim = model->m_anim;
    TArray<ModelEvalInterval>& intervals = IModelUpdateIntervals();
    intervals.Clear();
    float weight = 0.0f;
    if (anim.primary.sequence) {
        const ModelSeqEvents events = {&intervals, IModelUpdateRecordInterval};
        weight = IModelSequencesUpdate(&anim, delta, &model->m_flags, &events);
    }
    ModelEvalStep step = {};
    step.delta = delta;
    step.weight = weight;
    step.detailLevel = IModelUpdateLevel(model);
    step.updateFlags = updateFlags;
    step.clothLevelSwitch = !(updateFlags & MODEL_UPDATE_KEEP_DETAIL);
    step.clothReduced = (model->m_updateFlags & MODEL_STATE_CLOTH_REDUCED) != 0;
    step.view = IModelViewTop();
    step.intervals = intervals.Data();
    step.intervalCount = intervals.Count();

    if ((model->m_flags & MODEL_FLAG_LINK_VALID) &&
        !(model->m_flags & (MODEL_FLAG_DIRTY | MODEL_FLAG_ANIMATED))) {
        // Its own animation has finished: it stays until its particles die.
        if (IModelStopParticles(model, true) == 0.0f) {
            IModelHandEventsOnly(model, &step);
            return model->m_flags;
        }
        model->m_flags |= MODEL_FLAG_DIRTY;
    }
    if (!grModels) {
        IModelHandEventsOnly(model, &step);
        return model->m_flags;
    }

    const bool ready = IModelUpdateFade(model);
    if (!(updateFlags & MODEL_UPDATE_NO_APPEND) && ready)
        IModelAppend(model, grModels);

    step.pose = true;
    IModelHandEvents(model, step);
    if (model->m_linkedCount)
        IModelUpdateLinks(model, delta, grModels, updateFlags);
    return model->m_flags;
}

void ModelUpdate(HModel model, float elapsedSeconds, TArray<HGrModel>* grModels, uint32_t updateFlags) {
    CModel* const instance = IModelGet(model);
    const int32_t delta = IModelTimeFromSeconds(elapsedSeconds);
    if ((instance->m_flags & MODEL_FLAG_CULL) && s_services.impostorDraw) {
        if (!IModelTimeForceAnimate()) {
            if (s_services.impostorDraw(instance, grModels, updateFlags))
                return;
        } else if (instance->m_opacity != instance->m_fade) {
            instance->SetAlpha(instance->m_opacity, 0);
        }
    }
    IModelUpdateDetail(instance, updateFlags);
    if (!(instance->m_flags & MODEL_UPDATE_WORK_FLAGS)) {
        if (grModels)
            IModelAppendTree(instance, grModels, updateFlags);
        return;
    }
    GrTransformPush(GR_TRANSFORM_WORLD);
    if (grModels)
        IModelApplyWorldTransform(instance, true);
    IModelUpdateRecursive(instance, delta, grModels, updateFlags);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}
