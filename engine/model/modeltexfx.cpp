// Texture effects of an instance.
//
// An instance carries up to four texture effect ids, a set kept sorted from
// the largest down and packed one id a byte from the low byte up, which is
// the key of the normal material set it draws with. While materials stand
// in, the set built for a key draws as any other; the ids and the set's key
// are what the material build will read.

#include "engine/model/model.h"
#include "engine/model/modelint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelres.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"

namespace {

constexpr uint32_t EFFECT_ID_MAX = 255;
constexpr uint32_t EFFECT_SLOTS = 4;

// The first place whose id is not greater than id; EFFECT_SLOTS when none.
uint32_t EffectPlace(const uint8_t ids[EFFECT_SLOTS], uint32_t id) {
    uint32_t place = 0;
    while (place < EFFECT_SLOTS && ids[place] > id)
        ++place;
    return place;
}

uint32_t EffectKey(const uint8_t ids[EFFECT_SLOTS]) {
    return (uint32_t)ids[0] | (uint32_t)ids[1] << 8 | (uint32_t)ids[2] << 16 | (uint32_t)ids[3] << 24;
}

// The normal set again for the new key, on the graphics model.
void RebuildNormalSet(CModel* model) {
    IModelGetNormalMaterials(model, EffectKey(model->m_effectIds));
    model->ApplyFadeMaterials();
}

} // namespace

int ModelAddEffect(HModel model, uint32_t effectId) {
    CModel* const instance = IModelGet(model);
    ASSERTMSG(effectId <= EFFECT_ID_MAX, "id<=255");
    // Id 0 marks an empty place: it is no effect to add.
    if (!effectId || !(instance->m_flags & MODEL_FLAG_BUILT))
        return 0;
    uint8_t* const ids = instance->m_effectIds;
    const uint32_t place = EffectPlace(ids, effectId);
    if (place == EFFECT_SLOTS || ids[place] == effectId)
        return 0;
    // The smallest id falls out of a full set.
    for (uint32_t slot = EFFECT_SLOTS - 1; slot > place; --slot)
        ids[slot] = ids[slot - 1];
    ids[place] = (uint8_t)effectId;
    RebuildNormalSet(instance);
    return 1;
}

void ModelRemoveEffect(HModel model, uint32_t effectId) {
    CModel* const instance = IModelGet(model);
    ASSERTMSG(effectId <= EFFECT_ID_MAX, "id<=255");
    if (!effectId || !(instance->m_flags & MODEL_FLAG_BUILT))
        return;
    uint8_t* const ids = instance->m_effectIds;
    const uint32_t place = EffectPlace(ids, effectId);
    if (place == EFFECT_SLOTS || ids[place] != effectId)
        return;
    for (uint32_t slot = place; slot + 1 < EFFECT_SLOTS; ++slot)
        ids[slot] = ids[slot + 1];
    ids[EFFECT_SLOTS - 1] = 0;
    RebuildNormalSet(instance);
}
