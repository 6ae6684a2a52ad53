// The zone list: the map's zone polygons with their definitions, seeds and
// water levels, each with its edge tree and its coverage raster, and the
// partition population finds them by.
//
// Raster: 2 bits per 192 x 192 world cell over the zone's raster rectangle,
// row by row, the first cell of a byte in its two high bits. 0 outside,
// 1 on the border (partly inside), 3 wholly inside.

#include "engine/map/zones/znint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"

#include <cmath>
#include <new>

namespace {

// Partition cells are level-4 cells (16 terrain tiles) while the partition
// can hold them; it holds at most 255 a side.
constexpr uint32_t kPartitionTiles = 16;
constexpr uint32_t kPartitionMaxCells = 255;

// Looks up the stored 2-bit code of raster cell (x, y). The caller must already have clipped the
// cell to rasterRect, as ZnZoneClassifyCell does.
uint32_t IRasterCode(const MapZones* zones, const IZones::Zone* zone, int32_t x, int32_t y) {
    const int32_t* const r = zone->rasterRect;
    // The cell lies inside the rectangle, so every difference is below 2^32
    // whatever the map data's rectangle, and the index below 2^64.
    const uint64_t row = (uint64_t)((int64_t)y - r[1]);
    const uint64_t width = (uint64_t)((int64_t)r[2] - r[0]);
    const uint64_t index = row * width + (uint64_t)((int64_t)x - r[0]);
    // A rectangle that reaches past the stored bytes (map data) reads as
    // outside there.
    const uint64_t at = zone->rasterOffset + index / 4;
    if (at >= zones->raster.Count())
        return ZONE_CELL_OUTSIDE;
    // The narrowing cast loses nothing: at has just been found to be below the array's count.
    const uint8_t byte = zones->raster[(uint32_t)at];
    // With index 6 the code is in byte 1 of the zone's raster, and the shift is 6 - 2 * 2 = 2, so
    // bits 3 and 2 are read.
    return (byte >> (6 - 2 * (index % 4))) & 3;
}

// Classifies a cell by running its four sides through the zone's edge tree, which must be built by
// then. One side partly inside settles it as border; four sides wholly inside make it inside.
uint32_t ICellCode(MapZones* zones, const IZones::Zone* zone, int32_t x, int32_t y) {
    const float cell = ZONE_RASTER_CELL;
    // Cell numbers count from the world origin, not from the map rectangle: cell (2, -1) has its
    // low corner at (384, -192).
    const float X = cell * (float)x;
    const float Y = cell * (float)y;
    const IZones::Segment edges[4] = {
        {{X, Y}, {cell, 0.0f}},
        {{X, Y + cell}, {cell, 0.0f}},
        {{X, Y + cell}, {0.0f, -cell}},
        {{X + cell, Y + cell}, {0.0f, -cell}},
    };
    bool allInside = true;
    for (const IZones::Segment& edge : edges) {
        bool wholly = false;
        // The walk uses the shared bspWork array as its stack and clears it first, so this must
        // not run while an edge insertion still has work queued there.
        const bool some = ZnBspClassifySegment(zones, zone, edge.start, edge.delta, &wholly);
        if (some && !wholly)
            return ZONE_CELL_BORDER;
        allInside = allInside && wholly;
    }
    if (allInside)
        return ZONE_CELL_INSIDE;
    return ZnBspContainsPoint(zones, zone, {X, Y}) ? ZONE_CELL_BORDER : ZONE_CELL_OUTSIDE;
}

// Runs before ZnZoneCreate allocates or appends anything, so a refused zone leaves the component
// unchanged.
bool IDescIsSound(const MapZones* zones, const ZoneDesc& desc) {
    if (desc.vertexCount < 3) {
        LogPrint(2, u"Zones: Zone of %u vertices refused: fewer than 3", desc.vertexCount);
        return false;
    }
    if (desc.vertexCount > ZONE_MAX_VERTICES) {
        LogPrint(2, u"Zone vertex count exceeded 100");
        return false;
    }
    for (uint32_t i = 0; i < desc.vertexCount; ++i) {
        // A NaN or infinity would spread into the edge deltas, the side tests of the tree and the
        // bounding box.
        if (!std::isfinite(desc.vertices[i].x) || !std::isfinite(desc.vertices[i].y)) {
            LogPrint(2, u"Zones: Zone refused: vertex %u is no finite number", i);
            return false;
        }
    }
    // Id 0 passes without a lookup and leaves the zone with a null def.
    if (desc.defId && !ZnDefGet(zones, desc.defId)) {
        LogPrint(2, u"Zones: Zone refused: definition id %u names no definition", desc.defId);
        return false;
    }
    return true;
}

// Fills box as min x, min y, max x, max y. It reads v[0] unconditionally, so count must be at
// least 1.
void IBoundingBox(const Coord2f* v, uint32_t count, float box[4]) {
    box[0] = box[2] = v[0].x;
    box[1] = box[3] = v[0].y;
    for (uint32_t i = 1; i < count; ++i) {
        box[0] = Min(box[0], v[i].x);
        box[1] = Min(box[1], v[i].y);
        box[2] = Max(box[2], v[i].x);
        box[3] = Max(box[3], v[i].y);
    }
}

} // namespace

// Needs rect and runtime set beforehand. A temporary component gets no partition, so other
// partition calls here test the same flag.
void IZnZonesInit(MapZones* zones) {
    if (!zones->runtime)
        return;
    PartitionInit(&zones->partition);
    zones->partition.m_entryOffset = offsetof(IZones::Zone, partitionEntry);
    // The largest maps need cells twice as large (population asks by world
    // rectangle, so the cell size is the partition's own business).
    const float longest = Max(zones->rect[2] - zones->rect[0], zones->rect[3] - zones->rect[1]);
    uint32_t tiles = kPartitionTiles;
    // A longer side of 254.5 cells or more at 16 tiles switches to 32 tiles a cell; 300 cells
    // become 150.
    if (longest / ((float)tiles * PARTITION_TILE_UNITS) >= kPartitionMaxCells - 0.5f)
        tiles *= 2;
    PartitionCreate(&zones->partition, {zones->rect[0], zones->rect[1], zones->rect[2], zones->rect[3]},
                    tiles);
}

void IZnZonesDestroy(MapZones* zones) {
    // The zones still hold their references here, so this removes just the definitions that no
    // zone uses.
    ZnDefsPurge(zones);
    for (IZones::Zone* zone : zones->zones) {
        if (zone->def)
            ZnDefRelease(zone->def);
        // The partition's entry is a member of the zone, so the zone must leave the partition
        // before its destructor runs.
        if (zones->runtime)
            PartitionRemove(&zones->partition, zone);
        // The zone was built by placement new in pool memory, so its destructor is called by hand
        // before the memory goes back.
        zone->~Zone();
        zones->zonePool.Free(zone);
    }
    zones->zones.Clear();
    if (zones->runtime)
        PartitionDestroy(&zones->partition);
    // The list is emptied while the chunks still exist; freeing the pool first would leave it
    // pointing into released memory.
    while (IZones::CPlacementChunk* chunk = zones->populated.Head())
        zones->populated.Remove(chunk);
    zones->chunkPool.FreeAll();
    zones->zonePool.FreeAll();
}

// The order matters: the tree is built from the stored vertices, and a computed raster is
// classified through the tree.
IZones::Zone* ZnZoneCreate(MapZones* zones, const ZoneDesc& desc) {
    ASSERT(zones);
    if (!IDescIsSound(zones, desc))
        return nullptr;
    IZones::Zone* const zone =
        new (zones->zonePool.Alloc(sizeof(IZones::Zone), "IZones::Zone", 0)) IZones::Zone();
    zone->seed = desc.seed;
    zone->waterLevel = desc.waterLevel;
    zone->vertexCount = desc.vertexCount;
    // An index, not a pointer, because all zones share the vertices array and it may move as it
    // grows.
    zone->firstVertex = zones->vertices.Count();
    zones->vertices.AddRange(desc.vertices, desc.vertexCount);
    IZnZoneBuildBsp(zones, zone);
    float box[4];
    IBoundingBox(desc.vertices, desc.vertexCount, box);
    if (desc.rasterOffset == ZONE_RASTER_COMPUTE) {
        IZnZoneBuildRaster(zones, zone, box);
    } else {
        // The given offset and rectangle are taken as they are; they refer to bytes that
        // ZnZonesSetRaster supplies.
        zone->rasterOffset = desc.rasterOffset;
        for (uint32_t i = 0; i < 4; ++i)
            zone->rasterRect[i] = desc.rasterRect[i];
    }
    if (desc.defId) {
        zone->def = ZnDefGet(zones, desc.defId);
        ASSERTMSG(zone->def, "zone->def");
        // This reference belongs to the zone and is given back in IZnZonesDestroy.
        ZnDefAddRef(zone->def);
    }
    zones->zones.Add(zone);
    // The partition gets the polygon's full bounding box, while a computed raster is clamped to
    // the map.
    if (zones->runtime)
        PartitionInsertRect(&zones->partition, zone, {box[0], box[1], box[2], box[3]});
    return zone;
}

uint32_t ZnZoneCount(const MapZones* zones) {
    return zones->zones.Count();
}

IZones::Zone* ZnZoneGet(const MapZones* zones, uint32_t index) {
    return zones->zones[index];
}

// The counts stay as they are, so the vertex, node and raster offsets held by zones remain valid.
void ZnZonesTrim(MapZones* zones) {
    zones->nodes.SetCountExact(zones->nodes.Count());
    zones->raster.SetCountExact(zones->raster.Count());
    zones->vertices.SetCountExact(zones->vertices.Count());
}

const TArray<uint8_t>& ZnZonesGetRaster(const MapZones* zones) {
    return zones->raster;
}

// Replaces the whole array, so any rasterOffset already held by a zone must fit the new bytes.
void ZnZonesSetRaster(MapZones* zones, const uint8_t bytes[], uint32_t count) {
    zones->raster.Assign(bytes, count);
}

void IZnZoneBuildRaster(MapZones* zones, IZones::Zone* zone, const float box[4]) {
    const float minX = Clamp(box[0], zones->rect[0], zones->rect[2]);
    const float minY = Clamp(box[1], zones->rect[1], zones->rect[3]);
    const float maxX = Clamp(box[2], zones->rect[0], zones->rect[2]);
    const float maxY = Clamp(box[3], zones->rect[1], zones->rect[3]);
    // Low sides round down and high sides up, so cells the box only partly covers are included.
    const int32_t rx0 = MathFloorInt(minX / ZONE_RASTER_CELL);
    const int32_t ry0 = MathFloorInt(minY / ZONE_RASTER_CELL);
    const int32_t rx1 = MathCeilInt(maxX / ZONE_RASTER_CELL);
    const int32_t ry1 = MathCeilInt(maxY / ZONE_RASTER_CELL);
    // Whole bytes per row.
    const int32_t width = (rx1 - rx0 + 3) / 4 * 4;
    const int32_t rows = ry1 - ry0;
    zone->rasterRect[0] = rx0;
    zone->rasterRect[1] = ry0;
    // The padded width sets this side, not rx1: x from 100 to 1000 gives cells 0 to 6, and the
    // width becomes 8.
    zone->rasterRect[2] = rx0 + width;
    zone->rasterRect[3] = ry1;
    zone->rasterOffset = zones->raster.Count();
    const uint32_t bytes = (uint32_t)(width * rows / 4);
    zones->raster.SetCount(zone->rasterOffset + bytes);
    // The loop below ORs codes in, so the bytes must start at zero.
    zones->raster.Zero(zone->rasterOffset, bytes);
    // Runs on from row to row without a reset, matching the row * width + column index in
    // IRasterCode.
    uint32_t index = 0;
    for (int32_t y = ry0; y < ry1; ++y) {
        for (int32_t x = rx0; x < rx0 + width; ++x, ++index) {
            const uint32_t code = ICellCode(zones, zone, x, y);
            zones->raster[zone->rasterOffset + index / 4] |= (uint8_t)(code << (6 - 2 * (index % 4)));
        }
    }
}

uint32_t ZnZoneClassifyCell(const MapZones* zones, const IZones::Zone* zone, uint32_t level, int32_t cx,
                            int32_t cy) {
    ASSERT(level < ZONE_LEVEL_COUNT);
    int32_t cell[4];
    if (level > 0) {
        // A raster cell is as large as a level-1 cell, so s is 1 at level 1 and 8 at level 4,
        // where cx = -1 covers raster columns -8 to -1.
        const int32_t s = 1 << (level - 1);
        cell[0] = cx * s;
        cell[1] = cy * s;
        cell[2] = cell[0] + s;
        cell[3] = cell[1] + s;
    } else {
        // Two level-0 cells a raster cell; the shift rounds down west and
        // south of the origin as well.
        cell[0] = cx >> 1;
        // Rows -2 and -1 both give raster row -1, and rows 0 and 1 both give row 0.
        cell[1] = cy >> 1;
        cell[2] = cell[0] + 1;
        cell[3] = cell[1] + 1;
    }
    const int32_t* const r = zone->rasterRect;
    // Clipping keeps the lookups within the rectangle, as IRasterCode requires.
    const int32_t x0 = Max(cell[0], r[0]);
    const int32_t y0 = Max(cell[1], r[1]);
    const int32_t x1 = Min(cell[2], r[2]);
    const int32_t y1 = Min(cell[3], r[3]);
    if (x0 >= x1 || y0 >= y1)
        return ZONE_CELL_OUTSIDE;
    bool inside = false;
    for (int32_t y = y0; y < y1; ++y) {
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t code = IRasterCode(zones, zone, x, y);
            if (code == ZONE_CELL_BORDER)
                return ZONE_CELL_BORDER;
            inside = inside || code == ZONE_CELL_INSIDE;
        }
    }
    if (!inside)
        return ZONE_CELL_OUTSIDE;
    // Whatever was clipped off lies outside the zone: a level-4 cell with only 4 of its 8 columns
    // in the rectangle is border even if those are all inside.
    if (x1 - x0 < cell[2] - cell[0] || y1 - y0 < cell[3] - cell[1])
        return ZONE_CELL_BORDER;
    return ZONE_CELL_INSIDE;
}
