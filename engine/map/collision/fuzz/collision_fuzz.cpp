// Collision blocks as arbitrary bytes: a record the reader accepts holds
// its polygons' points within its own, and its path inputs always come in
// whole pairs, one segment source per point.

#include "engine/map/collision/collisionint.h"

#include "base/os/core/err.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20))
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    MapCollision* const collision = CollisionImport((uint32_t)bytes.size(), bytes.data(), 1);
    if (!collision)
        return 0;
    uint32_t points = 0;
    for (const CollisionPolygon& polygon : collision->polygons) {
        ASSERT(polygon.firstPoint == points);
        points += polygon.pointCount;
    }
    ASSERT(points <= collision->points.Count());
    TArray<PathSegmentSource> segments;
    TArray<Coord2f> pairs;
    CollisionGetPathSegments(collision, &segments, &pairs);
    ASSERT(segments.Count() == points);
    ASSERT(pairs.Count() % 2 == 0);
    CollisionDestroy(collision);
    return 0;
}
