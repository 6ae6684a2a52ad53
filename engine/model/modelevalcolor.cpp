// Submodel colours: every submodel wears the model's colour (parameter 3)
// with the fade as its alpha, unless its material has a colour track, which
// then gives the colour and scales the fade's alpha. The step runs when the
// colour or fade changed (MODEL_FLAG_MTLS_DIRTY) and every frame for models
// whose skeleton has tracks; a model that takes one colour for every part
// (MODEL_FLAG_NO_FADE_MTLS) keeps what it was given.
//
// Which materials take their track: a geoset's or a cloth's when it is a
// binary material or a layered one without a pixel program; a cloud's or a
// lightning's when bit 0 of the material's second flags word is clear. Bit
// 2 of that word runs the track on the sequence's time, else on the global
// clock within the track's period. Streaks take the model's colour: their
// emitters colour themselves.
#include "engine/model/modelevalint.h"

#include "engine/gr/grmodel.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelbuildint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelkeysint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

// Where the records name their material: cloud record word 2, cloth head
// byte 8, lightning system word 1.
constexpr uint32_t CLOUD_MTL = 8;
constexpr uint32_t CLOTH_MTL = 8;
constexpr uint32_t LIGHTNING_MTL = 4;

constexpr uint32_t MTL_FLAGS2_NO_EFFECT_TRACK = 0x1;
constexpr uint32_t MTL_FLAGS2_SEQUENCE_TRACK = 0x4;

// A material's key, its second flags word and whether it has a pixel
// program; false for an index past the geometry's materials, which the
// build has refused already.
struct IMaterialInfo {
    uint32_t key;
    uint32_t flags2;
    bool binary;
    uint32_t pixelShader;
};

bool IMaterial(const CModelGeometry& geom, uint32_t mtlIndex, IMaterialInfo* info) {
    if (mtlIndex < geom.m_layeredMtlCount) {
        const MdlLayeredMtl& mtl = geom.m_layeredMtls[mtlIndex];
        *info = {mtl.animHash, mtl.flags2, false, mtl.pixelShaderId};
        return true;
    }
    const uint32_t binary = mtlIndex - geom.m_layeredMtlCount;
    if (binary >= geom.m_binaryMtls.mtlCount)
        return false;
    const MdlBinaryMtl& mtl = geom.m_binaryMtls.mtls[binary];
    *info = {mtl.animHash, mtl.flags2, true, 0};
    return true;
}

// The colour of a submodel whose material's track applies; false when
// none does.
bool ITrackColor(const CModel* model, uint32_t part, uint32_t mtlIndex, int64_t globalTime, float alphaScale,
                 uint32_t* argb) {
    IMaterialInfo info;
    if (!IMaterial(model->m_geom->m_geom, mtlIndex, &info) || !info.key)
        return false;
    const bool surface = part == MODEL_PART_GEOSET || part == MODEL_PART_CLOTH;
    if (surface && !info.binary && info.pixelShader)
        return false;
    if (!surface && (info.flags2 & MTL_FLAGS2_NO_EFFECT_TRACK))
        return false;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const uint32_t number = IModelKindANumber(skel, info.key);
    if (!number)
        return false;
    const ModelKeyedTrack track = IModelKeyedTrackOf(skel.m_kindA.records[number - 1]);
    if (!track.count)
        return false;
    const int32_t time = IModelKeyedTrackTime(track, (info.flags2 & MTL_FLAGS2_SEQUENCE_TRACK) != 0,
                                              model->m_anim.primary.time, globalTime);
    *argb = IModelKeyedColor(track, time, alphaScale);
    return true;
}

// The material index of the part's index-th record.
uint32_t IPartMaterial(const CModelGeometry& geom, uint32_t part, uint32_t index) {
    switch (part) {
    case MODEL_PART_GEOSET: {
        MdlGeoset geoset;
        MdlGeosetRead(geom.m_geoHdrs[index], &geoset);
        return geoset.mtlIndex;
    }
    case MODEL_PART_CLOUD:
        return ByteLoadLe32(geom.m_sClouds + (size_t)index * MDL_CLOUD_BYTES + CLOUD_MTL);
    case MODEL_PART_CLOTH:
        return ByteLoadLe32(geom.m_clothHdrs[index] + CLOTH_MTL);
    case MODEL_PART_LIGHTNING:
        return ByteLoadLe32(geom.m_lightningSystems + (size_t)index * MDL_LIGHTNING_SYSTEM_BYTES +
                            LIGHTNING_MTL);
    default:
        break;
    }
    ASSERTMSG(false, "No valid case for switch variable 'part'");
}

uint32_t IByte(float component) {
    const float value = 255.0f * component;
    // A colour parameter outside 0..1 would carry into the next byte.
    if (!(value > 0.0f))
        return 0;
    return value >= 255.0f ? 255u : (uint32_t)value;
}

} // namespace

void IModelEvalColors(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!(model->m_flags & (MODEL_FLAG_MTLS_DIRTY | MODEL_FLAG_SKEL_ANIM)) || !model->m_grModel)
        return;
    const bool dirty = (model->m_flags & MODEL_FLAG_MTLS_DIRTY) != 0;
    model->m_flags &= ~MODEL_FLAG_MTLS_DIRTY;
    if (model->m_flags & MODEL_FLAG_NO_FADE_MTLS)
        return;
    const uint32_t fade = model->m_fade < MODEL_ALPHA_OPAQUE ? model->m_fade : MODEL_ALPHA_OPAQUE;
    const float(&colour)[4] = model->m_params[3];
    const uint32_t base = fade << 24 | IByte(colour[0]) << 16 | IByte(colour[1]) << 8 | IByte(colour[2]);
    const float alphaScale = (float)fade / 255.0f;

    const CModelGeometry& geom = model->m_geom->m_geom;
    // The instance's effects are made one per record of the geometry.
    ASSERT(model->m_cloudCount <= geom.m_sCloudCount && model->m_clothCount <= geom.m_clothCount &&
           model->m_lightningCount <= geom.m_lightningSystemCount);
    const uint32_t counts[MODEL_PARTS] = {geom.m_geoCount, model->m_cloudCount, model->m_clothCount,
                                          model->m_lightningCount, model->m_streakCount};
    for (uint32_t part = 0; part < MODEL_PARTS; ++part) {
        for (uint32_t index = 0; index < counts[part]; ++index) {
            const uint32_t submodel = IModelGetPartSubmodel(model, part, index);
            if (submodel == MODEL_NO_SUBMODEL)
                continue;
            uint32_t argb = base;
            const bool tracked =
                part != MODEL_PART_STREAK && ITrackColor(model, part, IPartMaterial(geom, part, index),
                                                         frame.globalTime, alphaScale, &argb);
            if (tracked || dirty)
                GrModelSetSubmodelColor(model->m_grModel, submodel, &argb);
        }
    }
}
