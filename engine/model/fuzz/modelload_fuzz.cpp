// Bloated model files as arbitrary bytes through the loader, as the archive
// hands them: the skeleton with its lineage and the geometry into the
// resource cache, and a stale skeleton's rebuild from a stored form that is
// absent. Whatever the bytes, the loader gives two resources (empty ones at
// worst) whose counts hold what their blocks hold, and every resource goes
// with the cache afterwards.

#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/mdlfile.h"
#include "engine/model/modelload.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testsupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr FileId FUZZ_MODEL_ID = 0x4243;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    TestOpenScratchDefaultArchive("modelload-fuzz.dat");
    FuzzModelWriteStream(FUZZ_MODEL_ID, MDL_STREAM_BLOATED, data, size);

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_MODEL_ID);
    CModelGeometryResource* geometry = nullptr;
    CModelSkeletonResource* skeleton = nullptr;
    ModelLoadFile(name, &geometry, &skeleton, nullptr);
    ASSERT(geometry && skeleton);
    ASSERT(!geometry->m_instanceCount && !skeleton->m_instanceCount);
    ASSERT(!geometry->m_geom.m_geoCount || geometry->m_geom.m_geoHdrs);
    ASSERT(!skeleton->m_skel.m_seqCount || skeleton->m_skel.m_sequences);
    for (uint32_t slot = 0; slot < skeleton->m_lineageSlots; ++slot) {
        const CModelSkeletonResource* const member = skeleton->m_lineage[slot];
        ASSERT(member && member != skeleton && member->m_skel.m_seqCount);
    }

    // A second load is the cache's.
    CModelGeometryResource* geometry2 = nullptr;
    CModelSkeletonResource* skeleton2 = nullptr;
    HFile file = nullptr;
    ModelLoadFile(name, &geometry2, &skeleton2, &file);
    ASSERT(geometry2 == geometry && skeleton2 == skeleton && !file);

    IModelResourceDestroy(skeleton);
    IModelResourceDestroy(geometry);
    IModelDestroyUnused();
    // Lineage members that failed and were left for their holders have
    // none: nothing else may stay behind.
    ASSERT(!IModelResourceCount());
    return 0;
}
