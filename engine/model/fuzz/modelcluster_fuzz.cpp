// Bloated model files as arbitrary bytes through the ground-cover clusters,
// as the map asks for them: twice the same file of the archive beside one
// that is not there. Whatever the bytes, a file gives a geoset and a valid
// texture index or nothing, the textures past the count are null, and every
// resource goes with the cache afterwards.

#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/mdlfile.h"
#include "engine/model/modelcluster.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr FileId FUZZ_MODEL_ID = 0x4244;
constexpr FileId FUZZ_MISSING_ID = 0x4245;
constexpr uint32_t FILES = 3;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    TestOpenScratchDefaultArchive("modelcluster-fuzz.dat");
    FuzzModelWriteStream(FUZZ_MODEL_ID, MDL_STREAM_BLOATED, data, size);

    char16_t name[FILE_ID_PATH_CHARS], missing[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_MODEL_ID);
    FileMakeIdPath(missing, FILE_ID_PATH_CHARS, FUZZ_MISSING_ID);
    const char16_t* const names[FILES] = {name, missing, name};
    HGrGeoset geosets[FILES];
    HGrTexture textures[FILES];
    uint32_t textureCount = 0, indices[FILES], flags[FILES] = {};
    ModelClusterCreate(FILES, names, geosets, &textureCount, indices, textures, flags);
    ASSERT(textureCount <= FILES);
    ASSERT(!geosets[1] && !indices[1]);
    // One file named twice is one texture.
    ASSERT(!geosets[0] == !geosets[2] && indices[0] == indices[2]);
    for (uint32_t i = 0; i < FILES; ++i) {
        ASSERT(!geosets[i] || indices[i] < textureCount);
        ASSERT(flags[i] < 4);
        if (i >= textureCount)
            ASSERT(!textures[i]);
        HandleCloseSafe((HHandle)geosets[i]);
        HandleCloseSafe((HHandle)textures[i]);
    }
    IModelDestroyUnused();
    ASSERT(!IModelResourceCount());
    return 0;
}
