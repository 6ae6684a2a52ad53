// The spatial partition: a grid of square cells laid over a rectangle of the
// world. Each item (a light, a zone object, an agent view) is registered in
// every cell its bounding rectangle touches, so "what is near this place" is
// answered by walking a few cell lists.
//
// Cells are chunkTilesXy terrain tiles (96 units each) wide; rows count from
// the top of the rectangle (largest y) down. Items embed a PartitionEntry at
// the partition's entry offset. A query answers cells, not items: an item
// that spans several cells shows up once per cell, and the caller keeps it
// once by its visit stamp (PartitionEntryVisit).
//
// Not thread-safe: a partition belongs to the thread that owns its owner.
#pragma once

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/coord.h"
#include "base/rtl/core/list.h"
#include "base/rtl/core/pool.h"

#include <cstdint>

constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY = 2;
constexpr uint32_t MAP_VIS_TILES_PER_BIT_XY_LOG2 = 1;
constexpr uint32_t MAP_VIS_MIP_LEVELS = 5;
// World units of one terrain tile.
constexpr float PARTITION_TILE_UNITS = 96.0f;
// The visibility masks cover a window of 25 x 25 chunks of 32 tiles centred
// on the viewer's chunk; a bit of level n covers 2 << n tiles a side.
constexpr uint32_t MAP_VIS_WINDOW_CHUNKS = 25;
constexpr uint32_t MAP_VIS_CHUNK_TILES = 32;
// An entry's words after it left every cell.
constexpr uint32_t PARTITION_ENTRY_NONE = 0xFFFFFFFFu;

// A world rectangle: x0 <= x < x1, y0 <= y < y1.
struct PartitionWorldRect {
    float x0, y0, x1, y1;
};

// A rectangle of cells, exclusive upper ends; rows count from the top.
struct PartitionRect {
    uint32_t x0, y0, x1, y1;
};

namespace IPartition {

// One cell an item is registered in; it sits in the item's list and the
// cell's list at once.
struct Tag {
    void* item;
    uint8_t x;
    uint8_t y;
    TLink m_itemLink;
    TLink m_cellLink;
};

} // namespace IPartition

// Embedded by every item at the partition's entry offset.
struct PartitionEntry {
    LIST_DECLARE(IPartition::Tag, m_itemLink) m_tags;
    // The cells the item is in, exclusive upper ends; all 0 when in none.
    uint8_t m_rect[4] = {};
    // The stamp of the last query that reported the item.
    uint32_t m_visitStamp = PARTITION_ENTRY_NONE;
    // Left to the item's owner; reset with the stamp.
    uint32_t m_ownerWord = PARTITION_ENTRY_NONE;
};

struct PartitionCell {
    LIST_DECLARE(IPartition::Tag, m_cellLink) m_tags;
    PartitionWorldRect m_rect;
};

class CPartition {
public:
    CPartition() = default;
    CPartition(const CPartition&) = delete;
    CPartition& operator=(const CPartition&) = delete;
    ~CPartition();

    void CheckCreated() const { ASSERT(m_created); }
    void SetDims(uint32_t x, uint32_t y) {
        m_dims = {x, y};
        ASSERT(m_dims.x < 256);
        ASSERT(m_dims.y < 256);
    }

    uint32_t m_created = 0;
    Coord2u m_dims = {};
    float m_cellSize = 0;
    float m_invCellSize = 0;
    PartitionRect m_clip = {};
    PartitionWorldRect m_bounds = {};
    TArray<PartitionCell> m_cells;
    CPool m_tagPool;
    // Byte offset of the PartitionEntry inside the items.
    uint32_t m_entryOffset = 0;
    TArray<PartitionCell*> m_results{64};
    // Advanced by every query; items reported by it carry it as their stamp.
    uint32_t m_queryStamp = 0;
    uintptr_t m_ownerWord = 0;
};

// Empties a partition object; the owner then sets m_entryOffset.
void PartitionInit(CPartition* partition);
// Builds the cell grid over rect with cells of chunkTilesXy tiles (a power
// of two from 2 to 32). A created partition drops all its items first.
void PartitionCreate(CPartition* partition, const PartitionWorldRect& rect, uint32_t chunkTilesXy);
// Takes every item out of every cell; the grid stays.
void PartitionClear(CPartition* partition);
// Takes every item out and frees the grid, the tags and the results.
void PartitionDestroy(CPartition* partition);

// The cells a world rectangle touches, within the grid; empty when it misses
// the bounds. A rectangle that is not a whole number of cells wide puts its
// partial last column (row) into the last cell.
PartitionRect PartitionClipRect(const CPartition& partition, const PartitionWorldRect& rect);
// The non-empty cells of a cell rectangle, row by row, left to right; valid
// until the next query. Every query advances the partition's stamp.
const TArray<PartitionCell*>& PartitionQueryRect(CPartition* partition, const PartitionRect& rect);

// A cell the visibility masks see: flags 1 when the first mask sees it, 2
// when the second does.
struct PartitionVisCell {
    PartitionCell* cell;
    uint32_t flags;
};

// The visibility level whose bits cover one cell: a cell of chunkTilesXy
// tiles matches the level of 2 << level tiles.
uint32_t PartitionGetVisLevel(const CPartition& partition);
// The non-empty cells within radius cells of point (held to the grid) that
// a mask of the partition's level sees, row by row, into out (emptied
// first). The masks are viewer-centred windows around the chunk under the
// point, rows of whole words, as the map's visibility keeps them; either
// may be null for none. A cell outside the window is seen by neither.
void PartitionQuery(CPartition* partition, const Coord2f& point, uint32_t radius, const uint32_t* maskA,
                    const uint32_t* maskB, TArray<PartitionVisCell>* out);

// Inserts or moves an item; a rectangle that misses the bounds removes it.
// A move touches only the cells the item enters or leaves.
void PartitionInsertRect(CPartition* partition, void* item, const PartitionWorldRect& rect);
void PartitionInsertCircle(CPartition* partition, void* item, const Coord2f& center, float radius);
// Takes an item out of every cell; nothing when it is in none.
void PartitionRemove(CPartition* partition, void* item);

PartitionEntry* PartitionGetEntry(const CPartition& partition, void* item);
// True the first time the item is met since the last query: marks it.
bool PartitionEntryVisit(const CPartition& partition, PartitionEntry* entry);

// Re-bases a cell rectangle into the viewer-centred window of level (0 to 4)
// whose origin is the viewer's cell of that level.
void PartitionRectToWindow(const PartitionRect& rect, int32_t originX, int32_t originY, uint32_t level,
                           PartitionRect* out);
