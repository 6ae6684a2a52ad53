// The terrain's per-vertex maps in 32 x 32 blocks, their cursors, the chunk
// height bounds, the shadow table and the tile variants.
//
// The shadow records and the tile variants are read from map files: every
// size is checked against what is left of the stream, in 64 bits, before a
// byte is copied, and a table that does not fit is refused as a whole.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/log.h"

#include <cstring>
#include <limits>

namespace {

// Builds the pointer grid over a single allocation. A map of dims cells has dims + 1 vertices each
// way, so the grid gets one extra block column and row to hold the last vertices. For 64 x 64,
// inner is 2 x 2, the grid is 3 x 3 pointers, and storage is 4 full blocks plus 1 column and 1 row
// block, or 6144 cells.
template <typename T>
void ITileMapInit(TTileMap<T>* map, const TrnDims& dims) {
    // The block arithmetic below divides by 32 without a remainder, so a size that is not a
    // multiple of 32 would lose its tail.
    ASSERT(dims.x % 32 == 0 && dims.y % 32 == 0);
    ASSERT(dims.x <= TRN_MAX_DIMS && dims.y <= TRN_MAX_DIMS);
    const uint32_t inner[2] = {dims.x / 32, dims.y / 32};
    map->dims = dims;
    map->blocksPerRow = inner[0] + 1;
    map->blockRows = inner[1] + 1;
    // The last column's blocks (one per block row, the corner among them)
    // and the last row's are packed 32 to a block after the full blocks.
    const size_t columnBlocks = (inner[1] + 1 + 31) / 32;
    // Unlike the column count above, this one leaves out the corner, which the column blocks own.
    // With inner at 32 x 32 there are 33 column pieces, needing 2 blocks, but 32 row pieces,
    // needing 1.
    const size_t rowBlocks = (inner[0] + 31) / 32;
    const size_t fullBlocks = (size_t)inner[0] * inner[1];
    const size_t cells = (fullBlocks + columnBlocks + rowBlocks) * 1024;
    map->storage = (T*)MEM_ALLOC(cells * sizeof(T));
    T* const columnStore = map->storage + fullBlocks * 1024;
    T* const rowStore = columnStore + columnBlocks * 1024;
    // Only the edge storage is cleared here; the full blocks keep whatever the allocation held
    // until they are filled.
    memset(columnStore, 0, (columnBlocks + rowBlocks) * 1024 * sizeof(T));
    map->blocks = (T**)MEM_ALLOC(sizeof(T*) * map->blocksPerRow * map->blockRows);
    for (uint32_t by = 0; by <= inner[1]; ++by) {
        for (uint32_t bx = 0; bx <= inner[0]; ++bx) {
            T* block;
            // The column test must come before the row test, because the corner satisfies both and
            // has room only in columnStore. An edge column piece starts at by % 32 and owns one
            // cell in each row of 32; an edge row piece owns 32 consecutive cells. The other cells
            // reachable from such a pointer belong to neighbouring pieces, so only the first
            // column or row of an edge block may be used.
            if (bx == inner[0])
                block = columnStore + (by / 32) * 1024 + by % 32;
            else if (by == inner[1])
                block = rowStore + (bx / 32) * 1024 + (bx % 32) * 32;
            else
                block = map->storage + ((size_t)by * inner[0] + bx) * 1024;
            map->blocks[bx + by * map->blocksPerRow] = block;
        }
    }
}

// The block pointers point into storage and own nothing, so two frees release the map. The
// dimensions and block counts keep their old values.
template <typename T>
void ITileMapFree(TTileMap<T>* map) {
    MemFree(map->blocks);
    MemFree(map->storage);
    map->blocks = nullptr;
    map->storage = nullptr;
}

// The rectangle is x0, y0, x1, y1 with the upper ends excluded. The cursor keeps a pointer to the
// map, so the map must outlive it, and both map and rect are stored before Seek places the cursor
// on the first cell.
template <typename T>
void ITileCursorInit(TTileCursor<T>* cursor, const TTileMap<T>* map, const uint32_t rect[4]) {
    ASSERT(rect[0] <= rect[2] && rect[1] <= rect[3]);
    cursor->map = map;
    memcpy(cursor->rect, rect, sizeof(cursor->rect));
    cursor->Seek(rect[0], rect[1]);
}

// The upper ends are exclusive and count vertices, hence the + 1: on a terrain 64 cells wide x1
// may be 65, which makes vertex 64 the last one visited.
void ICheckVertexRect(const CTerrain* terrain, const uint32_t rect[4]) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    ASSERTMSG(rect[2] <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERTMSG(rect[3] <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERTMSG(rect[0] <= rect[2], "rect.x0 <= rect.x1");
    ASSERTMSG(rect[1] <= rect[3], "rect.y0 <= rect.y1");
}

// Drops the coded bytes together with every pointer into them, so that no record refers to a
// cleared array. The mask pointers are left alone, which keeps the table ready for another read.
void IShadowRecordsEmpty(TrnShadowTable* table) {
    const uint32_t chunks = table->gridWidth * table->gridHeight;
    for (uint32_t i = 0; i < chunks; ++i) {
        table->records[i].size = 0;
        table->records[i].data = nullptr;
    }
    table->coded.Clear();
}

} // namespace

void MapDwordMapInit(CTileDwordMap* map, const TrnDims& dims) {
    ITileMapInit(map, dims);
}

void MapByteMapInit(CTileByteMap* map, const TrnDims& dims) {
    ITileMapInit(map, dims);
}

void TrnDwordMapFree(CTileDwordMap* map) {
    ITileMapFree(map);
}

void TrnByteMapFree(CTileByteMap* map) {
    ITileMapFree(map);
}

// Only the order of the rectangle's corners is checked on this path, so the caller must keep it
// inside the map. TrnHeightCursorInit and TrnTileIdCursorInit also check it against the terrain.
void MapTileCursorInitDword(CTileDwordCursor* cursor, const CTileDwordMap* map, const uint32_t rect[4]) {
    ITileCursorInit(cursor, map, rect);
}

void MapTileCursorSeekDword(CTileDwordCursor* cursor, uint32_t x, uint32_t y) {
    cursor->Seek(x, y);
}

void MapTileCursorNextDword(CTileDwordCursor* cursor) {
    cursor->Next();
}

void MapTileCursorInitByte(CTileByteCursor* cursor, const CTileByteMap* map, const uint32_t rect[4]) {
    ITileCursorInit(cursor, map, rect);
}

void TrnHeightCursorInit(CTileDwordCursor* cursor, const CTerrain* terrain, const uint32_t rect[4]) {
    ICheckVertexRect(terrain, rect);
    ITileCursorInit(cursor, &terrain->mapMgr.heights, rect);
}

void TrnTileIdCursorInit(CTileByteCursor* cursor, const CTerrain* terrain, const uint32_t rect[4]) {
    ICheckVertexRect(terrain, rect);
    ITileCursorInit(cursor, &terrain->mapMgr.tileIds, rect);
}

// Shadow table.

void TrnShadowTableInit(TrnShadowTable* table, uint32_t gridWidth, uint32_t gridHeight) {
    const uint32_t chunks = gridWidth * gridHeight;
    table->gridWidth = gridWidth;
    table->gridHeight = gridHeight;
    // A grid without chunks still allocates one element, so neither allocation is asked for zero
    // bytes. Zeroed records start with size 0 and no data.
    table->records = (TrnShadowRecord*)MEM_ALLOC_ZERO(sizeof(TrnShadowRecord) * (chunks ? chunks : 1));
    table->masks = (uint8_t*)MEM_ALLOC_ZERO((size_t)TRN_SHADOW_MASK_BYTES * (chunks ? chunks : 1));
    // All masks share one allocation, and each record points at its own slice, so a mask must not
    // be freed through its record.
    for (uint32_t i = 0; i < chunks; ++i)
        table->records[i].mask = table->masks + (size_t)i * TRN_SHADOW_MASK_BYTES;
    table->coded.Clear();
}

// The grid size is kept while the records are gone, so the table must be initialised again before
// anything walks its chunks.
void TrnShadowTableFree(TrnShadowTable* table) {
    MemFree(table->records);
    MemFree(table->masks);
    table->records = nullptr;
    table->masks = nullptr;
    table->coded = TArray<uint8_t>(256);
}

// Encodes one clear bitmap and lets every record share the result, so coded holds a single copy
// however many chunks there are. The table must have been initialised, since its records and masks
// are written here.
void TrnShadowInitEmpty(TrnShadowTable* table) {
    // Two bytes per row at most for an all-clear bitmap; the room is ample.
    uint8_t* const bitmap = (uint8_t*)MEM_ALLOC_ZERO(TRN_SHADOW_BYTES);
    uint8_t coded[TRN_SHADOW_BITS * 4];
    uint32_t count = 0;
    const bool result = TrnShadowEncode(bitmap, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE, TRN_SHADOW_BITS,
                                        sizeof(coded), coded, &count);
    MemFree(bitmap);
    ASSERT(result);
    ASSERT(count <= sizeof(coded));
    table->coded.Assign(coded, count);
    const uint32_t chunks = table->gridWidth * table->gridHeight;
    memset(table->masks, 0, (size_t)chunks * TRN_SHADOW_MASK_BYTES);
    for (uint32_t i = 0; i < chunks; ++i) {
        table->records[i].size = count;
        // This points into the array's own buffer: a later change to coded that moves the buffer
        // would leave all records dangling.
        table->records[i].data = table->coded.Data();
    }
}

// Chunks are stored row by row: in a grid 4 wide, chunk (1, 2) is record 9. The result is that of
// the decoder, so the caller must check it before using the bitmap.
bool TrnShadowTableDecode(const TrnShadowTable& table, uint32_t chunkX, uint32_t chunkY,
                          uint8_t bitmap[TRN_SHADOW_BYTES]) {
    ASSERT(chunkX < table.gridWidth && chunkY < table.gridHeight);
    const TrnShadowRecord& record = table.records[chunkY * table.gridWidth + chunkX];
    return TrnShadowDecode(record.size, record.data, bitmap, TRN_SHADOW_BITS, TRN_SHADOW_STRIDE,
                           TRN_SHADOW_BITS);
}

// Appends, for each chunk in row order, a four-byte size with the low byte first, the coded bytes
// and the mask; TrnShadowRead expects this layout. A size of 258 is written as 2, 1, 0, 0. Records
// that share coded bytes each write their own copy.
void TrnShadowWrite(const TrnShadowTable& table, TArray<uint8_t>* out) {
    const uint32_t chunks = table.gridWidth * table.gridHeight;
    for (uint32_t i = 0; i < chunks; ++i) {
        const TrnShadowRecord& record = table.records[i];
        const uint8_t size[4] = {(uint8_t)record.size, (uint8_t)(record.size >> 8),
                                 (uint8_t)(record.size >> 16), (uint8_t)(record.size >> 24)};
        out->AddRange(size, 4);
        // An emptied record has a null data pointer, so it writes only its zero size and its mask.
        if (record.size)
            out->AddRange(record.data, record.size);
        out->AddRange(record.mask, TRN_SHADOW_MASK_BYTES);
    }
}

// The table must already be initialised for the right grid, because the stream carries no chunk
// count. Coded bytes are gathered first and the data pointers are set in a second pass. On failure
// all records are empty and the reader is marked failed, so later reads can see it.
bool TrnShadowRead(TrnShadowTable* table, CByteReader* reader) {
    const uint64_t chunks = (uint64_t)table->gridWidth * table->gridHeight;
    const uint64_t remaining = reader->Remaining();
    // Every record needs its size and mask: what is left is the most the
    // coded bytes can take.
    const uint64_t fixed = chunks * (4 + TRN_SHADOW_MASK_BYTES);
    if (reader->Failed() || remaining < fixed) {
        LogPrint(2, u"Terrain: shadow table of %llu chunks needs %llu bytes, %llu remain",
                 (unsigned long long)chunks, (unsigned long long)fixed, (unsigned long long)remaining);
        IShadowRecordsEmpty(table);
        reader->Fail();
        return false;
    }
    const uint64_t maxBytes = remaining - fixed;
    table->coded.Clear();
    table->coded.Reserve((uint32_t)maxBytes);
    TArray<uint32_t> offsets;
    offsets.SetCount((uint32_t)chunks);
    for (uint32_t i = 0; i < chunks; ++i) {
        const uint64_t size = reader->ReadLe32();
        // The size is compared with the remaining bytes before the span is taken. It is held in 64
        // bits so that the running total below cannot wrap.
        const uint8_t* const bytes = size <= reader->Remaining() ? reader->ReadSpan(size) : nullptr;
        const uint64_t total = (uint64_t)table->coded.Count() + size;
        // A size can fit the remaining bytes and still eat into the sizes and masks of later
        // records; the total against maxBytes catches that. The mask read stands last so that it
        // runs only once the coded bytes are accepted.
        if (reader->Failed() || !bytes || total > maxBytes ||
            !reader->ReadBytes(table->records[i].mask, TRN_SHADOW_MASK_BYTES)) {
            LogPrint(2, u"Terrain: shadow record %u is damaged", i);
            IShadowRecordsEmpty(table);
            reader->Fail();
            return false;
        }
        // An offset is noted instead of a pointer, since the array may still be resized before the
        // loop ends and by the SetCountExact after it.
        offsets[i] = table->coded.Count();
        table->records[i].size = (uint32_t)size;
        table->coded.AddRange(bytes, (uint32_t)size);
    }
    table->coded.SetCountExact(table->coded.Count());
    for (uint32_t i = 0; i < chunks; ++i)
        table->records[i].data = table->coded.Data() + offsets[i];
    return true;
}

// The file stores the variants chunk by chunk, 32 rows of 8 bytes each, while memory holds whole
// map rows. With rowBytes 16, row 2 of chunk (1, 0) comes from file offset 256 + 16 = 272 and goes
// to offset 2 * 16 + 8 = 40. Width and height must be set beforehand, as TrnMapMgrInit does.
bool TrnTileVariantsRead(TrnTileVariants* variants, CByteReader* reader) {
    const uint32_t rowBytes = variants->width;
    const uint32_t rows = variants->height;
    // Whole chunks in both directions make the loops below consume exactly size bytes.
    ASSERT(rowBytes % 8 == 0 && rows % 32 == 0);
    const uint64_t size = (uint64_t)rowBytes * rows;
    variants->bytes.SetCount((uint32_t)size);
    if (reader->Failed() || reader->Remaining() < size) {
        LogPrint(2, u"Terrain: tile variants need %llu bytes, %llu remain", (unsigned long long)size,
                 (unsigned long long)reader->Remaining());
        reader->Fail();
        return false;
    }
    const uint8_t* const bytes = reader->ReadSpan(size);
    const uint8_t* source = bytes;
    for (uint32_t chunkY = 0; chunkY < rows / 32; ++chunkY) {
        for (uint32_t chunkX = 0; chunkX < rowBytes / 8; ++chunkX) {
            for (uint32_t row = 0; row < 32; ++row) {
                memcpy(variants->bytes.Data() + (size_t)(chunkY * 32 + row) * rowBytes + chunkX * 8, source,
                       8);
                source += 8;
            }
        }
    }
    return true;
}

// Map manager.

void TrnMapMgrInit(TrnMapMgr* mgr, const TrnDims& dims) {
    mgr->dims = dims;
    MapDwordMapInit(&mgr->heights, dims);
    const uint32_t chunks = dims.x * dims.y / 1024;
    mgr->bounds.SetCount(chunks);
    mgr->bounds.Zero(0, chunks);
    MapByteMapInit(&mgr->tileIds, dims);
    mgr->tileFlags.Clear();
    mgr->tileTypes.Clear();
    MapByteMapInit(&mgr->intensity, dims);
    TrnShadowTableInit(&mgr->shadows, dims.x / 32, dims.y / 32);
    // One byte spans four cells across, so the 32 cells of a chunk take 8 bytes per row, the width
    // TrnTileVariantsRead copies.
    mgr->variants.width = dims.x / 4;
    mgr->variants.height = dims.y;
    mgr->variants.bytes.SetCount(dims.x / 4 * dims.y);
    mgr->variants.bytes.Zero(0, mgr->variants.bytes.Count());
    mgr->debug = 0;
}

void TrnMapMgrFree(TrnMapMgr* mgr) {
    TrnDwordMapFree(&mgr->heights);
    TrnByteMapFree(&mgr->tileIds);
    TrnByteMapFree(&mgr->intensity);
    TrnShadowTableFree(&mgr->shadows);
    mgr->bounds = TArray<TrnChunkBounds>();
    mgr->tileFlags = TArray<uint32_t>();
    mgr->tileTypes = TArray<uint8_t>();
    mgr->variants.bytes = TArray<uint8_t>();
}

// The rectangle is in chunks, not vertices, with the upper ends excluded; an empty one changes
// nothing.
void TrnMapComputeBounds(TrnMapMgr* mgr, const uint32_t rect[4]) {
    const uint32_t gridWidth = mgr->dims.x / 32;
    ASSERT(rect[0] <= rect[2] && rect[1] <= rect[3]);
    ASSERT(rect[2] <= gridWidth && rect[3] <= mgr->dims.y / 32);
    for (uint32_t y = rect[1]; y < rect[3]; ++y) {
        for (uint32_t x = rect[0]; x < rect[2]; ++x) {
            // A chunk has 33 vertices a side because it shares its border with its neighbours:
            // chunk (1, 0) covers x from 32 to 64. A changed height on a border therefore calls
            // for new bounds in every chunk that touches it.
            const uint32_t cells[4] = {x * 32, y * 32, x * 32 + 33, y * 32 + 33};
            CTileDwordCursor cursor;
            MapTileCursorInitDword(&cursor, &mgr->heights, cells);
            float low = std::numeric_limits<float>::infinity();
            float high = -std::numeric_limits<float>::infinity();
            for (uint32_t i = 0; i < 33 * 33; ++i, cursor.Next()) {
                const float height = *cursor.cell;
                // Starting from the infinities lets the first ordinary height set both limits. A
                // NaN fails both comparisons and leaves them as they are.
                low = height < low ? height : low;
                high = height > high ? height : high;
            }
            mgr->bounds[y * gridWidth + x] = {low, high};
        }
    }
}

void TrnMapComputeAllBounds(TrnMapMgr* mgr) {
    const uint32_t rect[4] = {0, 0, mgr->dims.x / 32, mgr->dims.y / 32};
    TrnMapComputeBounds(mgr, rect);
}

// Fills out with low x, low y, high x, high y, lowest and highest height. The heights are the
// stored ones, so they are only as recent as the last bounds computation.
void TrnMapGetChunkBounds(const TrnMapMgr& mgr, const TrnRect& rect, const TrnDims& coord, float out[6]) {
    const uint32_t gridWidth = mgr.dims.x / 32;
    ASSERT(coord.x < gridWidth && coord.y < mgr.dims.y / 32);
    const float x0 = rect.x0 + (float)(32 * coord.x) * TRN_CELL_SIZE;
    // Chunk rows run downwards from rect.y1, so y0 is the chunk's upper edge and the lower one is
    // found by subtracting.
    const float y0 = rect.y1 - (float)(32 * coord.y) * TRN_CELL_SIZE;
    const TrnChunkBounds& bounds = mgr.bounds[coord.y * gridWidth + coord.x];
    out[0] = x0;
    // The side is written as a literal, which equals 32 cells when TRN_CELL_SIZE is 96; the two
    // must change together.
    out[1] = y0 - 3072.0f;
    out[2] = x0 + 3072.0f;
    out[3] = y0;
    out[4] = bounds.min;
    out[5] = bounds.max;
}

// Replaces the whole array. TrnGetTileFlags indexes it by tile id, so the entries must follow the
// order of the ids in the tile map.
void TrnMapSetTileFlags(TrnMapMgr* mgr, uint32_t count, const uint32_t flags[]) {
    mgr->tileFlags.Assign(flags, count);
}

void TrnMapSetTileTypes(TrnMapMgr* mgr, uint32_t count, const uint8_t types[]) {
    mgr->tileTypes.Assign(types, count);
}

// Public accessors.

uint32_t TrnGetTileFlags(const CTerrain* terrain, uint32_t x, uint32_t y) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    const uint8_t tileId = *TrnTileMapCell(terrain->mapMgr.tileIds, x, y);
    // The id comes from map data and indexes an array set separately from the tile types, so it is
    // checked against both counts.
    ASSERT(tileId < terrain->mapMgr.GetTileCount());
    ASSERT(tileId < terrain->mapMgr.tileFlags.Count());
    return terrain->mapMgr.tileFlags[tileId];
}

// Returns a pointer into the live flags array, not a copy; replacing the flags or freeing the map
// manager can invalidate it.
const uint32_t* TrnGetTileTypes(const CTerrain* terrain, uint32_t* count) {
    ASSERT(terrain);
    ASSERT(count);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    // The array is the tile flags, counted by the tile types: a block listing
    // more types than flags must not have its callers read past the flags.
    *count = Min(terrain->mapMgr.GetTileCount(), terrain->mapMgr.tileFlags.Count());
    return terrain->mapMgr.tileFlags.Data();
}

void TrnToggleTextureDebug(CTerrain* terrain) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    terrain->mapMgr.debug = terrain->mapMgr.debug ? 0 : 1;
}

// Copies one height per cell and leaves out the last vertex row and column: a 64 x 64 terrain
// yields 4096 values, not 65 * 65 = 4225. The caller must provide room for dims.x * dims.y floats
// before the call.
void TrnCopyHeights(const CTerrain* terrain, TrnDims* dims, float heights[]) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    *dims = terrain->dims;
    const uint32_t rect[4] = {0, 0, terrain->dims.x, terrain->dims.y};
    CTileDwordCursor cursor;
    TrnHeightCursorInit(&cursor, terrain, rect);
    const size_t cells = (size_t)terrain->dims.x * terrain->dims.y;
    for (size_t i = 0; i < cells; ++i, cursor.Next())
        heights[i] = *cursor.cell;
}
