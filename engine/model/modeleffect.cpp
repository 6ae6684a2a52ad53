// The per-frame steps of the effects a model carries, and the evaluation of
// a whole model in the update's order.
#include "engine/model/modelevalint.h"

#include "engine/gr/grcloud.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// Emitter record: word 4 its action point (low byte). Cloud record: word 20
// its emitter count. A cloud numbers its emitters in a byte.
constexpr uint32_t EMITTER_ACTION_POINT = 16;
constexpr uint32_t CLOUD_EMITTER_COUNT = 80;
constexpr uint32_t CLOUD_EMITTERS_MAX = 256;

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

bool IModelEvalPose(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!(model->m_flags & MODEL_FLAG_BUILT))
        return false;
    IModelEvalBones(model, frame);
    IModelEvalTexTransforms(model, frame);
    IModelEvalVisibility(model);
    const bool clouds = IModelEvalClouds(model, frame);
    IModelEvalLights(model);
    return clouds;
}
