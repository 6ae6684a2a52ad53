// The collision block's reader and its conversion to path inputs.

#include "engine/map/collision/collisionint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/log.h"

#include <new>

namespace {

// Turns a collision block into a record of polygons that share one flat point array, then flattens
// that record into segment sources and portal ends for the path code. The import checks the
// header, sizes the points from it and lets ReadPolygon fill them run after run through one
// running index. A block that fails a check has its whole record destroyed, so callers get a
// complete record or null. The conversion walks the polygons in stored order and carries an open
// portal edge from one point to the next, even across polygons.
constexpr uint32_t HEADER_BYTES = 9;
// The packed size in the block: two 4-byte coordinates and a flag byte. Alignment can make
// CollisionPoint larger in memory, so its sizeof cannot stand in for this.
constexpr uint32_t POINT_BYTES = 9;
// Portal pairs of the collision polygons are numbered above the props'.
constexpr uint16_t FIRST_PAIR_ID = 0x8000;

// Takes over the record and destroys it, so the caller must not touch it afterwards.
MapCollision* Refuse(MapCollision* collision, const char16_t* what) {
    LogPrint(2, u"CollisionImport: %s", what);
    CollisionDestroy(collision);
    return nullptr;
}

bool ReadPolygon(CByteReader* reader, uint32_t index, MapCollision* collision, uint32_t* nextPoint) {
    const uint8_t count = reader->ReadU8();
    if (reader->Failed())
        return false;
    collision->polygons.Add({index, count, *nextPoint});
    // With 10 points announced and two polygons of 6, the second finds nextPoint at 6, and 6 + 6 >
    // 10 refuses it. Testing the bytes here too means the loop below cannot run out of data
    // midway. The polygon already added does no harm, since a false return ends in Refuse.
    if (*nextPoint + count > collision->points.Count() || (uint64_t)count * POINT_BYTES > reader->Remaining())
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        CollisionPoint& point = collision->points[(*nextPoint)++];
        // The step through int32_t keeps the sign: 0xFFFFFFCE becomes -50, not 4294967246.
        point.x = (float)(int32_t)reader->ReadLe32();
        point.y = (float)(int32_t)reader->ReadLe32();
        point.flags = reader->ReadU8();
    }
    return true;
}

} // namespace

MapCollision* CollisionCreate() {
    return new (MEM_ALLOC_ZERO(sizeof(MapCollision))) MapCollision();
}

MapCollision* CollisionImport(uint32_t length, const void* data, uint32_t read) {
    MapCollision* const collision = CollisionCreate();
    if (!read)
        return collision;
    CByteReader reader(data, data ? length : 0);
    if (reader.Remaining() < HEADER_BYTES)
        return Refuse(collision, u"block shorter than its header");
    const uint32_t magic = reader.ReadLe32();
    const uint8_t version = reader.ReadU8();
    const uint16_t polygonCount = reader.ReadLe16();
    const uint16_t pointCount = reader.ReadLe16();
    // Refuse takes only a fixed text, so this case logs the two values and cleans up itself.
    if (magic != COLLISION_MAGIC || version != COLLISION_VERSION) {
        LogPrint(2, u"CollisionImport: Invalid signature or version (%x, %u)", magic, (uint32_t)version);
        CollisionDestroy(collision);
        return nullptr;
    }
    // Every point takes 9 bytes: a total the block cannot hold is refused
    // before anything is sized from it.
    if ((uint64_t)pointCount * POINT_BYTES > reader.Remaining())
        return Refuse(collision, u"more points than the block holds");
    collision->polygons.SetAllocCount(polygonCount, 0);
    // ReadPolygon writes points by index, so they must all exist before the first polygon is read.
    collision->points.SetCount(pointCount);
    uint32_t nextPoint = 0;
    // Data that end exactly between two polygons are accepted with fewer polygons than announced.
    // Points may then outnumber those the polygons use, so reach them through firstPoint and
    // pointCount.
    for (uint32_t index = 0; index < polygonCount && !reader.AtEnd(); ++index) {
        if (!ReadPolygon(&reader, index, collision, &nextPoint))
            return Refuse(collision, u"polygons hold more points than the header, or the data end early");
    }
    return collision;
}

void CollisionDestroy(MapCollision* collision) {
    if (!collision)
        return;
    // The record was built by placement new, so the destructor runs by hand before its memory is
    // freed.
    collision->~MapCollision();
    MemFree(collision);
}

void CollisionGetPathSegments(const MapCollision* collision, TArray<PathSegmentSource>* segments,
                              TArray<Coord2f>* pairs) {
    if (!collision)
        return;
    uint16_t pairId = FIRST_PAIR_ID;
    bool pending = false;
    for (const CollisionPolygon& polygon : collision->polygons) {
        for (uint32_t i = 0; i < polygon.pointCount; ++i) {
            const CollisionPoint& point = collision->points[polygon.firstPoint + i];
            PathSegmentSource record = {point.x, point.y, 0.0f, 0, 0, 0, 0};
            // Closing comes before opening, so one point can do both: flagged P0 and P1 followed
            // by a plain P2 give the pairs P0, P1 and P1, P2.
            if (pending) {
                pairs->Add({point.x, point.y});
                pending = false;
            }
            if (point.flags & (COLLISION_PORTAL_A | COLLISION_PORTAL_B)) {
                record.flags |= PATH_SEGMENT_PORTAL;
                if (point.flags & COLLISION_PORTAL_A)
                    record.flags |= PATH_SEGMENT_SIDE_A;
                if (point.flags & COLLISION_PORTAL_B)
                    record.flags |= PATH_SEGMENT_SIDE_B;
                // The first portal edge gets 0x8000, the next 0x8001; only the record of the
                // opening point carries the number.
                record.pairId = pairId++;
                pairs->Add({point.x, point.y});
                pending = true;
            }
            if (i + 1 == polygon.pointCount)
                record.flags |= PATH_SEGMENT_END;
            segments->Add(record);
        }
    }
    // The flood pairs the points two by two: an end without its partner
    // would shift every pair after it.
    if (pending) {
        // Only the pair end goes; the point's segment record is already added and keeps its portal
        // flags and number.
        const Coord2f lost = pairs->Pop();
        LogPrint(
            2, u"CollisionGetPathSegments: the last point (%g, %g) opens a portal edge with no end; dropped",
            (double)lost.x, (double)lost.y);
    }
}
