// Geometry chunks from the archive through the parse, the build of their
// geosets at three levels and the build of an instance with its own clouds,
// cloths, lightning and streaks: whatever the parse accepts, the build and
// the graphics layer must take without an assertion or a read past the
// records, leaving out with a log line what they cannot make.
//
// The instance stands on a skeleton made to fit the geometry (one sequence,
// as many bones as it names) whose colour tracks and scale ramps carry the
// keys the geometry's materials and clouds ask for, so that the ramps are
// built from the fuzzed records too.
#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/modelint.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "engine/model/mdlgeometry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

// More bones than this the geometry's records do not name in practice; a
// skeleton that small lets the build refuse the rest.
constexpr uint32_t BONES_MAX = 4096;

// Records {u32 key, u32 2, two keys of 4 bytes, two values of 4 bytes} in
// the skeleton's form: the pointers, then the records, one block.
void MakeRecords(const std::vector<uint32_t>& keys, const uint32_t times[2], const uint32_t values[2],
                 ModelRecords* records) {
    if (keys.empty())
        return;
    constexpr size_t RECORD_BYTES = 24;
    const size_t pointers = sizeof(uint8_t*) * keys.size();
    uint8_t* const block = (uint8_t*)MEM_ALLOC_ZERO(pointers + RECORD_BYTES * keys.size());
    records->records = (uint8_t**)block;
    records->count = (uint32_t)keys.size();
    for (size_t k = 0; k < keys.size(); ++k) {
        uint8_t* const record = block + pointers + RECORD_BYTES * k;
        records->records[k] = record;
        const uint32_t words[6] = {keys[k], 2, times[0], times[1], values[0], values[1]};
        for (uint32_t w = 0; w < 6; ++w)
            ByteStoreLe32(record + 4 * w, words[w]);
    }
}

void AddKey(std::vector<uint32_t>* keys, uint32_t key) {
    if (key)
        keys->push_back(key);
}

CModelSkeletonResource* MakeSkeleton(const CModelGeometry& geom) {
    CModelSkeletonResource* const resource = ModelCreateSkeleton(u"fuzz.mdl");
    CModelSkeleton& skel = resource->m_skel;
    skel.m_sequences = (ModelSequence*)MEM_ALLOC_ZERO(sizeof(ModelSequence));
    skel.m_seqCount = 1;
    skel.m_geoAnimCount = geom.m_requiredBones > BONES_MAX ? BONES_MAX : geom.m_requiredBones;

    std::vector<uint32_t> colourKeys;
    for (uint32_t k = 0; k < geom.m_layeredMtlCount; ++k)
        AddKey(&colourKeys, geom.m_layeredMtls[k].animHash);
    for (uint32_t k = 0; k < geom.m_binaryMtls.mtlCount; ++k)
        AddKey(&colourKeys, geom.m_binaryMtls.mtls[k].animHash);
    const uint32_t ticks[2] = {0, 100000};
    const uint32_t colours[2] = {0xFFFF0000, 0x800000FF};
    MakeRecords(colourKeys, ticks, colours, &skel.m_kindA);

    std::vector<uint32_t> scaleKeys;
    for (uint32_t k = 0; k < geom.m_sCloudCount; ++k)
        AddKey(&scaleKeys, ByteLoadLe32(geom.m_sClouds + (size_t)k * MDL_CLOUD_BYTES + 12));
    uint32_t seconds[2], scales[2];
    const float secondFloats[2] = {0.0f, 1.0f}, scaleFloats[2] = {1.0f, 2.0f};
    memcpy(seconds, secondFloats, sizeof(seconds));
    memcpy(scales, scaleFloats, sizeof(scales));
    MakeRecords(scaleKeys, seconds, scales, &skel.m_kindB);
    return resource;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // An exact copy, so the sanitizer sees any read beyond the bytes.
    const std::vector<uint8_t> chunk(data + 2, data + size);
    CModelGeometryResource* const resource = ModelCreateGeometry(u"fuzz.mdl");
    CModelGeometry& geom = resource->m_geom;
    geom.m_baseTexNameCount = data[0];
    geom.m_mtlNameCount = data[1];
    const uint32_t code = geom.Parse(chunk.data(), chunk.data() + chunk.size());
    geom.m_baseTexNameCount = 0;
    geom.m_mtlNameCount = 0;
    if (code != 0) {
        IModelResourceDestroy(resource);
        return 0;
    }
    // The texture names stay counted only: the stages draw the stand-in and
    // no file loads. A binary material names its file.
    FuzzModelMaterialNames(&geom, data[1]);
    resource->BuildGeosets();

    IModelSetRetainUnused(false);
    CModelSkeletonResource* const skeleton = MakeSkeleton(geom);
    IModelResourceInsert(resource);
    IModelResourceInsert(skeleton);
    const Coord3f origin = {0, 0, 0};
    CModel* const model =
        new (MEM_ALLOC_ZERO(sizeof(CModel))) CModel(skeleton, resource, MODEL_FLAG_NO_SOUNDS, &origin);
    model->Build();
    if (model->m_flags & MODEL_FLAG_BUILT) {
        // Every effect made has a submodel of its own, in the build's order.
        uint32_t made = geom.m_geoCount;
        const uint32_t counts[MODEL_PARTS] = {0, model->m_cloudCount, model->m_clothCount,
                                              model->m_lightningCount, model->m_streakCount};
        for (uint32_t part = MODEL_PART_CLOUD; part < MODEL_PARTS; ++part) {
            for (uint32_t index = 0; index < counts[part]; ++index) {
                const uint32_t submodel = IModelGetPartSubmodel(model, part, index);
                if (submodel != MODEL_NO_SUBMODEL)
                    ASSERT(submodel == made++);
            }
        }
        ASSERT(made == IModelGetSubmodelCount(model));
    }
    // The last instance takes both resources with it.
    model->~CModel();
    MemFree(model);
    ASSERT(IModelLiveCount() == 0 && IModelResourceCount() == 0);
    return 0;
}
