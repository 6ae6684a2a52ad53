// The placement calls of model handles: where a model stands, which way it
// faces and how large it is drawn.
//
// Forward and up come from game code that computes them; a vector that is not
// of unit length is logged and, where up is checked too, replaced by the
// defaults, so that a bad vector never skews or flattens the model. A scale
// out of range is the caller's fault and fatal.

#include "engine/model/modelimpint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelviewint.h"

#include "base/os/core/err.h"

namespace {

constexpr Coord3f MODEL_PLACE_FORWARD = {0.0f, 1.0f, 0.0f};
constexpr Coord3f MODEL_PLACE_UP = {0.0f, 0.0f, -1.0f};
constexpr float MODEL_PLACE_SCALE_LIMIT = 10000.0f;

void IModelPlace(CModel* model, const Coord3f* position, const Coord3f& forward, const Coord3f& up,
                 bool oriented) {
    ASSERT(position);
    model->m_position[0] = position->x;
    model->m_position[1] = position->y;
    model->m_position[2] = position->z;
    model->m_forward[0] = forward.x;
    model->m_forward[1] = forward.y;
    model->m_forward[2] = forward.z;
    model->m_up[0] = up.x;
    model->m_up[1] = up.y;
    model->m_up[2] = up.z;
    if (oriented)
        model->m_flags |= MODEL_FLAG_ORIENTED;
    else
        model->m_flags &= ~MODEL_FLAG_ORIENTED;
    model->m_flags |= MODEL_FLAG_DIRTY;
    IModelImpostorFollow(model);
}

} // namespace

int ModelSetPosition(HModel model, const Coord3f* position, const Coord3f* forward, const Coord3f* up) {
    CModel* iModel = IModelGet(model);
    Coord3f placedForward;
    Coord3f placedUp;
    IModelViewCheckPlacement(forward, up, true, &placedForward, &placedUp);
    IModelPlace(iModel, position, placedForward, placedUp, true);
    return 0;
}

void ModelSetPositionForward(HModel model, const Coord3f* position, const Coord3f* forward) {
    CModel* iModel = IModelGet(model);
    Coord3f placedForward;
    Coord3f placedUp;
    IModelViewCheckPlacement(forward, nullptr, false, &placedForward, &placedUp);
    IModelPlace(iModel, position, placedForward, placedUp, true);
}

void ModelSetOrigin(HModel model, const Coord3f* position) {
    IModelPlace(IModelGet(model), position, MODEL_PLACE_FORWARD, MODEL_PLACE_UP, false);
}

void ModelSetScale(HModel model, float scale) {
    CModel* iModel = IModelGet(model);
    // Written so that a NaN fails the first test.
    ASSERTMSG(scale > 0, "scale>0");
    ASSERTMSG(scale < MODEL_PLACE_SCALE_LIMIT, "scale<10000.0f");
    iModel->m_scale = scale;
    iModel->m_flags |= MODEL_FLAG_DIRTY;
}

float ModelGetScale(HModel model) {
    return IModelGet(model)->m_scale;
}

Coord3f IModelPlaceWithoutScale(const CModel& model, const float offset[3]) {
    const Coord3f position = {model.m_position[0], model.m_position[1], model.m_position[2]};
    const Coord3f forward = {model.m_forward[0], model.m_forward[1], model.m_forward[2]};
    const Coord3f up = {model.m_up[0], model.m_up[1], model.m_up[2]};
    float rows[3][4];
    ModelCalcTransform(&position, &forward, &up, 1.0f, rows[0], rows[1], rows[2]);
    float out[3];
    for (uint32_t row = 0; row < 3; ++row)
        out[row] =
            rows[row][0] * offset[0] + rows[row][1] * offset[1] + rows[row][2] * offset[2] + rows[row][3];
    return Coord3f{out[0], out[1], out[2]};
}
