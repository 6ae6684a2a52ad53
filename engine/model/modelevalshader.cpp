// Animated shader inputs: the named constants of binary materials whose
// values follow the skeleton's keyed records, written to every submodel
// that draws with such a material in the set the model draws with now.
//
// A shader record (a binary material's constant) is {flags, key}: bit 0 of
// the flags runs the track on the sequence's time, else on the global clock
// within the track's period; bits 1 and 2 choose the record list the key is
// looked up in and what a key holds:
//   bits 1 and 2  the records of 5-byte entries   one byte, /255 in all four
//   bit 1         the records of 8-byte entries   one float in all four
//   bit 2         the colour records              red, green, blue, alpha /255
//   neither       the records of 20-byte entries  four floats
// Each record is an 8-byte head {u32 key, u32 n}, n times, then n values.
// A key no record has gives (0, 0, 0, 0). The parse checks the times of the
// colour records only: a track whose times do not increase reads as none.
#include "engine/model/modelevalint.h"

#include "engine/gr/grmodel.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/modelint.h"
#include "engine/model/modelkeysint.h"
#include "engine/model/modelmtlsetint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

namespace {

constexpr uint32_t INPUT_SEQUENCE_TIME = 0x1;
constexpr uint32_t INPUT_SCALAR = 0x2;
constexpr uint32_t INPUT_BYTES = 0x4;

// Where the records name their material: cloud record word 2, cloth head
// byte 8, lightning system word 1, streak system word 1.
constexpr uint32_t CLOUD_MTL = 8;
constexpr uint32_t CLOTH_MTL = 8;
constexpr uint32_t LIGHTNING_MTL = 4;
constexpr uint32_t STREAK_MTL = 4;

const ModelRecords& IRecordList(const CModelSkeleton& skel, uint32_t flags) {
    switch (flags & (INPUT_SCALAR | INPUT_BYTES)) {
    case INPUT_SCALAR | INPUT_BYTES:
        return skel.m_byteEntries;
    case INPUT_SCALAR:
        return skel.m_kindC;
    case INPUT_BYTES:
        return skel.m_kindA;
    default:
        return skel.m_wideEntries;
    }
}

bool ITimesIncrease(const ModelKeyedTrack& track) {
    for (uint32_t key = 1; key < track.count; ++key) {
        if ((int32_t)ByteLoadLe32(track.times + (size_t)key * 4) <=
            (int32_t)ByteLoadLe32(track.times + (size_t)(key - 1) * 4))
            return false;
    }
    return true;
}

// The track of key in the list, or none (count 0).
ModelKeyedTrack IFindTrack(const ModelRecords& list, uint32_t key) {
    for (uint32_t index = 0; key && index < list.count; ++index) {
        const uint8_t* const record = list.records[index];
        if (ByteLoadLe32(record) != key)
            continue;
        const ModelKeyedTrack track = IModelKeyedTrackOf(record);
        return ITimesIncrease(track) ? track : ModelKeyedTrack{};
    }
    return {};
}

// width floats a key, read in place and blended.
void IFloats(const ModelKeyedTrack& track, uint32_t width, int32_t time, float out[4]) {
    const ModelKeySpot spot = IModelKeyFindBytes(track.times, track.count, time);
    const uint32_t next = track.count == 1 ? spot.segment : spot.segment + 1;
    for (uint32_t i = 0; i < width; ++i) {
        const float a = ByteLoadLeF32(track.values + ((size_t)spot.segment * width + i) * 4);
        const float b = ByteLoadLeF32(track.values + ((size_t)next * width + i) * 4);
        out[i] = a + spot.fraction * (b - a);
    }
}

} // namespace

void IModelShaderInputValue(const CModelSkeleton& skel, const MdlBinaryConst& input, int32_t sequenceTime,
                            int64_t globalTime, float out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    const uint32_t flags = input.value0;
    const ModelKeyedTrack track = IFindTrack(IRecordList(skel, flags), input.value1);
    if (!track.count)
        return;
    const int32_t time =
        IModelKeyedTrackTime(track, (flags & INPUT_SEQUENCE_TIME) != 0, sequenceTime, globalTime);
    switch (flags & (INPUT_SCALAR | INPUT_BYTES)) {
    case INPUT_SCALAR | INPUT_BYTES: {
        uint8_t value = 0;
        IModelKeyBytes(track.times, track.values, track.count, 1, time, &value);
        out[0] = out[1] = out[2] = out[3] = (float)value / 255.0f;
        return;
    }
    case INPUT_SCALAR:
        IFloats(track, 1, time, out);
        out[1] = out[2] = out[3] = out[0];
        return;
    case INPUT_BYTES: {
        uint8_t argb[4];
        IModelKeyBytes(track.times, track.values, track.count, 4, time, argb);
        // Little-endian ARGB: blue in the first byte.
        out[0] = (float)argb[2] / 255.0f;
        out[1] = (float)argb[1] / 255.0f;
        out[2] = (float)argb[0] / 255.0f;
        out[3] = (float)argb[3] / 255.0f;
        return;
    }
    default:
        IFloats(track, 4, time, out);
        return;
    }
}

namespace {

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
    case MODEL_PART_STREAK:
        return ByteLoadLe32(geom.m_streakSystems + (size_t)index * MDL_STREAK_SYSTEM_BYTES + STREAK_MTL);
    default:
        break;
    }
    ASSERTMSG(false, "No valid case for switch variable 'part'");
}

} // namespace

void IModelEvalShaderInputs(CModel* model, const ModelEvalFrame& frame) {
    ASSERT(model);
    if (!(model->m_flags & MODEL_FLAG_BINARY_MTLS) || !model->m_grModel)
        return;
    const bool fading = model->m_fade < MODEL_ALPHA_OPAQUE && !(model->m_flags & MODEL_FLAG_NO_FADE_MTLS);
    const CModelMaterialSet* const set = fading ? model->m_fadeMtls : model->m_iOpaqueMtls;
    if (!set || !set->m_constStart)
        return;
    const CModelGeometry& geom = model->m_geom->m_geom;
    const CModelSkeleton& skel = model->m_skel->m_skel;
    const MdlBinaryMtls& binary = geom.m_binaryMtls;
    ASSERT(model->m_cloudCount <= geom.m_sCloudCount && model->m_clothCount <= geom.m_clothCount &&
           model->m_lightningCount <= geom.m_lightningSystemCount &&
           model->m_streakCount <= geom.m_streakSystemCount);
    const uint32_t counts[MODEL_PARTS] = {geom.m_geoCount, model->m_cloudCount, model->m_clothCount,
                                          model->m_lightningCount, model->m_streakCount};
    for (uint32_t part = 0; part < MODEL_PARTS; ++part) {
        for (uint32_t index = 0; index < counts[part]; ++index) {
            const uint32_t submodel = IModelGetPartSubmodel(model, part, index);
            const uint32_t mtlIndex = IPartMaterial(geom, part, index);
            if (submodel == MODEL_NO_SUBMODEL || mtlIndex >= set->m_count)
                continue;
            for (uint32_t k = set->m_constStart[mtlIndex]; k < set->m_constEnd[mtlIndex]; ++k) {
                // An effect's parameter past the material's constants
                // stands in the list as constant 0, which a geometry
                // without constants does not have.
                const uint32_t constant = set->m_constIndices[k];
                if (constant >= binary.constCount)
                    continue;
                const MdlBinaryConst& input = binary.consts[constant];
                float value[4];
                IModelShaderInputValue(skel, input, model->m_anim.primary.time, frame.globalTime, value);
                GrModelSetSubmodelConstant(model->m_grModel, submodel, (int32_t)input.constIndex, value);
            }
        }
    }
}
