// The instance's side of its material sets: which sets it asks for, the
// shade modes, the colour parameter and the replacement of a blit texture.

#include "engine/model/modelmtlsetint.h"

#include "base/os/core/err.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdlgeometry.h"
#include "engine/model/mdlskeleton.h"
#include "engine/model/modelint.h"
#include "engine/model/modelres.h"
#include "engine/model/modeltexint.h"

#include <cmath>

namespace {

enum : uint32_t {
    SHADE_MODE_NORMAL = 0,
    SHADE_MODE_MIP = 1,
    SHADE_MODE_PART_COUNT = 2,
};

// The parts counted by the part-count display at which it turns red.
constexpr uint32_t PART_COUNT_RED = 15;
constexpr uint32_t PART_COUNT_STEP = 51;

} // namespace

uint32_t IModelEffectKey(const CModel* model) {
    const uint8_t* const ids = model->m_effectIds;
    return (uint32_t)ids[0] | (uint32_t)ids[1] << 8 | (uint32_t)ids[2] << 16 | (uint32_t)ids[3] << 24;
}

uint32_t IModelShadeKey(const CModel* model) {
    switch (model->m_shadeMode) {
    case SHADE_MODE_MIP:
        return MODEL_MTL_SET_MIP;
    case SHADE_MODE_PART_COUNT:
        return MODEL_MTL_SET_PART_COUNT;
    default:
        return IModelEffectKey(model);
    }
}

namespace {

uint32_t Argb(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xFF000000 | red << 16 | green << 8 | blue;
}

// White for one part, through green and yellow, to red at PART_COUNT_RED.
uint32_t PartCountColor(uint32_t parts) {
    if (parts <= 5)
        return Argb(255 - PART_COUNT_STEP * parts, 255, 255 - PART_COUNT_STEP * parts);
    if (parts <= 10)
        return Argb(PART_COUNT_STEP * (parts - 5), 255, 0);
    const uint32_t over = (parts < PART_COUNT_RED ? parts : PART_COUNT_RED) - 10;
    return Argb(255, 255 - PART_COUNT_STEP * over, 0);
}

uint32_t PartCount(const CModel* model) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    return geom.m_geoCount + model->m_cloudCount + model->m_clothCount + geom.m_lightningSystemCount +
           geom.m_streakCount;
}

// A colour parameter's channel as a byte, rounded; values outside [0, 1]
// (or not numbers) stop at its ends rather than wrap.
uint32_t ChannelByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return (uint32_t)std::lround(scaled);
}

// Every geoset and cloth submodel the build made takes the colour.
void ColorSubmodels(CModel* model, uint32_t argb) {
    const CModelGeometry& geom = model->m_geom->m_geom;
    for (uint32_t geoset = 0; geoset < geom.m_geoCount; ++geoset) {
        const uint32_t submodel = IModelGetPartSubmodel(model, MODEL_PART_GEOSET, geoset);
        if (submodel != MODEL_NO_SUBMODEL)
            GrModelSetSubmodelColor(model->m_grModel, submodel, &argb);
    }
    for (uint32_t cloth = 0; cloth < model->m_clothCount; ++cloth) {
        const uint32_t submodel = IModelGetPartSubmodel(model, MODEL_PART_CLOTH, cloth);
        if (submodel != MODEL_NO_SUBMODEL)
            GrModelSetSubmodelColor(model->m_grModel, submodel, &argb);
    }
}

} // namespace

uint32_t IModelTexTransformBase(const CModel* model) {
    uint32_t base = model->m_skel->m_skel.m_texAnimCount;
    if (model->m_geom->m_geom.m_geometryFlags & MODEL_GEOMETRY_FLAG_RESERVE_TEX_IDENTITY_TRANSFORM)
        ++base;
    return base;
}

void IModelGetNormalMaterials(CModel* model, uint32_t key) {
    model->m_geom->GetMaterialSet(key, model->m_blitTextures, IModelTexTransformBase(model),
                                  &model->m_iOpaqueMtls, &model->m_flags);
}

void IModelGetFadeMaterials(CModel* model) {
    // The fade set's result flag marks the set, never the instance.
    uint32_t scratch = model->m_flags;
    model->m_geom->GetMaterialSet(MODEL_MTL_SET_FADE, model->m_blitTextures, IModelTexTransformBase(model),
                                  &model->m_fadeMtls, &scratch);
}

void IModelReleaseMaterials(CModel* model) {
    if (CModelMaterialSet* const set = model->m_iOpaqueMtls) {
        model->m_flags &= ~set->m_resultFlags;
        model->m_geom->ReleaseMaterialSet(set);
        model->m_iOpaqueMtls = nullptr;
    }
    if (CModelMaterialSet* const set = model->m_fadeMtls) {
        model->m_geom->ReleaseMaterialSet(set);
        model->m_fadeMtls = nullptr;
    }
}

void CModel::SetShadeMode(uint32_t mode) {
    if (mode > SHADE_MODE_PART_COUNT)
        return;
    if (!(m_flags & MODEL_FLAG_BUILT)) {
        m_shadeMode = mode;
        return;
    }
    if (mode == SHADE_MODE_PART_COUNT)
        m_flags &= ~MODEL_FLAG_NO_FADE_MTLS;
    m_shadeMode = mode;
    IModelGetNormalMaterials(this, IModelShadeKey(this));
    if (mode == SHADE_MODE_PART_COUNT) {
        ColorSubmodels(this, PartCountColor(PartCount(this)));
        // The display's colours are the submodels': the model keeps them
        // while it fades.
        m_flags |= MODEL_FLAG_NO_FADE_MTLS;
    }
    ApplyFadeMaterials();
}

void CModel::SetParam(uint32_t index, const float value[4]) {
    ASSERT(value);
    ASSERTMSG(index < MODEL_PARAMS, "No valid case for switch variable 'param'");
    for (uint32_t k = 0; k < 4; ++k)
        m_params[index][k] = value[k];
    if (!(m_flags & MODEL_FLAG_BUILT))
        return;
    switch (index) {
    case 0:
        if (m_flags & MODEL_FLAG_NO_FADE_MTLS)
            ColorSubmodels(this, Argb(ChannelByte(value[0]), ChannelByte(value[1]), ChannelByte(value[2])));
        break;
    case 1:
    case 2:
        break;
    case 3:
        m_flags |= MODEL_FLAG_MTLS_DIRTY;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'param'");
    }
}

void CModel::SetTexture(uint32_t blitTexId, HGrTexture texture) {
    ASSERTMSG(blitTexId < MODEL_NUM_TEX_BLITIDS, "blitTexId<MODEL_NUM_TEX_BLITIDS");
    const HGrTexture copy = texture ? (HGrTexture)HandleDuplicate((HHandle)texture) : nullptr;
    IModelReleaseMaterials(this);
    HandleCloseSafe((HHandle)m_blitTextures[blitTexId]);
    m_blitTextures[blitTexId] = copy;
    if (!(m_flags & MODEL_FLAG_BUILT))
        return;
    // An emptied slot goes back to the geometry's own texture.
    IModelLoadTextures(m_geom, m_flags & MODEL_FLAG_MTL_MODE, m_blitTextures, m_flags);
    IModelGetNormalMaterials(this, IModelShadeKey(this));
    IModelGetFadeMaterials(this);
    ApplyFadeMaterials();
    m_flags |= MODEL_FLAG_DIRTY;
}
