// The spatial partition: cells, tags and rectangle queries.

#include "engine/gr/grpartition.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <new>

namespace {

using Tag = IPartition::Tag;

// Counts a reversed rectangle as empty too. PartitionQueryRect and PartitionInsertRect rely on
// that, because intersecting two disjoint rectangles with Max and Min can leave x1 below x0.
bool RectIsEmpty(const PartitionRect& rect) {
    return rect.x1 <= rect.x0 || rect.y1 <= rect.y0;
}

bool RectContains(const PartitionRect& rect, uint32_t x, uint32_t y) {
    return x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
}

PartitionRect EntryRect(const PartitionEntry& entry) {
    return PartitionRect{entry.m_rect[0], entry.m_rect[1], entry.m_rect[2], entry.m_rect[3]};
}

// Puts the entry back to "in no cell" but leaves m_tags alone, so the caller frees the tags
// itself. The zero rectangle makes the next PartitionInsertRect add every cell afresh.
void ResetEntry(PartitionEntry* entry) {
    for (uint8_t& edge : entry->m_rect)
        edge = 0;
    entry->m_visitStamp = PARTITION_ENTRY_NONE;
    entry->m_ownerWord = PARTITION_ENTRY_NONE;
}

PartitionCell& CellAt(CPartition* partition, uint32_t x, uint32_t y) {
    ASSERT(x < partition->m_dims.x && y < partition->m_dims.y);
    return partition->m_cells[y * partition->m_dims.x + x];
}

void FreeTag(CPartition* partition, Tag* tag) {
    tag->~Tag(); // unlinks it from its item and its cell
    partition->m_tagPool.Free(tag);
}

// Doesn't look for an existing tag, so callers pass only cells the item isn't in yet; a second tag
// would list it twice in one cell. The coordinates fit a byte because SetDims asserts fewer than
// 256 cells a side.
void AddTag(CPartition* partition, void* item, PartitionEntry* entry, uint32_t x, uint32_t y) {
    Tag* const tag = new (POOL_ALLOC(partition->m_tagPool, sizeof(Tag))) Tag;
    tag->item = item;
    tag->x = (uint8_t)x;
    tag->y = (uint8_t)y;
    entry->m_tags.Link(tag);
    CellAt(partition, x, y).m_tags.Link(tag);
}

// Adds a tag for every cell of rect not in keep.
void AddTags(CPartition* partition, void* item, PartitionEntry* entry, const PartitionRect& rect,
             const PartitionRect& keep) {
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            if (!RectContains(keep, x, y))
                AddTag(partition, item, entry, x, y);
        }
    }
}

// Removes the item's tags whose cell is outside keep.
void RemoveTags(CPartition* partition, PartitionEntry* entry, const PartitionRect& keep) {
    Tag* tag = entry->m_tags.Head();
    while (tag) {
        // The successor is read first, because FreeTag unlinks and frees the tag the walk stands
        // on.
        Tag* const next = entry->m_tags.Next(tag);
        if (!RectContains(keep, tag->x, tag->y))
            FreeTag(partition, tag);
        tag = next;
    }
}

// The cell range [floor(low), ceil(high)) of one axis, in cell units, kept
// inside the grid: a partial last cell belongs to the last whole one.
void CellRange(float low, float high, uint32_t cells, uint32_t* first, uint32_t* end) {
    *first = Min(MathFloorUnsigned(low), cells - 1);
    *end = Min(MathCeilUnsigned(high), cells);
}

} // namespace

CPartition::~CPartition() {
    PartitionDestroy(this);
}

void PartitionInit(CPartition* partition) {
    // Has to run before the fields are zeroed: clearing the cells finds each item's entry through
    // m_entryOffset, so the old offset must still be in place.
    PartitionDestroy(partition);
    partition->m_created = 0;
    partition->m_dims = {};
    partition->m_clip = {};
    partition->m_bounds = {};
    partition->m_entryOffset = 0;
    partition->m_queryStamp = 0;
    partition->m_ownerWord = 0;
}

void PartitionCreate(CPartition* partition, const PartitionWorldRect& rect, uint32_t chunkTilesXy) {
    ASSERT(MathIsPow2(chunkTilesXy));
    ASSERT(chunkTilesXy >= MAP_VIS_TILES_PER_BIT_XY);
    // The limit is 1 << 6 = 64, so the largest cell is 32 tiles, one whole visibility chunk.
    // PartitionQuery divides the chunk by the cell size, and a larger cell would give 0 cells per
    // chunk.
    ASSERT(chunkTilesXy < (1 << (MAP_VIS_TILES_PER_BIT_XY_LOG2 + MAP_VIS_MIP_LEVELS)));
    if (partition->m_created)
        PartitionClear(partition);
    else
        partition->m_created = 1;
    const float cell = (float)chunkTilesXy * PARTITION_TILE_UNITS;
    partition->m_bounds = rect;
    partition->m_cellSize = cell;
    partition->m_invCellSize = 1.0f / cell;
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    // A reversed or empty rectangle has no cells.
    partition->SetDims(width > 0 ? MathRoundUnsigned(width / cell) : 0,
                       height > 0 ? MathRoundUnsigned(height / cell) : 0);
    partition->m_clip = {0, 0, partition->m_dims.x, partition->m_dims.y};
    partition->m_cells.SetCountExact(partition->m_dims.x * partition->m_dims.y);
    for (uint32_t y = 0; y < partition->m_dims.y; ++y) {
        for (uint32_t x = 0; x < partition->m_dims.x; ++x) {
            // Rows are measured down from rect.y1. With 4-tile cells (384 units) over y 0 to 768,
            // row 0 spans 384 to 768 and row 1 spans 0 to 384.
            CellAt(partition, x, y).m_rect = {rect.x0 + (float)x * cell, rect.y1 - (float)(y + 1) * cell,
                                              rect.x0 + (float)(x + 1) * cell, rect.y1 - (float)y * cell};
        }
    }
}

void PartitionClear(CPartition* partition) {
    if (!partition->m_created)
        return;
    for (uint32_t i = 0; i < partition->m_cells.Count(); ++i) {
        PartitionCell& cell = partition->m_cells[i];
        // Freeing a tag takes it off this list, which is what moves the loop on. An item in
        // several cells has its entry reset once per tag. The entry is written through tag->item,
        // so registered items must still exist when the partition is cleared or destroyed.
        while (Tag* const tag = cell.m_tags.Head()) {
            ResetEntry(PartitionGetEntry(*partition, tag->item));
            FreeTag(partition, tag);
        }
    }
}

void PartitionDestroy(CPartition* partition) {
    PartitionClear(partition);
    partition->m_cells.SetAllocCount(0, 0);
    partition->m_tagPool.FreeAll();
    partition->m_results.SetAllocCount(0, 0);
    partition->m_created = 0;
}

// Intersects with the bounds, then scales to cells, flipping y. With bounds 0 to 1920 on both axes
// and 192-unit cells, x 200 to 500 becomes 1.04 to 2.6, columns [1, 3); y 1500 to 1700 becomes
// 1.15 to 2.19, rows [1, 3). A rectangle of zero width or height counts as a miss.
PartitionRect PartitionClipRect(const CPartition& partition, const PartitionWorldRect& rect) {
    const PartitionWorldRect& bounds = partition.m_bounds;
    const float ix0 = Max(rect.x0, bounds.x0);
    const float iy0 = Max(rect.y0, bounds.y0);
    const float ix1 = Min(rect.x1, bounds.x1);
    const float iy1 = Min(rect.y1, bounds.y1);
    // The negated tests also catch a NaN.
    if (!(ix1 > ix0) || !(iy1 > iy0) || !partition.m_dims.x || !partition.m_dims.y)
        return PartitionRect{0, 0, 0, 0};
    const float inverse = partition.m_invCellSize;
    PartitionRect out;
    CellRange((ix0 - bounds.x0) * inverse, (ix1 - bounds.x0) * inverse, partition.m_dims.x, &out.x0, &out.x1);
    CellRange((bounds.y1 - iy1) * inverse, (bounds.y1 - iy0) * inverse, partition.m_dims.y, &out.y0, &out.y1);
    return out;
}

// The stamp moves on even when the clamped rectangle turns out empty, so the marks of the previous
// call expire either way. The returned array is m_results itself, refilled by each call.
const TArray<PartitionCell*>& PartitionQueryRect(CPartition* partition, const PartitionRect& rect) {
    partition->CheckCreated();
    // Items keep the stamp of the query that last reported them; the value
    // of an item in no cell is never handed out.
    if (++partition->m_queryStamp == PARTITION_ENTRY_NONE)
        partition->m_queryStamp = 0;
    const PartitionRect clip = partition->m_clip;
    const PartitionRect clamped{Max(rect.x0, clip.x0), Max(rect.y0, clip.y0), Min(rect.x1, clip.x1),
                                Min(rect.y1, clip.y1)};
    partition->m_results.SetCount(0);
    if (RectIsEmpty(clamped))
        return partition->m_results;
    for (uint32_t y = clamped.y0; y < clamped.y1; ++y) {
        for (uint32_t x = clamped.x0; x < clamped.x1; ++x) {
            PartitionCell& cell = CellAt(partition, x, y);
            if (cell.m_tags.Head())
                partition->m_results.Add(&cell);
        }
    }
    return partition->m_results;
}

// Compares the new cell rectangle with the one stored in the entry and changes only the
// difference. Moving from columns [2, 5) to [3, 6) in rows [2, 4) frees two tags in column 2, adds
// two in column 5 and leaves four in place.
void PartitionInsertRect(CPartition* partition, void* item, const PartitionWorldRect& rect) {
    partition->CheckCreated();
    const PartitionRect next = PartitionClipRect(*partition, rect);
    if (RectIsEmpty(next)) {
        PartitionRemove(partition, item);
        return;
    }
    PartitionEntry* const entry = PartitionGetEntry(*partition, item);
    const PartitionRect old = EntryRect(*entry);
    // An item in no cell has an all-zero old rectangle, which can't equal the non-empty next, so a
    // first insertion gets past this test.
    if (old.x0 == next.x0 && old.y0 == next.y0 && old.x1 == next.x1 && old.y1 == next.y1)
        return;
    const PartitionRect common{Max(old.x0, next.x0), Max(old.y0, next.y0), Min(old.x1, next.x1),
                               Min(old.y1, next.y1)};
    if (!RectIsEmpty(common)) {
        // Cells in both rectangles keep their tags untouched.
        RemoveTags(partition, entry, next);
        AddTags(partition, item, entry, next, common);
    } else {
        RemoveTags(partition, entry, PartitionRect{0, 0, 0, 0});
        AddTags(partition, item, entry, next, PartitionRect{0, 0, 0, 0});
    }
    // Must match the tags exactly, because the next move uses it to tell which cells already hold
    // one. The exclusive ends are at most 255 and fit a byte. The visit stamp is left alone, so an
    // item moved after its visit still counts as visited.
    entry->m_rect[0] = (uint8_t)next.x0;
    entry->m_rect[1] = (uint8_t)next.y0;
    entry->m_rect[2] = (uint8_t)next.x1;
    entry->m_rect[3] = (uint8_t)next.y1;
}

// Registers the bounding square, so corner cells are included even where the circle misses them. A
// radius of 0 gives an empty square, which takes the item out.
void PartitionInsertCircle(CPartition* partition, void* item, const Coord2f& center, float radius) {
    PartitionInsertRect(
        partition, item,
        PartitionWorldRect{center.x - radius, center.y - radius, center.x + radius, center.y + radius});
}

void PartitionRemove(CPartition* partition, void* item) {
    partition->CheckCreated();
    PartitionEntry* const entry = PartitionGetEntry(*partition, item);
    // Resets the stamp as well, so an item removed and inserted again during one query passes
    // PartitionEntryVisit once more.
    ResetEntry(entry);
    while (Tag* const tag = entry->m_tags.Head())
        FreeTag(partition, tag);
}

PartitionEntry* PartitionGetEntry(const CPartition& partition, void* item) {
    ASSERT(item);
    return (PartitionEntry*)((uint8_t*)item + partition.m_entryOffset);
}

// An item spanning four cells gets true at the first and false at the other three. Marks go stale
// when the partition's stamp advances, so no pass over the items is needed to clear them.
bool PartitionEntryVisit(const CPartition& partition, PartitionEntry* entry) {
    if (entry->m_visitStamp == partition.m_queryStamp)
        return false;
    entry->m_visitStamp = partition.m_queryStamp;
    return true;
}

// Splits each start into a chunk index (high bits) and a cell within the chunk (low bits), shifts
// the chunk so that the origin lands on 12, the middle of 25, and joins them again. At level 2 the
// shift is 2: x0 = 13 is chunk 3, cell 1, and with originX 2 it becomes chunk 13, so 53.
void PartitionRectToWindow(const PartitionRect& rect, int32_t originX, int32_t originY, uint32_t level,
                           PartitionRect* out) {
    ASSERT(level < MAP_VIS_MIP_LEVELS);
    const uint32_t shift = MAP_VIS_MIP_LEVELS - 1 - level;
    const uint32_t mask = (1u << shift) - 1;
    const int64_t x0 = (((int64_t)(rect.x0 >> shift) - originX + 12) << shift) + (rect.x0 & mask);
    const int64_t y0 = (((int64_t)(rect.y0 >> shift) - originY + 12) << shift) + (rect.y0 & mask);
    out->x0 = x0 < 0 ? 0 : (uint32_t)x0;
    out->y0 = y0 < 0 ? 0 : (uint32_t)y0;
    out->x1 = out->x0 + (rect.x1 - rect.x0);
    out->y1 = out->y0 + (rect.y1 - rect.y0);
}

namespace {

// The point's terrain tile, held to the bounds as the map's visibility holds
// its eye (a point that is no number stands at the low edge).
uint32_t TileOf(float value, float low, float high, bool fromHigh) {
    const float held = !(value >= low) ? low : !(value <= high) ? high : value;
    // A point on the far edge gives one tile past the last: 1920 / 96 is 20 on a 20-tile axis.
    // PartitionQuery therefore caps the cell index afterwards.
    return MathFloorUnsigned((fromHigh ? high - held : held - low) / PARTITION_TILE_UNITS);
}

// The cell range [centre - radius, centre + radius] within the grid and the
// window, whose first cell is windowFirst and which is windowCells wide.
void QueryRange(uint32_t centre, uint32_t radius, uint32_t cells, int64_t windowFirst, int64_t windowCells,
                uint32_t* first, uint32_t* end) {
    // Widened to signed 64 bits because centre 3 with radius 5 would wrap in 32; here it gives -2,
    // which is held to 0. In a 10-cell grid the end is then 3 + 5 + 1 = 9.
    const int64_t low = Max(Max((int64_t)centre - radius, (int64_t)0), windowFirst);
    const int64_t high = Min(Min((int64_t)centre + radius + 1, (int64_t)cells), windowFirst + windowCells);
    *first = (uint32_t)low;
    *end = (uint32_t)Max(high, low);
}

// Bits count from the lowest upwards: column 37 is bit 5 of the row's second word.
bool MaskSees(const uint32_t* mask, uint32_t rowWords, uint32_t x, uint32_t y) {
    return mask && ((mask[y * rowWords + x / 32] >> (x % 32)) & 1);
}

} // namespace

// An 8-tile cell passes 2 and 4 and stops at level 2. The size limits in PartitionCreate keep the
// result between 0 and 4.
uint32_t PartitionGetVisLevel(const CPartition& partition) {
    partition.CheckCreated();
    const uint32_t chunkTiles = MathRoundUnsigned(partition.m_cellSize / PARTITION_TILE_UNITS);
    uint32_t level = 0;
    while ((MAP_VIS_TILES_PER_BIT_XY << level) < chunkTiles)
        ++level;
    return level;
}

void PartitionQuery(CPartition* partition, const Coord2f& point, uint32_t radius, const uint32_t* maskA,
                    const uint32_t* maskB, TArray<PartitionVisCell>* out) {
    ASSERTMSG(partition->m_created, "this->IsCreated()");
    ASSERT(out);
    out->SetCount(0);
    if (!partition->m_dims.x || !partition->m_dims.y)
        return;
    const PartitionWorldRect& b = partition->m_bounds;
    const uint32_t tileX = TileOf(point.x, b.x0, b.x1, false);
    const uint32_t tileY = TileOf(point.y, b.y0, b.y1, true);
    const uint32_t cellTiles = MAP_VIS_TILES_PER_BIT_XY << PartitionGetVisLevel(*partition);
    const uint32_t cellsPerChunk = MAP_VIS_CHUNK_TILES / cellTiles;
    const int64_t windowCells = MAP_VIS_WINDOW_CHUNKS * cellsPerChunk;
    // Rounds up to whole words: 4-tile cells make 8 cells a chunk and 200 a row, so (200 + 31) /
    // 32 = 7 words.
    const uint32_t rowWords = (uint32_t)(windowCells + 31) / 32;
    // 12 chunks lie on each side of the point's own. At tileX 100 that chunk is 3, so with 8 cells
    // a chunk the window starts at (3 - 12) * 8 = -72.
    const int64_t half = MAP_VIS_WINDOW_CHUNKS / 2;
    // The window's first cell, which lies off the grid near its edges.
    const int64_t windowX = ((int64_t)(tileX / MAP_VIS_CHUNK_TILES) - half) * cellsPerChunk;
    const int64_t windowY = ((int64_t)(tileY / MAP_VIS_CHUNK_TILES) - half) * cellsPerChunk;
    PartitionRect rect;
    QueryRange(Min(tileX / cellTiles, partition->m_dims.x - 1), radius, partition->m_dims.x, windowX,
               windowCells, &rect.x0, &rect.x1);
    QueryRange(Min(tileY / cellTiles, partition->m_dims.y - 1), radius, partition->m_dims.y, windowY,
               windowCells, &rect.y0, &rect.y1);
    for (uint32_t y = rect.y0; y < rect.y1; ++y) {
        const uint32_t row = (uint32_t)(y - windowY);
        for (uint32_t x = rect.x0; x < rect.x1; ++x) {
            PartitionCell& cell = CellAt(partition, x, y);
            if (!cell.m_tags.Head())
                continue;
            // QueryRange keeps x inside the window, so the column falls in 0 to windowCells - 1.
            // With the window starting at -72, grid column 25 is window column 97.
            const uint32_t column = (uint32_t)(x - windowX);
            const uint32_t flags = (MaskSees(maskA, rowWords, column, row) ? 1u : 0u) |
                                   (MaskSees(maskB, rowWords, column, row) ? 2u : 0u);
            if (flags)
                out->Add({&cell, flags});
        }
    }
}
