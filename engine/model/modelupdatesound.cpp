// What a model's update does for its sounds and particles: the sounds it
// plays follow the model, the key values their scripts read, and the
// particle emitters stopped when the model's own animation is done.
//
// A model keeps two lists of playing sounds, the ones its sequence events
// started and the ones its build started, each with an offset in model
// space. A sound that has ended is closed and dropped in the next update
// that places the sounds; while any sound lives the model keeps placing
// them.

#include "engine/model/modelupdateint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "engine/gr/grcloud.h"
#include "engine/sound/snd.h"

#include <algorithm>

namespace {

// Places the list's sounds by the rows; ended sounds are closed and leave
// the list, the last one taking their place. Whether any sound lives.
bool IModelPlaceSounds(TArray<ModelSoundEntry>* sounds, const float rows[3][4]) {
    uint32_t index = 0;
    while (index < sounds->Count()) {
        const ModelSoundEntry& entry = (*sounds)[index];
        float world[3];
        for (uint32_t row = 0; row < 3; ++row)
            world[row] = rows[row][0] * entry.offset[0] + rows[row][1] * entry.offset[1] +
                         rows[row][2] * entry.offset[2] + rows[row][3];
        if (SndSetPosition(entry.sound, Coord3f{world[0], world[1], world[2]})) {
            ++index;
            continue;
        }
        HandleClose((HHandle)entry.sound);
        (*sounds)[index] = sounds->Last();
        sounds->Pop();
    }
    return sounds->Count() != 0;
}

void IModelSetSoundValues(TArray<ModelSoundEntry>& sounds, uint32_t key, int32_t value) {
    for (const ModelSoundEntry& entry : sounds)
        SndSetScriptValue(entry.sound, key, value);
}

} // namespace

void IModelUpdateSounds(CModel* model) {
    ASSERT(model);
    model->m_flags &= ~MODEL_FLAG_SOUNDS_MADE;
    const Coord3f position = {model->m_position[0], model->m_position[1], model->m_position[2]};
    const Coord3f forward = {model->m_forward[0], model->m_forward[1], model->m_forward[2]};
    const Coord3f up = {model->m_up[0], model->m_up[1], model->m_up[2]};
    float rows[3][4];
    ModelCalcTransform(&position, &forward, &up, 1.0f, rows[0], rows[1], rows[2]);
    const bool eventSounds = IModelPlaceSounds(&model->m_eventSounds, rows);
    const bool buildSounds = IModelPlaceSounds(&model->m_sounds, rows);
    if (eventSounds || buildSounds)
        model->m_flags |= MODEL_FLAG_SOUNDS_MADE;
}

float IModelStopParticles(CModel* model, bool hide) {
    ASSERT(model);
    float longest = 0.0f;
    for (uint32_t cloud = 0; cloud < model->m_cloudCount; ++cloud) {
        if (model->m_clouds[cloud].cloud)
            longest = std::max(longest, GrCloudStop(model->m_clouds[cloud].cloud));
    }
    if (hide)
        model->m_flags |= MODEL_FLAG_PARTICLES_STOPPED;
    for (uint32_t slot = 0; slot < model->m_actionPointCount; ++slot) {
        const TArray<CModel*>* links = model->m_actionPoints[slot].links;
        if (!links)
            continue;
        for (CModel* child : *links)
            longest = std::max(longest, IModelStopParticles(child, hide));
    }
    return longest;
}

float ModelStopParticles(HModel model, int hide) {
    return IModelStopParticles(IModelGet(model), hide != 0);
}

void ModelSetSoundValue(HModel model, uint32_t key, int32_t value) {
    CModel* const instance = IModelGet(model);
    TArray<ModelSoundValue>& values = instance->m_soundValues;
    const ModelSoundValue* found =
        std::lower_bound(values.begin(), values.end(), key,
                         [](const ModelSoundValue& entry, uint32_t k) { return entry.key < k; });
    const uint32_t index = (uint32_t)(found - values.begin());
    if (index < values.Count() && values[index].key == key) {
        if (values[index].value == (uint32_t)value)
            return;
        values[index].value = (uint32_t)value;
    } else {
        values.Insert({key, (uint32_t)value}, index);
    }
    IModelSetSoundValues(instance->m_eventSounds, key, value);
    IModelSetSoundValues(instance->m_sounds, key, value);
}
