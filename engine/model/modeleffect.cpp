// The per-frame steps of the effects a model carries, and the evaluation of
// a whole model in the update's order.
#include "engine/model/modelevalint.h"

#include "engine/gr/grcloth.h"
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtransform.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cmath>

namespace {

// Emitter record: word 4 its action point (low byte). Cloud record: word 20
// its emitter count. A cloud numbers its emitters in a byte.
constexpr uint32_t EMITTER_ACTION_POINT = 16;
constexpr uint32_t CLOUD_EMITTER_COUNT = 80;
constexpr uint32_t CLOUD_EMITTERS_MAX = 256;

// Cloth head: u8 rigidness (the relaxation passes, 1 to 31) and the f32
// gravity factor before it. Gravity pulls 980 units a second squared.
constexpr uint32_t CLOTH_GRAVITY = 13;
constexpr uint32_t CLOTH_RIGIDNESS = 17;
constexpr uint32_t CLOTH_RIGIDNESS_MAX = 31;
constexpr float CLOTH_GRAVITY_PULL = 980.0f;

// Lightning system words: flags, then the source and target counts at words
// 10 and 11. Sources are {slot, shape, period, spread min, spread max,
// target mask}, targets {slot, shape, spread min, spread max}. Flag bit 1
// takes the endpoints from parameters 1 and 2; bit 0 alone takes only the
// targets' height from parameter 2.
constexpr uint32_t LIGHTNING_SOURCES = 10;
constexpr uint32_t LIGHTNING_TARGETS = 11;
constexpr uint32_t LIGHTNING_FLAG_PARAM_HEIGHT = 0x1;
constexpr uint32_t LIGHTNING_FLAG_PARAMS = 0x2;
// The build makes the bolts on the root's transform.
constexpr uint32_t LIGHTNING_TRANSFORM = 0;

bool IEmitterEnabled(const CModel* model, uint32_t emitter, uint32_t cloud) {
    if (!model->m_clouds[cloud].flag)
        return false;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const uint32_t slot = geom.m_emitters[(size_t)emitter * MDL_EMITTER_BYTES + EMITTER_ACTION_POINT];
    // An emitter on no slot of the skeleton is carried by the model itself.
    return slot >= model->m_actionPointCount || model->m_actionPoints[slot].valid;
}

} // namespace

bool IModelEvalClouds(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!model->m_cloudCount)
        return false;
    if (frame.delta > 0)
        model->m_cloudTime += frame.delta;
    if (model->m_cloudTime < MODEL_CLOUD_STEP_TIME)
        return true;
    const float seconds = (float)model->m_cloudTime * MODEL_TIME_SECONDS;
    model->m_cloudTime = 0;

    const CModelGeometry& geom = model->m_geom->m_geom;
    bool alive = false;
    for (uint32_t cloud = 0; cloud < model->m_cloudCount; ++cloud) {
        // A cloud the build left out has nothing to step.
        if (!model->m_clouds[cloud].cloud)
            continue;
        int enabled[CLOUD_EMITTERS_MAX] = {};
        uint32_t count = ByteLoadLe32(geom.m_sClouds + (size_t)cloud * MDL_CLOUD_BYTES + CLOUD_EMITTER_COUNT);
        if (count > CLOUD_EMITTERS_MAX)
            count = CLOUD_EMITTERS_MAX;
        for (uint32_t emitter = 0; emitter < geom.m_emitterCount; ++emitter) {
            if (geom.m_emitterClouds[emitter] != cloud)
                continue;
            enabled[geom.m_emitterOrdinals[emitter]] = IEmitterEnabled(model, emitter, cloud) ? 1 : 0;
        }
        if (GrCloudUpdate(model->m_clouds[cloud].cloud, seconds, frame.wind, count, enabled))
            alive = true;
    }
    return alive;
}

void IModelEvalCloth(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    const CModelGeometry& geom = model->m_geom->m_geom;
    const bool switchLevel = frame.clothLevelSwitch && frame.clothReduced != model->m_clothReduced;
    if (switchLevel)
        model->m_clothReduced = frame.clothReduced;
    const float seconds = (float)frame.delta * MODEL_TIME_SECONDS;
    for (uint32_t cloth = 0; cloth < model->m_clothCount && cloth < geom.m_clothCount; ++cloth) {
        // A cloth the build left out has nothing to step.
        if (!model->m_iCloths[cloth])
            continue;
        if (switchLevel)
            GrClothSetLod(model->m_iCloths[cloth], frame.clothReduced ? 1 : 0);
        const uint8_t* const head = model->m_geom->m_geom.m_clothHdrs[cloth];
        const uint32_t rigidness = head[CLOTH_RIGIDNESS];
        const float gravity = ByteLoadLeF32(head + CLOTH_GRAVITY);
        // The file's checks leave these raw: a cloth relaxed no times or
        // past the layer's passes, or weighed by no number, hangs still
        // rather than stop the program or fly off.
        if (rigidness < 1 || rigidness > CLOTH_RIGIDNESS_MAX || !(gravity > 0.0f) || !std::isfinite(gravity))
            continue;
        const uint32_t submodel = IModelGetPartSubmodel(model, MODEL_PART_CLOTH, cloth);
        if (submodel == MODEL_NO_SUBMODEL)
            continue;
        const Coord3f force = {frame.wind[0] / gravity, frame.wind[1] / gravity,
                               frame.wind[2] / gravity + CLOTH_GRAVITY_PULL * gravity};
        GrClothUpdate(model->m_iCloths[cloth], seconds, rigidness, model->m_grModel, submodel, &force,
                      gravity);
    }
}

namespace {

// The bolts are drawn in their own space, the root's transform: the world
// stack holds it while the endpoints are placed, and every world point is
// carried back into it. Slot positions are the world's; taken as they are,
// they would be moved by the model's place a second time.

// A world point carried back into the bolts' space.
void IIntoBoltSpace(const float world[3], float out[3]) {
    float point[1][3] = {{world[0], world[1], world[2]}};
    GrTransformPoints(GR_TRANSFORM_WORLD, true, 1, point);
    for (uint32_t axis = 0; axis < 3; ++axis)
        out[axis] = point[0][axis];
}

// An endpoint's place: its slot's, where the animation has put one.
bool ISlotPosition(const CModel* model, uint32_t slot, float out[3], bool* visible) {
    *visible = false;
    if (slot >= model->m_actionPointCount)
        return false;
    const ModelActionSlot& point = model->m_actionPoints[slot];
    for (uint32_t axis = 0; axis < 3; ++axis) {
        if (!std::isfinite(point.position[axis]))
            return false;
    }
    IIntoBoltSpace(point.position, out);
    *visible = point.valid != 0;
    return true;
}

// A parameter's point, which the game gives in the world.
void IParamPoint(const CModel* model, uint32_t param, float out[3]) {
    IIntoBoltSpace(model->m_params[param], out);
}

uint32_t IShape(uint32_t fileShape) {
    return fileShape < GR_LIGHTNING_SHAPES ? fileShape : 0;
}

void IPlaceSources(CModel* model, HGrLightning lightning, uint32_t flags, const uint8_t* sources,
                   uint32_t count, uint32_t* mask) {
    for (uint32_t n = 0; n < count; ++n) {
        const uint8_t* const source = sources + (size_t)n * MDL_LIGHTNING_SOURCE_BYTES;
        float position[3];
        bool visible = false;
        bool placed = ISlotPosition(model, ByteLoadLe32(source), position, &visible);
        if (flags & LIGHTNING_FLAG_PARAMS) {
            IParamPoint(model, 1, position);
            placed = true;
        }
        if (!placed)
            continue;
        const float spread[2] = {ByteLoadLeF32(source + 12), ByteLoadLeF32(source + 16)};
        GrLightningSetSource(lightning, n, IShape(ByteLoadLe32(source + 4)), ByteLoadLeF32(source + 8),
                             spread, position, ByteLoadLe32(source + 20));
        if (visible && n < 32)
            *mask |= 1u << n;
    }
}

void IPlaceTargets(CModel* model, HGrLightning lightning, uint32_t flags, const uint8_t* targets,
                   uint32_t count, uint32_t* mask) {
    for (uint32_t n = 0; n < count && n < GR_LIGHTNING_MAX_TARGETS; ++n) {
        const uint8_t* const target = targets + (size_t)n * MDL_LIGHTNING_TARGET_BYTES;
        float position[3];
        bool visible = false;
        bool placed = ISlotPosition(model, ByteLoadLe32(target), position, &visible);
        if (flags & (LIGHTNING_FLAG_PARAMS | LIGHTNING_FLAG_PARAM_HEIGHT)) {
            float param[3];
            IParamPoint(model, 2, param);
            if (flags & LIGHTNING_FLAG_PARAMS) {
                for (uint32_t axis = 0; axis < 3; ++axis)
                    position[axis] = param[axis];
                placed = true;
            } else {
                position[2] = param[2];
            }
        }
        if (!placed)
            continue;
        const float spread[2] = {ByteLoadLeF32(target + 8), ByteLoadLeF32(target + 12)};
        GrLightningSetTarget(lightning, n, IShape(ByteLoadLe32(target + 4)), spread, position);
        if (visible)
            *mask |= 1u << n;
    }
}

void IPlaceLightning(CModel* model, const ModelEvalFrame& frame) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    const float seconds = (float)frame.delta * MODEL_TIME_SECONDS;
    uint64_t firstSource = 0;
    uint64_t firstTarget = 0;
    for (uint32_t system = 0; system < geom.m_lightningSystemCount; ++system) {
        const uint8_t* const record = geom.m_lightningSystems + (size_t)system * MDL_LIGHTNING_SYSTEM_BYTES;
        const uint32_t flags = ByteLoadLe32(record);
        const uint32_t sources = ByteLoadLe32(record + 4 * LIGHTNING_SOURCES);
        const uint32_t targets = ByteLoadLe32(record + 4 * LIGHTNING_TARGETS);
        // A system the build left out has nothing to move.
        const HGrLightning lightning =
            system < model->m_lightningCount ? model->m_lightnings[system] : nullptr;
        if (lightning) {
            uint32_t sourceMask = 0;
            uint32_t targetMask = 0;
            IPlaceSources(model, lightning, flags,
                          geom.m_lightningSources + (size_t)firstSource * MDL_LIGHTNING_SOURCE_BYTES, sources,
                          &sourceMask);
            IPlaceTargets(model, lightning, flags,
                          geom.m_lightningTargets + (size_t)firstTarget * MDL_LIGHTNING_TARGET_BYTES, targets,
                          &targetMask);
            GrLightningUpdate(lightning, seconds, sourceMask, targetMask);
        }
        firstSource += sources;
        firstTarget += targets;
    }
}

} // namespace

void IModelEvalLightning(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!model->m_lightningCount || !model->m_grModel)
        return;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrModelLoadWorldTransform(model->m_grModel, LIGHTNING_TRANSFORM);
    IPlaceLightning(model, frame);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

bool IModelEvalPose(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!(model->m_flags & MODEL_FLAG_BUILT))
        return false;
    IModelEvalBones(model, frame);
    IModelEvalTexTransforms(model, frame);
    IModelEvalColors(model, frame);
    IModelEvalShaderInputs(model, frame);
    IModelEvalVisibility(model);
    const bool clouds = IModelEvalClouds(model, frame);
    IModelEvalCloth(model, frame);
    IModelEvalLightning(model, frame);
    IModelEvalStreaks(model, frame);
    IModelEvalLights(model);
    return clouds;
}
