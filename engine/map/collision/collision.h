// The map's hand-made collision polygons: polylines on the terrain that
// block walking, some of whose edges are portals. Read only while a map's
// path data are bloated; a loaded map keeps an empty record.
//
// Block (little-endian, packed): u32 magic 0xFA9A8550, u8 version 0, u16
// polygon count, u16 total point count; per polygon u8 point count n, then
// n points of {i32 x, i32 y, u8 flags}. Flag 1 or 2 makes the edge from the
// point to the next a portal (of side 8 or 0x10 of the path's portal
// records; both may be set).
#pragma once

#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "engine/map/path/path.h"

#include <cstdint>

constexpr uint32_t COLLISION_MAGIC = 0xFA9A8550;
constexpr uint8_t COLLISION_VERSION = 0;

enum : uint8_t {
    COLLISION_PORTAL_A = 1,
    COLLISION_PORTAL_B = 2,
};

struct MapCollision;

MapCollision* CollisionCreate();
// With read 0 the data are not looked at and the record is empty; else the
// record of the block, or null (logged) when the block is malformed.
MapCollision* CollisionImport(uint32_t length, const void* data, uint32_t read);
void CollisionDestroy(MapCollision* collision);

// Appends the polygons' points as segment sources of plane 0 and each
// portal edge's two ends to pairs. A null record adds nothing. A portal
// flag on the block's very last point has no edge to close: that end is
// dropped (logged), so pairs always come whole.
void CollisionGetPathSegments(const MapCollision* collision, TArray<PathSegmentSource>* segments,
                              TArray<Coord2f>* pairs);
