// The path data bloat over any stored block and collision polygons a map
// file can hold, on a small terrain: the bloat writes a block the reader
// takes back, or fails with a line, never reading past either block.
//
// Input: the map's format version and flags, a u16 length and that many
// bytes of collision block, then the stored path block.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapdata.h"
#include "engine/map/terrain/trn.h"
#include "tests/support/testfuzzinput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192)
        return 0;
    CTestFuzzInput input(data, size);
    const uint8_t version = input.Byte() % 4;
    const uint32_t flags = input.Byte() & 1;
    const uint32_t collisionBytes = input.Byte() | (uint32_t)input.Byte() << 8;
    const size_t header = 4;
    const size_t collisionEnd = header + collisionBytes < size ? header + collisionBytes : size;
    const uint8_t* const collisionData = data + (size < header ? size : header);
    const uint32_t collisionLength = (uint32_t)(collisionEnd - (size < header ? size : header));
    const uint8_t* const strip = data + collisionEnd;
    const uint32_t stripLength = (uint32_t)(size - collisionEnd);

    // One terrain chunk of level ground round the origin.
    const TrnRect rect = {-1536.0f, -1536.0f, 1536.0f, 1536.0f};
    CTerrain* const terrain = TrnCreate(rect, flags);
    MapCollision* const collision =
        collisionLength ? CollisionImport(collisionLength, collisionData, 1) : nullptr;
    PathStripInput in = {version,  {rect.x0, rect.y0, rect.x1, rect.y1}, flags, terrain, nullptr, nullptr,
                         collision};
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    if (PathDataStrip(in, stripLength, stripLength ? strip : nullptr, &progress, &out)) {
        uint32_t checksum;
        ASSERT(PathBlockChecksum(out.Count(), out.Data(), &checksum));
        const uint32_t id[4] = {};
        PathState* const path = PathDataBloat(id, out.Data(), out.Count(), nullptr);
        ASSERT(path);
        PathMapDestroy(path);
    }
    CollisionDestroy(collision);
    TrnDestroy(terrain);
    return 0;
}
