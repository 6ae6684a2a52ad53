// Archive streams as arbitrary bytes through the facade's load: the first
// byte picks whether they are the bloated stream (the stored one then
// empty) or the stored stream (to be re-bloated), the rest are the stream.
// Whatever the bytes, a map is current afterwards, a failed bloat leaves
// no bloated stream behind, and a frame of the map runs its components
// (sounds, occluders) on what was read. The calls that need a graphics
// device or the sound layer are stood in for; the frustum is handed whole
// quads only.

#include "engine/map/map.h"
#include "engine/map/mapseam.h"

#include "base/os/core/err.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr FileId FUZZ_MAP_ID = 0x7A0F01;

void WriteStream(uint8_t stream, const uint8_t* data, size_t size) {
    uint32_t error = 0;
    const HFile file = FileOpenStream(nullptr, FUZZ_MAP_ID, stream, FILE_OPEN_WRITE, &error);
    ASSERT(file);
    FileWrite(file, data, (uint32_t)size);
    FileClose(file);
}

bool StandIn(void*, const char step[], const float*, uint32_t count) {
    if (strcmp(step, "GrFrustumAddItem") == 0) {
        ASSERT(count % 12 == 0);
        return false;
    }
    return strncmp(step, "Gr", 2) != 0 && strncmp(step, "Snd", 3) != 0;
}

void RunFrame() {
    Coord3f eye;
    Coord3f target;
    MapGetParamPoints(&eye, &target);
    IMapSetStepProc(StandIn, nullptr);
    Coord3f dir;
    MapUpdate(1.0f / 60.0f, eye, target, {0.0f, 0.0f, -1.0f}, &dir);
    TArray<HGrModel> models(8);
    MapRender(1.0f / 60.0f, &models, nullptr, nullptr, nullptr);
    IMapSetStepProc(nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1 << 20))
        return 0;
    const HArchive archive = TestOpenScratchDefaultArchive("mapfacade-fuzz.dat");
    const bool bloated = data[0] & 1;
    const uint8_t empty = 0;
    WriteStream(0, bloated ? &empty : data + 1, bloated ? 0 : size - 1);
    WriteStream(1, bloated ? data + 1 : &empty, bloated ? size - 1 : 0);

    char16_t name[FILE_ID_PATH_CHARS];
    FileMakeIdPath(name, FILE_ID_PATH_CHARS, FUZZ_MAP_ID);
    ASSERT(MapLoad(name, nullptr, 0));
    ASSERT(MapIsCreated());
    float rect[4];
    MapGetRect(rect);
    ASSERT(rect[0] <= rect[2] && rect[1] <= rect[3]);
    RunFrame();
    std::string stream1;
    if (!bloated && TestReadArchiveStream(archive, FUZZ_MAP_ID, 1, &stream1)) {
        // Whatever was written back is a map the load reads.
        ASSERT(stream1.empty() || MapLoad(name, nullptr, 0));
    }
    // The map's terrain holds graphics objects: it goes before the graphics
    // layer's own statics do at exit, as the program unloads its map.
    MapUnload();
    return 0;
}
