// Model files from the archive through the whole instance path, as the map
// and the agents meet them: the bloated stream through ModelCreate (load,
// build, the queries callers make of it, close) and the collision stream
// through the readers the map's props and zones use. Whatever the bytes,
// the instance is built or shows its placeholder, the queries read within
// the records, and with retention off the last close leaves no resource
// behind.
//
// Input: a u32 (little-endian) count of the bloated stream's bytes, those
// bytes, then the collision stream's bytes; a count past the input's end
// takes all that is left.

#include "engine/model/mdlfile.h"
#include "engine/model/model.h"
#include "engine/model/fuzz/modelfuzzkit.h"
#include "engine/model/modelresint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testsound.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr FileId FUZZ_MODEL_ID = 0x4244;

// What the map, the agents and the character screens ask of a model.
void QueryModel(HModel model, uint32_t eventKey) {
    TArray<uint32_t> keys;
    ModelGetLinkKeys(model, &keys);
    TArray<Coord3f> positions, directions;
    for (const uint32_t key : keys)
        ModelGetLinkPoints(model, key, &positions, &directions);
    ASSERT(positions.Count() == directions.Count());
    ASSERT(!positions.Count() || ModelIsBuilt(model));
    Coord3f centre = {0.0f, 0.0f, 0.0f};
    float radius = 0.0f;
    ModelGetCollisionCircle(model, 2, &centre, &radius);
    TArray<const char16_t*> files;
    ModelGetSoundFiles(model, eventKey, &files);
    for (const char16_t* const name : files)
        ASSERT(name);
    char16_t name[FILE_ID_PATH_CHARS];
    ModelGetFileName(model, FILE_ID_PATH_CHARS, name);
    for (uint32_t index = 0; index < 3; ++index)
        ModelGetSkeletonExtent(model, index, nullptr, nullptr, nullptr);

    // A ray straight down through the model, as the map asks for the ground.
    const float origin[3] = {0.0f, 0.0f, -1000.0f};
    const float down[3] = {0.0f, 0.0f, 1.0f};
    float dist = 2000.0f;
    uint32_t layer = 0;
    if (ModelCollisionIntersect(model, origin, down, 2000.0f, &dist, &layer))
        ASSERT(layer);
    const float point[3] = {0.0f, 0.0f, 0.0f};
    float height = 0.0f;
    ModelCollisionQueryAltitude(model, point, 1, 2000.0f, &height);

    ModelSetOpacity(model, 128);
    ModelSetCullDistance(model, 0.0f);
}

void ReadCollision(const char16_t name[]) {
    const HFile file = ModelOpenCollisionFile(name, nullptr);
    ASSERT(file);
    TArray<uint32_t> flags;
    FuzzModelReadCollision(file, &flags);
    FileClose(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    TestOpenScratchDefaultArchive("modelcreate-fuzz.dat");
    // The model's own sounds start on the recording device. Made on first
    // use, the kit goes at exit before the sound layer's own statics, so the
    // layer's threads are stopped before what they wait on is destroyed.
    static CTestSoundKit s_sound;
    static const bool s_soundStarted = (s_sound.Start(), true);
    ASSERT(s_soundStarted);
    size_t bloatedBytes = 0;
    if (size >= 4) {
        bloatedBytes = ByteLoadLe32(data);
        data += 4;
        size -= 4;
    }
    if (bloatedBytes > size)
        bloatedBytes = size;
    FuzzModelWriteStream(FUZZ_MODEL_ID, MDL_STREAM_BLOATED, data, bloatedBytes);
    FuzzModelWriteStream(FUZZ_MODEL_ID, MDL_STREAM_COLLISION, data + bloatedBytes, size - bloatedBytes);

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_MODEL_ID);
    ModelSetRetainUnused(0);
    const Coord3f position = {0.0f, 0.0f, 0.0f};
    const HModel model = ModelCreate(name, &position, MODEL_FLAG_NO_SOUNDS, nullptr);
    ASSERT(model);
    // A second instance is the cache's: the same resources, built the same.
    const HModel second = ModelCreateSimple(name, &position);
    ASSERT(ModelIsBuilt(second) == ModelIsBuilt(model));
    const uint32_t eventKey = bloatedBytes >= 4 ? ByteLoadLe32(data) : 0;
    QueryModel(model, eventKey);
    QueryModel(second, eventKey);
    HandleClose((HHandle)second);
    HandleClose((HHandle)model);
    ASSERT(!IModelLiveCount());
    ASSERT(!IModelResourceCount());

    ReadCollision(name);
    return 0;
}
