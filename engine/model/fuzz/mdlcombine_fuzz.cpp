// Geometry chunks combined onto one skeleton, as a composited model's
// files are: whatever the parse accepts, the combine skips with a result of
// 0 or combines, never an assertion or a read past a record, and what it
// writes reads as a parsed geometry whose geosets the graphics layer builds.
//
// Input: a control byte (bit 0 the combine filter, bits 1-6 which of the
// six blit textures the instance has), then up to four sources, each a flag
// byte (bit 0: keep the chunk's own signatures; otherwise they are made the
// skeleton's, so that mutations reach past the signature check), a 16-bit
// length and that many bytes of a geometry chunk. The seeds are the writer's
// geometries of the demo figure's pieces and of other demos.
#include "engine/model/modelcombine.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "engine/model/mdlfileint.h"
#include "engine/model/mdlgeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t SOURCES_MAX = 4;
constexpr uint32_t MODEL_SIGNATURE = 0x46494731;
constexpr uint32_t VIS_SIGNATURE = 0x46495331;
constexpr uint32_t BONES = 6;
constexpr uint32_t TRACKS = 2;
constexpr uint32_t SEQUENCE_ID = 0x2A3B0001;

// Name lists as the loader reads them: a count, then UTF-16 names.
void SetNames(uint32_t count, char16_t first, uint32_t* outCount, char16_t*** outNames) {
    std::vector<uint8_t> list = {(uint8_t)count, 0, 0, 0};
    for (uint32_t name = 0; name < count; ++name) {
        for (const char16_t unit : {(char16_t)(first + name), u'.', u'd', u'd', u's', u'\0'})
            list.insert(list.end(), {(uint8_t)unit, (uint8_t)(unit >> 8)});
    }
    IMdlParseStringList(list.data(), (uint32_t)list.size(), outCount, outNames);
}

template <class T>
T* Alloc(uint32_t count) {
    return (T*)MEM_ALLOC_ZERO(sizeof(T) * count);
}

// Bones 0, 1 below 0, 2 below 1, 3 below 0, 4 below 3, 5 below 4; two
// visibility tracks; action points on bones 2 and 5; a deformer of bones 2,
// 4 and 6 (counted from 1); two texture animations.
CModelSkeletonResource* MakeSkeleton() {
    CModelSkeletonResource* const resource = ModelCreateSkeleton(u"fuzz-skeleton.mdl");
    CModelSkeleton& skel = resource->m_skel;
    skel.m_modelSignature = MODEL_SIGNATURE;
    skel.m_visSignature = VIS_SIGNATURE;
    skel.m_sequences = Alloc<ModelSequence>(1);
    skel.m_sequences[0].id = SEQUENCE_ID;
    skel.m_sequences[0].end = 100000;
    skel.m_seqCount = 1;
    skel.m_bones = Alloc<ModelBone>(BONES);
    skel.m_geoAnimCount = BONES;
    const uint32_t pops[BONES] = {0, 0, 0, 2, 0, 0};
    for (uint32_t bone = 0; bone < BONES; ++bone) {
        skel.m_bones[bone].flags = pops[bone];
        skel.m_bones[bone].pivot[2] = (float)bone;
    }
    skel.m_bones[2].flags |= 1 << MDL_BONE_ACTION_POINT_SHIFT;
    skel.m_bones[5].flags |= 1 << MDL_BONE_ACTION_POINT_SHIFT;
    skel.m_actionPoints = Alloc<ModelActionPoint>(2);
    skel.m_actionPointCount = 2;
    skel.m_actionPoints[0] = {0x1234, {0, 0, 1}, 2, 1};
    skel.m_actionPoints[1] = {0x5678, {0, 0, 2}, 5, 0};
    skel.m_visTracks = Alloc<ModelVisTrack>(TRACKS);
    skel.m_visTrackCount = TRACKS;
    skel.m_texAnims = Alloc<ModelTexAnim>(2);
    skel.m_texAnimCount = 2;
    skel.m_texAnims[0].hash = 1;
    skel.m_texAnims[1].hash = 0x20;
    // One deformer record behind its pointer, one block.
    const size_t recordBytes = 16 + 3 * 4;
    uint8_t* const block = (uint8_t*)MEM_ALLOC_ZERO(sizeof(uint8_t*) + recordBytes);
    skel.m_deformers.records = (uint8_t**)block;
    skel.m_deformers.count = 1;
    uint8_t* const record = block + sizeof(uint8_t*);
    skel.m_deformers.records[0] = record;
    const uint32_t words[7] = {0, SEQUENCE_ID, 0, 3, 2, 4, 6};
    for (uint32_t w = 0; w < 7; ++w)
        ByteStoreLe32(record + 4 * w, words[w]);
    return resource;
}

// Whatever the combine wrote reads as a parsed geometry would: every index,
// group word and bone within its record's counts.
void CheckCombined(const CModelGeometry& geom, const CModelSkeleton& skel) {
    ASSERT(geom.m_requiredBones <= skel.m_geoAnimCount);
    for (uint32_t index = 0; index < geom.m_geoCount; ++index) {
        MdlGeoset record;
        MdlGeosetRead(geom.m_geoHdrs[index], &record);
        ASSERT(record.mtlIndex < geom.m_layeredMtlCount + geom.m_binaryMtls.mtlCount);
        ASSERT(record.groupCount && record.groupCount <= 256 && record.vertexCount <= 65536);
        for (uint32_t level = 0; level < 3; ++level) {
            for (uint32_t k = 0; k < record.indexCount[level]; ++k)
                ASSERT(ByteLoadLe16(record.indices[level] + 2 * (size_t)k) < record.vertexCount);
        }
        for (uint32_t v = 0; v < record.vertexCount; ++v)
            ASSERT(ByteLoadLe32(record.vertices + (size_t)v * record.stride + 12) < record.groupCount);
        uint64_t used = 0;
        for (uint32_t group = 0; group < record.groupCount; ++group) {
            const uint32_t count = ByteLoadLe32(record.groups + 4 * (size_t)group);
            ASSERT(count >= 1 && count <= 4);
            used += count;
        }
        ASSERT(used == record.groupTransformCount);
        for (uint32_t k = 0; k < record.groupTransformCount; ++k)
            ASSERT(ByteLoadLe32(record.groupTransforms + 4 * (size_t)k) < geom.m_requiredBones);
    }
    for (uint32_t track = 0; track < geom.m_visCount; ++track) {
        const uint8_t* const record = geom.m_visRecords[track];
        for (uint32_t entry = 0; entry < ByteLoadLe32(record); ++entry) {
            const uint32_t type = ByteLoadLe32(record + 4 + 8 * (size_t)entry);
            const uint32_t index = ByteLoadLe32(record + 8 + 8 * (size_t)entry);
            const uint32_t limit = type == MDL_VIS_GEOSET  ? geom.m_geoCount
                                   : type == MDL_VIS_CLOUD ? geom.m_sCloudCount
                                   : type == MDL_VIS_CLOTH ? geom.m_clothCount
                                                           : skel.m_actionPointCount;
            ASSERT(index < limit);
        }
    }
    uint32_t points = 0;
    uint32_t depth = 0;
    for (uint32_t bone = 0; bone < skel.m_geoAnimCount; ++bone) {
        const uint32_t flags = skel.m_bones[bone].flags;
        points += (flags >> MDL_BONE_ACTION_POINT_SHIFT) & MDL_BONE_ACTION_POINT_MASK;
        ASSERT((flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK) <= depth);
        depth = depth - (flags & MDLEXP_GEOANIMFLAG_POPCOUNTMASK) + 1;
    }
    ASSERT(points == skel.m_actionPointCount);
    for (uint32_t k = 0; k < skel.m_actionPointCount; ++k)
        ASSERT(skel.m_actionPoints[k].bone < skel.m_geoAnimCount);
    for (uint32_t k = 0; k < geom.m_emitterCount; ++k)
        ASSERT(geom.m_emitters[(size_t)k * MDL_EMITTER_BYTES + 16] < skel.m_actionPointCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t control = data[0];
    size_t at = 1;
    // Exact copies, so the sanitizer sees any read beyond a chunk.
    std::vector<std::vector<uint8_t>> chunks;
    std::vector<uint8_t> ownSignatures;
    while (chunks.size() < SOURCES_MAX && at + 3 <= size) {
        const uint8_t flags = data[at];
        const size_t length = ByteLoadLe16(data + at + 1);
        at += 3;
        if (length > size - at)
            break;
        chunks.emplace_back(data + at, data + at + length);
        ownSignatures.push_back(flags & 1);
        at += length;
    }
    if (chunks.empty())
        return 0;

    IModelSetRetainUnused(false);
    std::vector<CModelGeometryResource*> sources;
    for (size_t k = 0; k < chunks.size(); ++k) {
        CModelGeometryResource* const source = ModelCreateGeometry(u"piece.mdl");
        CModelGeometry& geom = source->m_geom;
        SetNames(8, u'a', &geom.m_baseTexNameCount, &geom.m_baseTexNames);
        SetNames(2, u'm', &geom.m_mtlNameCount, &geom.m_mtlNames);
        if (geom.Parse(chunks[k].data(), chunks[k].data() + chunks[k].size()) == 0 && !ownSignatures[k]) {
            geom.m_modelSignature = MODEL_SIGNATURE;
            geom.m_visSignature = VIS_SIGNATURE;
        }
        sources.push_back(source);
    }

    CModelSkeletonResource* const parent = MakeSkeleton();
    CModelSkeletonResource* const copy = IModelSkeletonCopy(parent);
    CModelGeometryResource* const target = ModelCreateGeometry(u"");
    if (control & 1)
        target->m_geom.m_geometryFlags |= MODEL_GEOMETRY_FLAG_COMBINE_FILTER;
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    for (uint32_t blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
        // Only whether a texture is there matters to the combine.
        if (control & (2 << blit))
            blits[blit] = (HGrTexture)(uintptr_t)(blit + 1);
    }
    std::vector<uint32_t> results(sources.size(), 7);
    MdlCombine(target, (uint32_t)sources.size(), sources.data(), copy, blits, results.data());
    for (size_t k = 0; k < sources.size(); ++k)
        ASSERT(results[k] == 0 || results[k] == sources[k]->m_geom.m_classFlags);
    CheckCombined(target->m_geom, copy->m_skel);
    for (CModelGeometryResource* const source : sources)
        IModelResourceDestroy(source);

    // The graphics layer takes the geosets as it takes a loaded geometry's.
    target->BuildGeosets();
    IModelResourceDestroy(target);
    CModelResource::AddInstance(copy);
    copy->Release(true);
    IModelDestroyUnused();
    ASSERT(IModelLiveCount() == 0 && IModelResourceCount() == 0);
    return 0;
}
