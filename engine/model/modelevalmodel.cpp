// The evaluation of one model instance: its bones into the graphics model's
// transforms and what rides on them (lights, linked models, action point
// slots and cloud emitters), its texture transforms, visibility tracks and
// lights from their keys.
//
// The world stack holds the model's transform when the evaluation starts,
// as the update leaves it, and holds it again afterwards. Bones are
// evaluated first into matrices; each bone's riders are then placed with its
// matrix loaded on one level of the stack, which is the same product the
// stack held while the bone was built.
//
// Everything read here was checked by the parse of the files except where a
// comment says otherwise: a model's lineage skeleton may have fewer bones
// than its own, a light track's times are converted from seconds without a
// check that they still increase, and texture scale keys may be zero. Those
// draw oddly; they never stop the program.
#include "engine/model/modelevalint.h"

#include "engine/gr/grcloud.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelkeysint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>

namespace {

// Billboards turn with the view; without one they keep the bone's turn.
const float s_identityRows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

// Scratch of the bone evaluation, reused from frame to frame so that a frame
// allocates nothing once the largest model has been seen. The update runs on
// one thread and evaluates one model at a time.
TArray<GrMatrix> s_boneWorld(64);
TArray<ModelBoneDeformer> s_deformers(16);

// Light record: u8 kind, three colour bytes, f32 intensity, near, far, then
// the direction or position.
constexpr uint32_t LIGHT_KIND_DIRECTIONAL = 1;
constexpr uint32_t LIGHT_INTENSITY = 4;
constexpr uint32_t LIGHT_NEAR = 8;
constexpr uint32_t LIGHT_FAR = 12;
constexpr uint32_t LIGHT_VECTOR = 16;

// Emitter record: word 4 its action point (low byte); cloud record: word 1
// its transform index, negative for the root's.
constexpr uint32_t EMITTER_ACTION_POINT = 16;
constexpr uint32_t CLOUD_TRANSFORM = 4;

// Visibility actions beside the geometry's own kinds: a light, and a
// submodel of any group.
constexpr uint32_t VIS_LIGHT = 1;
constexpr uint32_t VIS_SUBMODEL = 5;

const float s_forward[3] = {0.0f, 1.0f, 0.0f};
const float s_up[3] = {0.0f, 0.0f, -1.0f};

ModelBoneTime IBonesAt(const CModelSkeleton* skel, int32_t time) {
    if (!skel)
        return {nullptr, 0, time};
    return {skel->m_bones, skel->m_geoAnimCount, time};
}

void IModelEvalFill(const CModel* model, const ModelEvalFrame& frame, ModelSkeletonEval* eval) {
    const CModelSkeleton& own = model->m_skel->m_skel;
    const ModelAnimState& anim = model->m_anim;
    const CModelSkeleton* primary =
        anim.primary.sequence ? IModelSequenceSkeleton(model, anim.primary.sequence) : &own;
    if (!primary)
        primary = &own;
    eval->primary = IBonesAt(primary, anim.primary.time);
    // A lineage member with fewer bones than the model's own skeleton leaves
    // the rest where the last frame put them.
    eval->boneCount =
        own.m_geoAnimCount < primary->m_geoAnimCount ? own.m_geoAnimCount : primary->m_geoAnimCount;
    eval->weight = frame.weight;
    eval->secondary = {nullptr, 0, anim.secondary.time};
    if (frame.weight != 0.0f) {
        const CModelSkeleton* secondary =
            anim.secondary.sequence ? IModelSequenceSkeleton(model, anim.secondary.sequence) : nullptr;
        ASSERTMSG(secondary, "skel1&&skel2");
        eval->secondary = IBonesAt(secondary, anim.secondary.time);
    }
    s_deformers.Clear();
    for (const ModelSeqDeformer& deformer : anim.deformers) {
        const CModelSkeleton* skel =
            deformer.state.sequence ? IModelSequenceSkeleton(model, deformer.state.sequence) : nullptr;
        s_deformers.Add({deformer.bone, deformer.weight, IBonesAt(skel, deformer.state.time)});
    }
    eval->deformers = s_deformers.Data();
    eval->deformerCount = s_deformers.Count();
    eval->facing = frame.facing ? frame.facing : s_identityRows;
    eval->upright = frame.upright ? frame.upright : s_identityRows;
}

void IPlaceLight(const CModel* model, uint32_t light) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    // The build makes one light per record; a bone past them lights nothing.
    if (light >= model->m_lightCount || light >= geom.m_lightCount)
        return;
    const uint8_t* record = geom.m_lights + (size_t)light * MDL_LIGHT_BYTES;
    float vector[3];
    for (uint32_t axis = 0; axis < 3; ++axis)
        vector[axis] = ByteLoadLeF32(record + LIGHT_VECTOR + 4 * axis);
    if (record[0] == LIGHT_KIND_DIRECTIONAL)
        GrLightSetDirection(model->m_lights[light], vector, true);
    else
        GrLightSetPosition(model->m_lights[light], vector, true);
}

void IPlaceChild(CModel* child, const ModelActionPoint& point) {
    if (child->m_flags & MODEL_FLAG_LINK_OPT8) {
        float position[1][3] = {{point.position[0], point.position[1], point.position[2]}};
        float axes[2][3] = {{s_forward[0], s_forward[1], s_forward[2]}, {s_up[0], s_up[1], s_up[2]}};
        GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, position);
        GrTransformVectors(GR_TRANSFORM_WORLD, false, 2, axes);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            child->m_position[axis] = position[0][axis];
            child->m_forward[axis] = axes[0][axis];
            child->m_up[axis] = axes[1][axis];
        }
        child->m_flags |= MODEL_FLAG_DIRTY | MODEL_FLAG_ORIENTED;
        IModelImpostorFollow(child);
        return;
    }
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, point.position);
    if (child->m_grModel)
        GrModelSetTransform(child->m_grModel, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    for (uint32_t axis = 0; axis < 3; ++axis)
        child->m_position[axis] = point.position[axis];
}

// The emitters of slot: they are sorted by slot, so the running index passes
// over those of slots that no bone carries.
void IPlaceEmitters(CModel* model, uint32_t slot, const ModelActionPoint& point, uint32_t* emitterIndex) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    for (; *emitterIndex < geom.m_emitterCount; ++*emitterIndex) {
        const uint8_t* const record = geom.m_emitters + (size_t)*emitterIndex * MDL_EMITTER_BYTES;
        const uint32_t emitterSlot = record[EMITTER_ACTION_POINT];
        if (emitterSlot > slot)
            return;
        if (emitterSlot < slot)
            continue;
        const uint32_t cloud = geom.m_emitterClouds[*emitterIndex];
        // The clouds are made by the build; a model without them, or
        // without this one, places none.
        if (cloud >= model->m_cloudCount || !model->m_clouds[cloud].cloud)
            continue;
        const int32_t transform =
            (int32_t)ByteLoadLe32(geom.m_sClouds + (size_t)cloud * MDL_CLOUD_BYTES + CLOUD_TRANSFORM);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, point.position);
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrModelLoadWorldTransform(model->m_grModel, transform < 0 ? 0 : (uint32_t)transform);
        GrTransformInvert(GR_TRANSFORM_WORLD);
        GrCloudSetEmitterTransform(model->m_clouds[cloud].cloud, geom.m_emitterOrdinals[*emitterIndex]);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}

void IPlaceActionPoint(CModel* model, uint32_t slotIndex) {
    const CModelSkeleton& skel = model->m_skel->m_skel;
    ASSERT(slotIndex < skel.m_actionPointCount && slotIndex < model->m_actionPointCount);
    const ModelActionPoint& point = skel.m_actionPoints[slotIndex];
    ModelActionSlot& slot = model->m_actionPoints[slotIndex];
    if (slot.links) {
        for (CModel* const child : *slot.links)
            IPlaceChild(child, point);
    }
    float position[1][3] = {{point.position[0], point.position[1], point.position[2]}};
    GrTransformPoints(GR_TRANSFORM_WORLD, false, 1, position);
    for (uint32_t axis = 0; axis < 3; ++axis)
        slot.position[axis] = position[0][axis];
    IModelPlaceStreakEmitters(model, slotIndex);
    float direction[1][3] = {{s_forward[0], s_forward[1], s_forward[2]}};
    GrTransformVectors(GR_TRANSFORM_WORLD, false, 1, direction);
    for (uint32_t axis = 0; axis < 3; ++axis)
        slot.direction[axis] = direction[0][axis];
}

// The time of a light track's keys strictly increases; the file converts
// them from seconds unchecked, and times that collapsed read as no keys.
bool ITimesIncrease(const uint8_t* times, uint32_t count) {
    for (uint32_t key = 1; key < count; ++key) {
        if ((int32_t)ByteLoadLe32(times + (size_t)key * 4) <=
            (int32_t)ByteLoadLe32(times + (size_t)(key - 1) * 4))
            return false;
    }
    return true;
}

// A float track of the light record at its place; true when it had keys.
bool ILightFloat(const uint8_t* track, uint32_t count, int32_t time, float* out) {
    if (!count || !ITimesIncrease(track, count))
        return false;
    const uint8_t* values = track + (size_t)count * 4;
    const ModelKeySpot spot = IModelKeyFindBytes(track, count, time);
    const float a = ByteLoadLeF32(values + (size_t)spot.segment * 4);
    const float b = count == 1 ? a : ByteLoadLeF32(values + (size_t)(spot.segment + 1) * 4);
    *out = a + spot.fraction * (b - a);
    return true;
}

void ISetSubmodelVisible(CModel* model, uint32_t submodel, bool on) {
    if (submodel >= IModelGetSubmodelCount(model))
        return;
    GrModelSetSubmodelVisible(model->m_grModel, submodel, on);
    if (model->m_flags & MODEL_FLAG_EFFECT_MODEL && model->m_grEffectModel)
        GrModelSetSubmodelVisible(model->m_grEffectModel, submodel, on);
}

void IRunVisAction(CModel* model, uint32_t type, uint32_t index, bool on) {
    switch (type) {
    case MDL_VIS_GEOSET:
    case VIS_SUBMODEL:
        ISetSubmodelVisible(model, index, on);
        return;
    case VIS_LIGHT:
        if (index < model->m_lightCount) {
            if (on)
                GrLightEnable(model->m_lights[index]);
            else
                GrLightDisable(model->m_lights[index]);
        }
        return;
    case MDL_VIS_CLOUD:
        if (index < model->m_cloudCount)
            model->m_clouds[index].flag = on ? 1 : 0;
        return;
    case MDL_VIS_ACTION_POINT:
        if (index < model->m_actionPointCount)
            model->m_actionPoints[index].valid = on ? 1 : 0;
        return;
    case MDL_VIS_CLOTH:
        // A cloth the build left out has no submodel to show.
        if (const uint32_t submodel = IModelGetPartSubmodel(model, MODEL_PART_CLOTH, index);
            submodel != MODEL_NO_SUBMODEL)
            ISetSubmodelVisible(model, submodel, on);
        return;
    default:
        break;
    }
    ASSERTMSG(false, "No valid case for switch variable 'vo->type'");
}

} // namespace

const CModelSkeleton* IModelSequenceSkeleton(const CModel* model, const ModelSequence* sequence) {
    const CModelSkeletonResource* const resource = IModelSequenceResource(model, sequence);
    return resource ? &resource->m_skel : nullptr;
}

void IModelEvalBones(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!(model->m_flags & MODEL_FLAG_BUILT) || !model->m_grModel)
        return;
    ModelSkeletonEval eval = {};
    IModelEvalFill(model, frame, &eval);
    s_boneWorld.SetCount(eval.boneCount);
    IModelEvalSkeleton(eval, s_boneWorld.Data());

    const CModelSkeleton& own = model->m_skel->m_skel;
    uint32_t transform = 0;
    uint32_t light = 0;
    uint32_t slot = 0;
    GrTransformPush(GR_TRANSFORM_WORLD);
    for (uint32_t bone = 0; bone < eval.boneCount; ++bone) {
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &s_boneWorld[bone]);
        // The model's own skeleton says what rides on a bone: its action
        // point table and slots are the ones its counts were checked against.
        const uint32_t flags = own.m_bones[bone].flags;
        if (flags & MODEL_BONE_LIGHT)
            IPlaceLight(model, light++);
        const uint32_t points = (flags >> MDL_BONE_ACTION_POINT_SHIFT) & MDL_BONE_ACTION_POINT_MASK;
        for (uint32_t point = 0; point < points; ++point)
            IPlaceActionPoint(model, slot++);
        if (flags & MODEL_BONE_NO_TRANSFORM)
            continue;
        GrModelSetTransform(model->m_grModel, transform);
        if (model->m_flags & MODEL_FLAG_EFFECT_MODEL && model->m_grEffectModel)
            GrModelSetTransform(model->m_grEffectModel, transform);
        ++transform;
    }
    // An emitter is placed in its cloud's space, and the cloud may ride the
    // slot's own bone or a later one: only once every bone of this frame is
    // stored does the cloud's transform hold this frame's pose.
    slot = 0;
    uint32_t emitter = 0;
    for (uint32_t bone = 0; bone < eval.boneCount; ++bone) {
        const uint32_t points =
            (own.m_bones[bone].flags >> MDL_BONE_ACTION_POINT_SHIFT) & MDL_BONE_ACTION_POINT_MASK;
        if (!points)
            continue;
        GrTransformLoadMatrix(GR_TRANSFORM_WORLD, &s_boneWorld[bone]);
        for (uint32_t point = 0; point < points; ++point, ++slot)
            IPlaceEmitters(model, slot, own.m_actionPoints[slot], &emitter);
    }
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

void IModelEvalTexTransforms(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!model->m_grModel)
        return;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const ModelAnimState& anim = model->m_anim;
    for (uint32_t index = 0; index < skel.m_texAnimCount; ++index) {
        const ModelTexAnim& texAnim = skel.m_texAnims[index];
        const int32_t time = IModelTexAnimTime(texAnim, anim.primary.time, frame.globalTime);
        const bool blend = frame.weight != 0.0f && !(texAnim.flags & MODEL_TEXANIM_GLOBAL_TIME);
        const float keep = 1.0f - frame.weight;
        float offset[3] = {texAnim.baseOffset[0], texAnim.baseOffset[1], texAnim.baseOffset[2]};
        if (texAnim.offset.count) {
            float value[3];
            IModelKeyValue(texAnim.offset, 3, time, value);
            if (blend) {
                float other[3];
                IModelKeyValue(texAnim.offset, 3, anim.secondary.time, other);
                for (uint32_t axis = 0; axis < 3; ++axis)
                    value[axis] = keep * value[axis] + frame.weight * other[axis];
            }
            for (uint32_t axis = 0; axis < 3; ++axis)
                offset[axis] += value[axis];
        }
        GrTransformPush(GR_TRANSFORM_TEXTURE);
        GrTransformLoadIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, offset);
        if (texAnim.scale.count) {
            float scale[3];
            IModelKeyValue(texAnim.scale, 3, time, scale);
            if (blend) {
                float other[3];
                IModelKeyValue(texAnim.scale, 3, anim.secondary.time, other);
                for (uint32_t axis = 0; axis < 3; ++axis)
                    scale[axis] = keep * scale[axis] + frame.weight * other[axis];
            }
            // The stack refuses a zero factor, which only a broken file gives.
            if (scale[0] != 0.0f && scale[1] != 0.0f && scale[2] != 0.0f)
                GrTransformScale(GR_TRANSFORM_TEXTURE, scale);
        }
        const float centre[3] = {-0.5f, -0.5f, 0.0f};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, centre);
        if (texAnim.flags & MODEL_TEXANIM_TEXTURE_SPACE) {
            const float back[3] = {0.5f, 0.5f, 0.0f};
            const float flip[3] = {0.5f, -0.5f, 1.0f};
            GrTransformTranslate(GR_TRANSFORM_TEXTURE, back);
            GrTransformScale(GR_TRANSFORM_TEXTURE, flip);
        }
        GrModelSetTexTransform(model->m_grModel, index);
        GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    }
}

void IModelEvalVisibility(CModel* model) {
    ASSERT(model);
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t tracks =
        skel.m_visTrackCount < MDL_VIS_TRACK_MAX ? skel.m_visTrackCount : MDL_VIS_TRACK_MAX;
    for (uint32_t index = 0; index < tracks; ++index) {
        const uint32_t bit = 1u << index;
        const bool shown =
            IModelVisTrackShown(skel.m_visTracks[index], model->m_visBits, model->m_anim.primary.time);
        if (shown == ((model->m_visBits & bit) != 0))
            continue;
        if (shown)
            model->m_visBits |= bit;
        else
            model->m_visBits &= ~bit;
        if (index >= geom.m_visCount || !model->m_grModel)
            continue;
        const uint8_t* const record = geom.m_visRecords[index];
        const uint32_t actions = ByteLoadLe32(record);
        for (uint32_t action = 0; action < actions; ++action) {
            const uint8_t* const entry = record + 4 + (size_t)action * 8;
            IRunVisAction(model, ByteLoadLe32(entry), ByteLoadLe32(entry + 4), shown);
        }
    }
}

void IModelEvalLights(CModel* model) {
    ASSERT(model);
    const CModelGeometry& geom = model->m_geom->m_geom;
    const int32_t time = model->m_anim.primary.time;
    for (uint32_t index = 0; index < geom.m_lightAnimCount; ++index) {
        const uint8_t* const record = geom.m_lightAnims[index];
        const uint32_t lightId = ByteLoadLe32(record + 4);
        ASSERTMSG(lightId, "anim->lightId");
        const uint32_t light = lightId - 1;
        ASSERTMSG(light < geom.m_lightCount, "lightIndex<m_geom->m_lightCount");
        if (light >= model->m_lightCount)
            continue;
        const uint8_t* const base = geom.m_lights + (size_t)light * MDL_LIGHT_BYTES;
        uint8_t colour[3] = {base[1], base[2], base[3]};
        float intensity = ByteLoadLeF32(base + LIGHT_INTENSITY);
        float nearRange = ByteLoadLeF32(base + LIGHT_NEAR);
        float farRange = ByteLoadLeF32(base + LIGHT_FAR);

        const uint8_t* track = record + MDL_LIGHT_ANIM_HEAD_BYTES;
        const uint32_t colourKeys = ByteLoadLe32(record + 8);
        if (colourKeys && ITimesIncrease(track, colourKeys))
            IModelKeyBytes(track, track + (size_t)colourKeys * 4, colourKeys, 3, time, colour);
        track += (size_t)colourKeys * 7;
        float* const floats[3] = {&intensity, &nearRange, &farRange};
        for (uint32_t kind = 0; kind < 3; ++kind) {
            const uint32_t keys = ByteLoadLe32(record + 12 + 4 * kind);
            ILightFloat(track, keys, time, floats[kind]);
            track += (size_t)keys * 8;
        }
        GrLightSetColor(model->m_lights[light], colour, intensity);
        if (farRange != 0.0f && IModelLightHasRange(geom, light))
            GrLightSetRange(model->m_lights[light], nearRange, farRange);
    }
}
