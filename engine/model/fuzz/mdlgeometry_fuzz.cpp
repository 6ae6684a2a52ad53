// Geometry chunks as arbitrary bytes: the first two bytes are the counts of
// the texture and material names the loader would have read, the rest is the
// chunk. A chunk the parse refuses leaves the geometry empty; one it accepts
// holds nothing that indexes past its arrays.

#include "engine/model/mdlfile.h"
#include "engine/model/mdlgeometry.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// MDL_GEOMETRY_OK is not in the list, so a refusal that returns any value other than these codes
// trips the assertion in the caller.
bool IsGeometryCode(uint32_t code) {
    for (const uint32_t known :
         {MDL_GEOMETRY_ERROR_HEADER, MDL_GEOMETRY_ERROR_LEFT_OVER, MDL_GEOMETRY_ERROR_MATERIALS,
          MDL_GEOMETRY_ERROR_GEOSETS, MDL_GEOMETRY_ERROR_CLOUDS, MDL_GEOMETRY_ERROR_CLOTH,
          MDL_GEOMETRY_ERROR_LIGHTS, MDL_GEOMETRY_ERROR_LIGHTNING, MDL_GEOMETRY_ERROR_VISIBILITY,
          MDL_GEOMETRY_ERROR_STREAKS}) {
        if (code == known)
            return true;
    }
    return false;
}

// Looks at the parsed pointers and counts but not at m_baseTexNameCount or m_mtlNameCount, which
// the caller sets before the parse and which still hold their values here.
void CheckEmpty(const CModelGeometry& g) {
    ASSERT(!g.m_geometryFlags && !g.m_requiredBones && !g.m_classFlags);
    ASSERT(!g.m_lights && !g.m_lightAnims && !g.m_lightCount && !g.m_lightAnimCount);
    ASSERT(!g.m_layeredMtls && !g.m_layeredStages && !g.m_layeredMtlCount && !g.m_layeredStageCount);
    ASSERT(!g.m_binaryMtls.mtls && !g.m_binaryMtls.stages && !g.m_binaryMtls.consts &&
           !g.m_binaryMtls.bindings);
    ASSERT(!g.m_binaryMtls.mtlCount && !g.m_binaryMtls.constCount && !g.m_binaryMtls.constNames);
    ASSERT(!g.m_clothHdrs && !g.m_clothCount && !g.m_lightningSystems && !g.m_lightningSystemCount);
    ASSERT(!g.m_geoHdrs && !g.m_geoCount && !g.m_collisionMeshes && !g.m_collisionLayers &&
           !g.m_collisionCount);
    ASSERT(!g.m_extraMeshes && !g.m_streakSystems && !g.m_streaks && !g.m_visRecords && !g.m_visCount);
    ASSERT(!g.m_cloudBlock && !g.m_sCloudCount && !g.m_emitterCount && !g.m_emitterClouds);
}

void CheckGeosets(const CModelGeometry& g, uint32_t mtlCount) {
    for (uint32_t index = 0; index < g.m_geoCount; ++index) {
        MdlGeoset geoset;
        MdlGeosetRead(g.m_geoHdrs[index], &geoset);
        // The caller passes the sum of the layered and binary material counts, so one index covers
        // both kinds: with 2 layered and 3 binary materials, 4 passes and 5 does not.
        ASSERT(geoset.mtlIndex < mtlCount && geoset.vertexCount && geoset.groupCount);
        for (uint32_t level = 0; level < 3; ++level) {
            // All three levels index the same vertices, so each is held to the one vertexCount; a
            // level with no indices passes.
            for (uint32_t k = 0; k < geoset.indexCount[level]; ++k)
                ASSERT(ByteLoadLe16(geoset.indices[level] + 2 * k) < geoset.vertexCount);
        }
        // Summed in 64 bits because the group sizes come from the chunk: two groups of 0x80000000
        // would wrap to 0 in 32 bits and pass the comparison below.
        uint64_t used = 0;
        for (uint32_t group = 0; group < geoset.groupCount; ++group)
            used += ByteLoadLe32(geoset.groups + 4 * group);
        ASSERT(used <= geoset.groupTransformCount);
        // Covers the whole transform list, including entries past the part the groups use.
        for (uint32_t k = 0; k < geoset.groupTransformCount; ++k)
            ASSERT(ByteLoadLe32(geoset.groupTransforms + 4 * k) < g.m_requiredBones);
        for (uint32_t k = 0; k < geoset.seamCount; ++k)
            ASSERT(ByteLoadLe32(geoset.seams + 12 * k) < geoset.vertexCount);
    }
}

void CheckMaterials(const CModelGeometry& g) {
    uint32_t stages = 0;
    for (uint32_t index = 0; index < g.m_layeredMtlCount; ++index) {
        ASSERT(g.m_layeredMtls[index].stageCount <= MDL_LAYERED_MTL_STAGE_MAX);
        ASSERT(g.m_layeredMtls[index].pixelShaderId <= 2);
        stages += g.m_layeredMtls[index].stageCount;
    }
    ASSERT(stages == g.m_layeredStageCount);
    for (uint32_t stage = 0; stage < g.m_layeredStageCount; ++stage) {
        // Stages are stored by field, not by stage: all values of one field lie together,
        // m_layeredStageCount of them. With 5 stages, the slot of stage 2 is at MDL_STAGE_TEX_SLOT
        // * 5 + 2. The cast lets small negative slots through: 0xFFFFFFFD is -3 and passes,
        // 0xFFFFFFFC is -4 and fails.
        const int32_t slot = (int32_t)g.m_layeredStages[MDL_STAGE_TEX_SLOT * g.m_layeredStageCount + stage];
        ASSERT(slot >= -3);
    }
    const MdlBinaryMtls& binary = g.m_binaryMtls;
    uint32_t binaryStages = 0;
    uint32_t bindings = 0;
    for (uint32_t index = 0; index < binary.mtlCount; ++index) {
        ASSERT(binary.mtls[index].nameIndex < g.m_mtlNameCount);
        // An end may equal the count, as it does for a material whose constants run to the end of
        // the table.
        ASSERT(binary.mtls[index].endConst <= binary.constCount);
        binaryStages += binary.mtls[index].stageCount;
        bindings += binary.mtls[index].bindingCount;
    }
    // The stages and bindings of the materials must add up to the totals exactly, so a walk that
    // advances by each material's counts ends at the end of both arrays.
    ASSERT(binaryStages == binary.stageCount && bindings == binary.bindingCount);
}

void CheckClouds(const CModelGeometry& g) {
    for (uint32_t emitter = 0; emitter < g.m_emitterCount; ++emitter)
        ASSERT(g.m_emitterClouds[emitter] < g.m_sCloudCount);
    // Starts at 1 so that emitter - 1 cannot wrap, and no or one emitter passes. Byte 16 of the
    // records must not decrease: 1, 1, 3 passes and 3, 1 fails.
    for (uint32_t emitter = 1; emitter < g.m_emitterCount; ++emitter)
        ASSERT(g.m_emitters[(emitter - 1) * MDL_EMITTER_BYTES + 16] <=
               g.m_emitters[emitter * MDL_EMITTER_BYTES + 16]);
    for (uint32_t value = 0; value < g.m_obstacleCount; ++value)
        ASSERT(ByteLoadLe32(g.m_obstacleValues + 4 * value) <= 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> chunk(data + 2, data + size);
    CModelGeometry geom = {};
    // Both counts must be set before Parse, and the second must last until CheckMaterials has held
    // the binary materials' name indices against it.
    geom.m_baseTexNameCount = data[0];
    geom.m_mtlNameCount = data[1];
    const uint32_t code = geom.Parse(chunk.data(), chunk.data() + chunk.size());
    if (code != MDL_GEOMETRY_OK) {
        ASSERT(IsGeometryCode(code));
        CheckEmpty(geom);
    } else {
        CheckMaterials(geom);
        CheckGeosets(geom, geom.m_layeredMtlCount + geom.m_binaryMtls.mtlCount);
        CheckClouds(geom);
    }
    // No name arrays were made to go with these counts, so they return to zero before Clear, and
    // only after the checks that read them.
    geom.m_baseTexNameCount = 0;
    geom.m_mtlNameCount = 0;
    geom.Clear();
    return 0;
}
