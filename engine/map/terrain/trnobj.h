// The terrain object as the terrain and navigation code sees it: tile maps
// and their cursors, the map manager, the shadow table, the chunk manager
// with its chunk records, box records and chains, and the level-of-detail
// tables every chunk shares. The update, level-of-detail, geometry, query
// and texturing code build on these; the rest of the program goes through
// trn.h.
#pragma once

#include "base/os/core/err.h"
#include "base/rtl/core/array.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/handle.h"
#include "base/rtl/core/list.h"
#include "base/rtl/random.h"
#include "engine/map/terrain/trn.h"
#include "engine/map/terrain/trntask.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t CHUNK_SIZE_LOG2 = 5;
constexpr uint32_t CHUNK_SIZE = 1 << CHUNK_SIZE_LOG2;
constexpr float TRN_CELL_SIZE = 96.0f;
constexpr uint32_t TRN_MAX_DIMS = 4096;
constexpr int32_t TERRAIN_TYPE_CLIENT = 0;

// ---------------------------------------------------------------------------
// Tile maps: (dims.x + 1) x (dims.y + 1) cells in 32 x 32 blocks. The blocks
// of the last column and the last row hold one cell line each; they are
// packed 32 to a block, their pointers set so that the one address rule
// block + (y mod 32) * 32 + x mod 32 finds them. Cell (dims.x, y) therefore
// sits at stride 32 inside its shared block, and a last-row block is one
// 32-cell row of its shared block.

template <typename T>
struct TTileMap {
    TrnDims dims;
    uint32_t blocksPerRow;
    uint32_t blockRows;
    T** blocks;
    T* storage;
};

using CTileDwordMap = TTileMap<float>;
using CTileByteMap = TTileMap<uint8_t>;

void MapDwordMapInit(CTileDwordMap* map, const TrnDims& dims);
void MapByteMapInit(CTileByteMap* map, const TrnDims& dims);
void TrnDwordMapFree(CTileDwordMap* map);
void TrnByteMapFree(CTileByteMap* map);

template <typename T>
T* TrnTileMapCell(const TTileMap<T>& map, uint32_t x, uint32_t y) {
    ASSERT(x <= map.dims.x && y <= map.dims.y);
    T* const block = map.blocks[x / 32 + (y / 32) * map.blocksPerRow];
    return block + (y % 32) * 32 + x % 32;
}

// A walk of a half-open rect of cells, row by row, west to east. A seek
// outside the map lands on (0, 0): no caller may take that for an answer.
template <typename T>
struct TTileCursor {
    const TTileMap<T>* map;
    uint32_t rect[4];
    uint32_t x;
    uint32_t y;
    T* const* blockPtr;
    uint32_t run;
    T* cell;
    T* runEnd;

    void Seek(uint32_t cellX, uint32_t cellY) {
        uint32_t index = cellX / 32 + (cellY / 32) * map->blocksPerRow;
        if (index >= map->blocksPerRow * map->blockRows) {
            cellX = 0;
            cellY = 0;
            index = 0;
        }
        x = cellX;
        y = cellY;
        const uint32_t left = rect[2] > x ? rect[2] - x : 0;
        run = left < 32 - x % 32 ? left : 32 - x % 32;
        blockPtr = map->blocks + index;
        cell = *blockPtr + (y % 32) * 32 + x % 32;
        runEnd = cell + run - 1;
    }

    void Next() {
        if (cell != runEnd) {
            ++cell;
            return;
        }
        x += run;
        if (x < rect[2]) {
            ++blockPtr;
            const uint32_t left = rect[2] - x;
            run = left < 32 - x % 32 ? left : 32 - x % 32;
            cell = *blockPtr + (y % 32) * 32 + x % 32;
            runEnd = cell + run - 1;
            return;
        }
        Seek(rect[0], y + 1);
    }
};

using CTileDwordCursor = TTileCursor<float>;
using CTileByteCursor = TTileCursor<uint8_t>;

void MapTileCursorInitDword(CTileDwordCursor* cursor, const CTileDwordMap* map, const uint32_t rect[4]);
void MapTileCursorSeekDword(CTileDwordCursor* cursor, uint32_t x, uint32_t y);
void MapTileCursorNextDword(CTileDwordCursor* cursor);
void MapTileCursorInitByte(CTileByteCursor* cursor, const CTileByteMap* map, const uint32_t rect[4]);

// ---------------------------------------------------------------------------
// Shadows: per chunk a 272 x 272-bit bitmap, run-length coded (each row a
// sequence of run bytes starting with zeros; 255 is 254 bits of the current
// value, n < 255 is n bits and flips the value), and a 128-byte mask of the
// chunk's fully shadowed cells.

constexpr uint32_t TRN_SHADOW_BITS = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = 34;
constexpr uint32_t TRN_SHADOW_BYTES = TRN_SHADOW_BITS * TRN_SHADOW_STRIDE;
constexpr uint32_t TRN_SHADOW_MASK_BYTES = 128;

// Writes at most capacity bytes (the rest are dropped) and the count written.
bool TrnShadowEncode(const uint8_t bitmap[], uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                     uint32_t capacity, uint8_t out[], uint32_t* count);
// False as soon as a row's runs do not add up to exactly its bits.
bool TrnShadowDecode(uint32_t bytes, const uint8_t data[], uint8_t bitmap[], uint32_t bitsPerRow,
                     uint32_t stride, uint32_t rows);

struct TrnShadowRecord {
    uint32_t size;
    const uint8_t* data;
    uint8_t* mask;
};

struct TrnShadowTable {
    TrnShadowRecord* records;
    uint32_t gridWidth;
    uint32_t gridHeight;
    uint8_t* masks;
    TArray<uint8_t> coded = TArray<uint8_t>(256);
};

void TrnShadowTableInit(TrnShadowTable* table, uint32_t gridWidth, uint32_t gridHeight);
void TrnShadowTableFree(TrnShadowTable* table);
void TrnShadowInitEmpty(TrnShadowTable* table);
bool TrnShadowTableDecode(const TrnShadowTable& table, uint32_t chunkX, uint32_t chunkY,
                          uint8_t bitmap[TRN_SHADOW_BYTES]);
// Per record: u32 size, the coded bytes, the mask.
void TrnShadowWrite(const TrnShadowTable& table, TArray<uint8_t>* out);
// Reads every record; a table that does not fit the stream is refused
// (logged) with every record emptied and the reader failed.
bool TrnShadowRead(TrnShadowTable* table, CByteReader* reader);

// 2 bits per cell, row-major, dims.x / 4 bytes per row.
struct TrnTileVariants {
    uint32_t width;
    uint32_t height;
    TArray<uint8_t> bytes;
};

// The stream holds the map chunk by chunk, 32 rows of 8 bytes each; false
// (logged) when it is short.
bool TrnTileVariantsRead(TrnTileVariants* variants, CByteReader* reader);

// ---------------------------------------------------------------------------
// The map manager.

struct TrnChunkBounds {
    float min;
    float max;
};

struct TrnMapMgr {
    TrnDims dims;
    CTileDwordMap heights;
    TArray<TrnChunkBounds> bounds;
    CTileByteMap tileIds;
    TArray<uint32_t> tileFlags;
    TArray<uint8_t> tileTypes;
    CTileByteMap intensity;
    TrnShadowTable shadows;
    TrnTileVariants variants;
    uint32_t debug;

    uint32_t GetTileCount() const { return tileTypes.Count(); }
};

void TrnMapMgrInit(TrnMapMgr* mgr, const TrnDims& dims);
void TrnMapMgrFree(TrnMapMgr* mgr);
// rect: chunks {x0, y0, x1, y1}, half open.
void TrnMapComputeBounds(TrnMapMgr* mgr, const uint32_t rect[4]);
void TrnMapComputeAllBounds(TrnMapMgr* mgr);
void TrnMapSetTileFlags(TrnMapMgr* mgr, uint32_t count, const uint32_t flags[]);
void TrnMapSetTileTypes(TrnMapMgr* mgr, uint32_t count, const uint8_t types[]);

// ---------------------------------------------------------------------------
// Box chains: the leaf boxes of a chunk's selection. Four values inline, the
// rest in 34-byte blocks of the chunk manager's shared chain buffer, block 0
// meaning none.

struct TrnChainBlock {
    uint16_t next;
    uint16_t values[16];
};

struct TrnChainBuffer {
    TArray<TrnChainBlock> blocks = TArray<TrnChainBlock>(65536);
    uint16_t freeHead;
};

void TrnChainBufferInit(TrnChainBuffer* buffer);
// ceil(count / 16) linked blocks; the first.
uint16_t ChainBufferAlloc(TrnChainBuffer* buffer, uint32_t count);

struct CChunkChain {
    TrnChainBuffer* m_allocator;
    uint16_t m_inline[4];
    uint16_t m_first;
    uint16_t m_cursor;
    uint16_t m_count;
    uint16_t m_position;
};

void ChainFree(CChunkChain* chain);
// The values in order.
void ChainGetValues(const CChunkChain& chain, uint16_t values[]);

constexpr uint32_t TRN_BOX_MAP_BYTES = 172;
constexpr uint32_t TRN_TRI_MAP_BYTES = 512;
constexpr uint32_t TRN_BOXES = 1365;
constexpr uint32_t TRN_SPLIT_BOXES = 341;
constexpr uint32_t TRN_TRIANGLES = 4094;

struct CChunkBoxes {
    int32_t m_leafCount;
    CChunkChain m_chain;
    uint8_t* m_boxMap;
    int32_t m_checksum;
    uint8_t* m_triMap;
};

void ChunkBoxesInit(CChunkBoxes* boxes, TrnChainBuffer* allocator);
void ChunkBoxesFree(CChunkBoxes* boxes);
void ChunkBoxesReset(CChunkBoxes* boxes);
bool ChunkBoxesExists(const CChunkBoxes& boxes, uint32_t box);
void ChunkBoxesSplit(CChunkBoxes* boxes, uint32_t box);
void ChunkBoxesSetFull(CChunkBoxes* boxes);
bool ChunkBoxesIsSplit(const CChunkBoxes& boxes, uint32_t box);
uint32_t ChunkBoxesFindLeaf(const CChunkBoxes& boxes, uint32_t box);
void ChunkBoxesCopy(CChunkBoxes* boxes, CChunkBoxes* rhs);
void ChunkBoxesMoveFrom(CChunkBoxes* boxes, CChunkBoxes* rhs);
void ChunkBoxesBuildLeaves(CChunkBoxes* boxes);

// ---------------------------------------------------------------------------
// The edge-split node pool: nodes from blocks of 32, freed all together once
// no list that may hold nodes is left. Per thread, as every terrain static
// but the preferences.

struct TrnSplitNode {
    uint32_t box;
    TrnSplitNode* next;
};

struct TrnSplitList {
    TrnSplitNode* head;
    uint32_t count;
};

void TrnSplitPoolAddLists(uint32_t lists);
void TrnSplitListPush(TrnSplitList* list, uint32_t box);
// Returns the list's nodes to the pool and empties it.
void TrnSplitListClear(TrnSplitList* list);
// As clear, and the list no longer counts: the last one frees every block.
void TrnSplitListRelease(TrnSplitList* list);
uint32_t TrnSplitPoolGetLists();
uint32_t TrnSplitPoolGetBlocks();

// ---------------------------------------------------------------------------
// Chunk records.

enum : uint32_t {
    CHUNK_FLAG_WANTS_DETAIL = 0x1,
    CHUNK_FLAG_AWAITING_TRIANGULATION = 0x2,
    CHUNK_FLAG_AWAITING_MODELING = 0x4,
    CHUNK_FLAG_AWAITING_INSTALL = 0x8,
    CHUNK_FLAG_BUILT = 0x10,
    CHUNK_FLAG_AWAITING_GEOSET = 0x20,
    CHUNK_FLAG_LIGHTING = 0x40,
    CHUNK_FLAG_TEXTURING = 0x80,
    CHUNK_FLAG_DESTROYED = 0x100,
    CHUNK_FLAG_AWAITING_ANALYSIS = 0x200,
    CHUNK_FLAG_MODEL_DETAILED = 0x400,
    CHUNK_FLAG_UNTRIANGULATED = 0x800,
    CHUNK_FLAG_RETRIANGULATE = 0x1000,
    CHUNK_FLAG_DETAILED = 0x2000,
    CHUNK_FLAG_TEX_LEVEL0 = 0x4000,
    CHUNK_FLAG_GEOSET_DETAILED = 0x8000,
    CHUNK_FLAG_MATERIAL_DETAILED = 0x10000,
    CHUNK_FLAG_BUILD_QUEUED = 0x20000,
    CHUNK_FLAG_LIGHT_QUEUED = 0x40000,
    CHUNK_FLAG_PREDECIMATE_QUEUED = 0x80000,
    CHUNK_FLAG_TEXTURE_QUEUED = 0x100000,
};

enum : uint32_t {
    DIRECTION_LEFT = 0,
    DIRECTION_RIGHT = 1,
    DIRECTION_UP = 2,
    DIRECTION_DOWN = 3,
    DIRECTIONS = 4,
};

constexpr uint32_t TRN_PEAK_BLOCK_BYTES = 1023;
constexpr uint32_t TRN_ERROR_FIELD_OFFSET = 682;

struct TrnIndexBuffer {
    uint32_t count;
    uint32_t vertexCount;
    uint16_t* indices;
};

struct CChunk {
    TrnDims m_coord;
    float m_origin[2];
    CChunk* m_neighbors[DIRECTIONS];
    float m_texDistance;
    float m_cornerHeights[4];
    uint8_t* m_errorField;
    TrnIndexBuffer m_indexBuffer;
    uint8_t* m_peakField;
    float m_heightMax;
    float m_heightMin;
    CChunkBoxes m_boxes[2];
    CChunkBoxes* m_curBoxes;
    uint32_t m_flags;
    int32_t m_texLevel;
    int32_t m_texLevelBuilt;
    uint32_t m_triCount;
    TrnSplitList m_edgeSplits[DIRECTIONS];
    uint8_t m_pendingEdges;
    uint8_t m_splitsToBeSent;
    HHandle m_geoset;
    HHandle m_newGeoset;
    HHandle m_material;
    HHandle m_newMaterial;
    HHandle m_model;
    HHandle m_lightMap;
    HHandle m_debugModel;
    TLink m_link;

    bool FlagTest(uint32_t flag) const { return (m_flags & flag) != 0; }
};

struct CChunkMgr {
    TrnChainBuffer m_chainBuffer;
    CChunk** m_grid;
    uint32_t m_count;
    TrnDims m_gridDims;
    TList<CChunk> m_recycle = TList<CChunk>(offsetof(CChunk, m_link));
};

struct TrnChunkIter {
    uint32_t x;
    uint32_t y;
    CChunk** slot;
    CChunk** rowEnd;
    CChunkMgr* m_mgr;
    uint32_t rect[4];

    bool Done() const { return y >= rect[3] || rect[0] == rect[2]; }
    void Next();
};

void ChunkMgrInit(CChunkMgr* mgr, const TrnDims& dims);
void ChunkMgrDestroy(CChunkMgr* mgr);
CChunk* ChunkMgrGet(const CChunkMgr* mgr, const TrnDims& coord);
void ChunkMgrIterInit(CChunkMgr* mgr, const uint32_t rect[4], TrnChunkIter* iter);
CChunk* ChunkMgrGetOrCreate(CChunkMgr* mgr, const TrnDims& coord);
void ChunkMgrRelease(CChunkMgr* mgr, const TrnDims& coord);
void ChunkInit(CChunk* chunk, CChunkMgr* mgr);
void ChunkSetCoord(CChunk* chunk, const TrnDims& coord, const TrnRect& rect);
void ChunkSetCornerHeights(CChunk* chunk, float h00, float h10, float h01, float h11);
void ChunkSetGeoset(CChunk* chunk, HHandle geoset);
void ChunkSetMaterial(CChunk* chunk, HHandle material);
void ChunkSetLightMap(CChunk* chunk, HHandle lightMap);
void ChunkFreeGraphics(CChunk* chunk);

// Whether the triangle touches the circle centred on the origin: a corner
// strictly inside, the centre inside, or an edge crossing or inside it.
// Corners relative to the centre, clockwise seen from above.
bool TrnTriangleTouchesCircle(const float p[3], const float q[3], const float r[3], float radius);

// The positions the last geometry query found, three per triangle.
const Coord3f* TrnQueryGeometryGetVertices(uint32_t* count);

constexpr uint32_t TRN_SCRATCH_BYTES = 16376;
void TrnScratchAlloc(uint32_t index);
void* TrnScratchGet(uint32_t index);
void TrnScratchFree(uint32_t index);

// ---------------------------------------------------------------------------
// The terrain object. The texture state and update state are filled by the
// update and texturing code.

struct CTrnTileTexture;

// The most tile textures a terrain names; tile ids past its list show the
// white substitute.
constexpr uint32_t MAP_TILE_MAX_COUNT = 63;

// The tile atlas: every tile texture of the terrain at full resolution in
// cells of 256 x 256, cell 0 blank, for the detailed chunks. The layout is
// fixed when the tile textures are set; the texture is made on the thread
// that draws, at its first use.
struct TrnTileAtlas {
    uint32_t columns;
    uint32_t rows;
    // The next cell, and the records by cell (cell 0 holds none).
    uint32_t cursor;
    TArray<CTrnTileTexture*> cells;
    // One texel, in atlas units.
    float texel[2];
    // The texture, null until TrnTexAtlasGetTexture made it.
    HHandle texture;
};

enum : uint32_t {
    TRN_PROGRAM_PLAIN = 0,
    TRN_PROGRAM_SHINY_RICH = 1,
    TRN_PROGRAM_SHINY_SIMPLE = 2,
    TRN_PROGRAM_KINDS = 3,
};

struct TrnTexState {
    int32_t texQuality;
    // What the chunks show, 0 to 4: 1 is one texture over the whole
    // terrain.
    int32_t displayMode;
    int32_t alternateMaterial;
    float ambient;
    float diffuse;
    float elevation;
    float lightDir[3];
    // A 565 colour in both halves: the two colours of a DXT colour block.
    uint32_t shadowColor;
    float normalScale;
    float shinyHeight;
    float shinyScale;
    float shinyStrength;
    // Empty: no shiny texture.
    TArray<char16_t> shinyTexture;
    // The texture opened from that name, or the stand-in the first shiny
    // chunk made; null until then.
    HHandle shinyTextureHandle;
    // The tile texture names in tile-id order, each with its terminator.
    TArray<char16_t> tileTextures;
    uint32_t tileTextureCount;
    // The bitmap of the chunk whose texture task runs; one for all chunks.
    TArray<uint8_t> shadowBuffer;
    // Draws the tile variants that the variant map leaves open, reseeded
    // from the chunk at the start of every chunk's pass.
    CLcgRandom random;
    // Every record made for this terrain, by name, and the record of each
    // tile id; the white record serves the tile ids past the list.
    TArray<CTrnTileTexture*> tileCache;
    TArray<CTrnTileTexture*> tileRecords;
    CTrnTileTexture* whiteRecord;
    // The colour summary of each tile id's texture, RGB 565.
    TArray<uint16_t> tileColors;
    TrnTileAtlas atlas;
    // The corner codes of one chunk's cells, row by row, and that chunk; x
    // -1 when none.
    uint8_t cornerCodes[CHUNK_SIZE * CHUNK_SIZE];
    int32_t cornerChunk[2];
    // The low-detail texture being built by a texture task: DXT1 image
    // memory of every level, null between tasks.
    void** m_loResBuffer;
    // The light values of the chunk being lit, row stride the light map's
    // width; the encoder writes each next mip level over its start.
    TArray<uint8_t> lightBuffer;
    // The chunk's encoded light map (DXT5, every level) until the material
    // step hands it to a texture; null between tasks.
    void** lightImage;
    // A cell with more layers than it can show was logged for this pass.
    bool layersLogged;
    // What display mode 1 lays over every chunk (a reference of the
    // state's own), and the clear texture display mode 3 lays instead.
    HHandle overlayTexture;
    HHandle blankTexture;
    // Per program material kind, and for the multi-pass material: 1 not
    // tried yet, 2 known to work, 0 refused by the device for good.
    uint8_t programState[TRN_PROGRAM_KINDS];
    uint8_t multiPassState;
};

// Frees what the texture state holds: tile texture records, atlas, the
// pending low-detail texture.
void TrnTexStateFree(TrnTexState* state);
// Frees the light image a texture task left.
void TrnTexLightFree(TrnTexState* state);
// The white record, made at its first use.
CTrnTileTexture* TrnTexGetWhiteRecord(TrnTexState* state);
// The record of a tile id: the white one past the list.
const CTrnTileTexture* TrnTexGetTileRecord(TrnTexState* state, uint32_t tileId);

// The tile atlas. Init lays out count tile textures and the blank cell:
// (count + 1) cells rounded up to a power of two, half the doubling steps
// in rows; AddTile gives a record the next cell. SetTiles lays out a
// terrain's tile records (and the white one when tile ids pass the list).
void TrnTexAtlasInit(TrnTileAtlas* atlas, uint32_t count);
void TrnTexAtlasAddTile(TrnTileAtlas* atlas, CTrnTileTexture* record);
void TrnTexAtlasSetTiles(CTerrain* terrain);
// The atlas texture (DXT3, 6 levels), made from the records at the first
// call; the atlas keeps its reference.
HHandle TrnTexAtlasGetTexture(TrnTileAtlas* atlas);
void TrnTexAtlasFree(TrnTileAtlas* atlas);

// Chunk vertices. A low-detail vertex (position, normal, one texture
// coordinate set) serves every level of detail; a chunk's 1089 of them lie in
// vertex-id order, so that a coarse mesh uses a prefix. A detailed chunk has
// four vertices of its own per cell, with three blend layers and the cell
// coordinate as further texture sets.
struct TrnVertex {
    float pos[3];
    float normal[3];
    float uv[2];
};

struct TrnDetailVertex {
    float pos[3];
    float normal[3];
    float uv[4][2];
};

constexpr uint32_t TRN_CHUNK_VERTICES = 33 * 33;
constexpr uint32_t TRN_DETAIL_VERTICES = 4 * 32 * 32;
constexpr uint32_t TRN_DETAIL_INDICES = 6 * 32 * 32;

enum : uint32_t {
    UPDATE_FLAG_NEAR_PENDING = 0x1,
    UPDATE_FLAG_DISABLED = 0x2,
    UPDATE_FLAG_REEVALUATE = 0x4,
    UPDATE_FLAG_IDLE_FRAME = 0x8,
};

constexpr uint32_t MAP_TERRAIN_BUDGETS = 3;

// A chunk that sent splits along one of its edges: the neighbour in that
// direction takes them over.
struct TrnEdgeRecord {
    uint32_t x;
    uint32_t y;
    uint32_t direction;
};

struct CUpdateState {
    // The generation whose install pass ran last; -1 once the queues ran
    // empty.
    int32_t m_lastGeneration;
    // The chunks that have records, {x0, y0, x1, y1} half open.
    uint32_t m_activeRect[4];
    // Stamped on new tasks; back to 0 when the queues run empty.
    uint32_t m_generation;
    // The camera's claim on the allowance: 3 at rest, up to 10 while a chunk
    // next to the camera wants detail, 5000 after a jump.
    uint32_t m_boost;
    uint32_t m_budget;
    float m_eye[3];
    int32_t m_cameraChunk[2];
    // The 1536-unit half-chunk cell under the camera.
    int32_t m_cameraCell[2];
    uint32_t flags;
    // Progress of the decimate phases 2, 1 and 0 through their lists.
    uint32_t m_decimateIndex[3];
    // Work lists hold coordinates, never pointers: an entry whose chunk was
    // released meanwhile finds its slot empty or unbuilt and is skipped.
    TArray<TrnDims> m_installList = TArray<TrnDims>(32);
    TArray<TrnDims> m_modelingList = TArray<TrnDims>(32);
    TArray<TrnEdgeRecord> m_edgeRecords = TArray<TrnEdgeRecord>(21);
    TArray<TrnDims> m_triangulateList = TArray<TrnDims>(32);
    uint32_t viewChunks;
    // The chunk whose low-detail vertices are in m_scratchVertices, x -1
    // when none.
    int32_t m_scratchChunk[2];
    TrnVertex m_scratchVertices[TRN_CHUNK_VERTICES];
    // The vertices of a detailed chunk being built, or null.
    TrnDetailVertex* m_detailVertices;
};

void TrnUpdateInit(CUpdateState* update);
void TrnUpdateFree(CUpdateState* update);
// Runs the terrain's tasks until the chunk is triangulated, so that a query
// sees its mesh; the queries pass override 3.
void TrnUpdateFinishChunk(CUpdateState* update, CTerrain* terrain, CChunk* chunk, uint32_t override);
// Options of the rect operations: 1 analyses the heights again, 2 relights.
void TrnUpdateRebuildRect(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options);
void TrnUpdateRefreshRect(CUpdateState* update, CTerrain* terrain, const uint32_t rect[4], uint32_t options);
// Runs the scheduler once with a large allowance when any task waits.
void TrnUpdateFlush(CUpdateState* update, CTerrain* terrain);
// Finishes the active decimate task at once, in passes of passAllowance
// units each, before chunks leave the rect. A pass that cannot take one
// list entry ends it, logged, with the task and its lists left as they are
// for the scheduler.
void TrnUpdateCompleteDecimate(CUpdateState* update, CTerrain* terrain, int32_t passAllowance);
// One pass of the scheduler: override 0 spends the frame's allowance, any
// other value 1000 units per step of it.
void TrnUpdateRunTasks(CUpdateState* update, CTerrain* terrain, uint32_t override);

struct CTerrain {
    int32_t type;
    TrnDims dims;
    TrnDims gridDims;
    uint32_t flags;
    TrnRect rect;
    TrnMapMgr mapMgr;
    CChunkMgr chunkMgr;
    CTaskMgr tasks;
    TrnTexState texState;
    CUpdateState update;
};

// A terrain of dims over rect with every member constructed, its maps'
// whole blocks not yet filled: what the empty terrain and the import share.
CTerrain* TrnConstruct(const TrnDims& dims, const TrnRect& rect, uint32_t flags);

// Setters of the lighting and texturing parameters. Those that change what
// the chunks show have the built chunks textured again.
void TrnUpdateSetViewDistance(CUpdateState* update, float distance);
void TrnSetAlternateMaterial(CTerrain* terrain, int32_t alternate);
void TrnSetAmbient(CTerrain* terrain, float ambient);
void TrnSetDiffuse(CTerrain* terrain, float diffuse);
void TrnSetSunElevation(CTerrain* terrain, float elevation);
void TrnSetShadowColor(CTerrain* terrain, uint16_t color565);
// texture: the shiny texture's name, or null for none.
void TrnSetShinyParams(CTerrain* terrain, const char16_t* texture, float strength, float scale,
                       float normalScale, float height);
// names: count names, each with its terminator.
void TrnSetTileTextures(CTerrain* terrain, uint32_t count, const char16_t* names);
// Whether the chunk shows shiny ground: a shiny strength and the chunk
// reaching up to the shiny height.
bool TrnTexChunkIsShiny(const TrnTexState& state, const CChunk& chunk);

constexpr int32_t TRN_SHADOW_PHASE_COST = 300;

// The shadow phase (1) of a texture task: expands the chunk's shadow record
// into the texture state's buffer, a record that does not decode leaving the
// chunk unshadowed (logged), and moves the task to the light map (phase 2,
// progress 0). False, with nothing done or charged, when the budget does not
// cover the phase.
bool TrnTexDecompressShadow(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget);

// Vertex rects {x0, y0, x1, y1}, half open, of at most dims + 1.
void TrnHeightCursorInit(CTileDwordCursor* cursor, const CTerrain* terrain, const uint32_t rect[4]);
void TrnTileIdCursorInit(CTileByteCursor* cursor, const CTerrain* terrain, const uint32_t rect[4]);
// {x0, y0 - 3072, x0 + 3072, y0, min, max} of the chunk, (x0, y0) its origin.
void TrnMapGetChunkBounds(const TrnMapMgr& mgr, const TrnRect& rect, const TrnDims& coord, float out[6]);

// ---------------------------------------------------------------------------
// Level-of-detail tables, built once at start-up and never changed.

enum : uint8_t {
    EDGE_LEFT = 17,
    EDGE_RIGHT = 18,
    EDGE_TOP = 36,
    EDGE_BOTTOM = 40,
};

struct TrnCell {
    uint8_t x;
    uint8_t y;
};

struct TrnTables {
    uint8_t boxSize[TRN_BOXES];
    TrnCell boxOrigin[TRN_BOXES];
    uint32_t boxBitOffset[TRN_BOXES];
    uint8_t boxOnEdge[TRN_BOXES][4];
    uint8_t boxEdgeBits[TRN_BOXES];
    uint16_t boxNeighbor[TRN_BOXES][4];
    uint16_t pathTri[TRN_SPLIT_BOXES][2];
    uint16_t triVerts[TRN_TRIANGLES][3];
    uint16_t triBase[TRN_TRIANGLES];
    uint8_t triOnBoundary[TRN_TRIANGLES];
    uint8_t triSize[TRN_TRIANGLES];
    TrnCell triCorner[TRN_TRIANGLES];
    uint8_t triShape[TRN_TRIANGLES];
    TrnCell vertexCoord[33 * 33];
    uint32_t vertexId[33 * 33];
    uint16_t childStart[TRN_SPLIT_BOXES];
    uint16_t childNext[TRN_BOXES];
};

extern const uint8_t s_boxSplitEdge[8];

const TrnTables& TrnGetTables();
void TrnTableBuildTriangles();
void TrnTableBuildVertices();
void TrnTableBuildBoxes();
void TrnTableBuildNeighbors();
void TrnTableBuildLeafOrder();

// A view of one leaf box's triangle tree in a triangle map.
struct TrnTriMapView {
    uint8_t* map;
    uint32_t bitOffset;
    uint32_t nodeCount;

    bool Test(uint32_t triangle) const {
        const uint32_t bit = bitOffset + triangle;
        return (map[bit / 8] >> (bit % 8)) & 1;
    }
    void Set(uint32_t triangle) {
        const uint32_t bit = bitOffset + triangle;
        map[bit / 8] |= (uint8_t)(1 << (bit % 8));
    }
    bool IsTriSplit(uint32_t triangle) const { return Test(2 * triangle + 2) || Test(2 * triangle + 3); }
};

bool TriMapIsSplit(const TrnTriMapView& view, uint32_t triangle);
// Splits the triangle, first making it exist by splitting its nearest
// existing ancestor. The count of children on the box boundary, 0 to 2.
uint32_t TriMapSplit(TrnTriMapView* view, uint32_t triIndex, uint32_t* firstChild, uint32_t* boundaryChild,
                     bool* ancestorSplit);

// ---------------------------------------------------------------------------
// Chunk geometry: the vertices a build makes, and the peak and error fields
// that measure a chunk's roughness for its level of detail.

// u and v of vertex column or row i of a chunk: 1/2048 + (2046/2048) i / 32,
// half a texel of a 1024-texel texture in from either side.
const float* TrnGeoGetTexRamp();

// The vertex normal, not normalised, pointing up (-z): the height
// differences to the neighbours, each neighbour outside the map replaced by
// the vertex itself.
void TrnGeoNormal(const CTerrain* terrain, uint32_t x, uint32_t y, float normal[3]);
// The chunk's 1089 low-detail vertices into the update state's scratch,
// unless they are there already.
void TrnGeoBuildVertices(CUpdateState* update, const CTerrain* terrain, const TrnDims& coord);
// A new buffer of the chunk's 4096 detailed vertices in the update state.
void TrnGeoBuildDetailed(CUpdateState* update, CTerrain* terrain, const TrnDims& coord);
// The chunk record's peak field (the highest vertex of every box that can
// split) and height range.
void TrnGeoBuildPeaks(const CTerrain* terrain, CChunk* chunk);
// The chunk record's error field: every box's roughness.
void TrnGeoBuildErrors(const CTerrain* terrain, CChunk* chunk);
// The roughness of one box: how far its vertices lie from the two triangles
// between its corners, 0 to 255. origin in vertices of the terrain, side in
// cells and in world units.
uint8_t TrnGeoBoxError(const CTerrain* terrain, uint32_t originX, uint32_t originY, uint32_t side,
                       float worldSide);
// The index list of a detailed chunk: every cell split from its top-right to
// its bottom-left corner.
void TrnDetailIndicesFill(uint16_t indices[TRN_DETAIL_INDICES]);

// Tile blending. A corner code lists a cell's corners (0 top-left, 1
// top-right, 2 bottom-left, 3 bottom-right) in ascending order of their tile
// types, two bits each from the lowest, equal types in corner order. The
// texture state keeps the codes of one chunk; they are computed again only
// for another chunk.
void TrnTexCornerCodes(CTerrain* terrain, const TrnDims& coord);
// The layers of a cell from its corners' tile ids, its corner code and its
// variant (0: one drawn from the texture state's generator, which is drawn
// for every cell): base first, each entry a tile id in the low 16 bits and a
// piece in the high ones (a low-resolution piece, or at detail a quadrant
// with 0x8000 when turned), 0xFFFF0000 when empty. The count used, at most 3.
uint32_t TrnTexSelectLayers(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode,
                            uint32_t variant, bool detailed, uint32_t tileVar[3]);
// The atlas coordinates of the three layers of one cell's four vertices
// (top-left, top-right, bottom-left, bottom-right).
void TrnTexBlendHiCell(CTerrain* terrain, const uint8_t tileIds[4], uint32_t cornerCode, uint32_t variant,
                       TrnDetailVertex* vertices[4]);
// Up to three DXT3 blocks (base, layer 1, layer 2; null is empty) laid over
// each other by their alphas into one DXT1 block.
void TrnTexCompositeBlock(uint8_t out[8], const uint8_t* const layers[3]);
// Sixteen RGB 565 texels (row by row) into one four-colour DXT1 block along
// their luminance.
void TrnTexEncodeBlock(uint8_t out[8], const uint16_t texels[16]);

// ---------------------------------------------------------------------------
// Level of detail: what the update asks of a chunk's box selection and
// triangulation.

// The chunk's texture level from the eye: out 0 no change, 1 a rebuild is
// needed, 2 the texture level changed. May set or clear CHUNK_FLAG_DETAILED.
void TrnChunkEvalTexLevel(CChunk* chunk, CTerrain* terrain, const float eye[3], uint32_t* out);
// Selects the chunk's boxes from the eye; a chunk whose selection changed
// joins the triangulate list.
void TrnChunkPredecimate(CChunk* chunk, const float eye[3], TArray<TrnDims>* triangulateList);
void TrnChunkTriangulate(CChunk* chunk, const TrnDims& gridDims, TArray<TrnDims>* triangulateList,
                         TArray<TrnEdgeRecord>* edgeRecords);
// Applies the chunk's splits along direction to the neighbour there.
void TrnChunkApplyEdge(CChunk* chunk, const TrnDims& gridDims, CChunk* neighbor, uint32_t direction,
                       TArray<TrnEdgeRecord>* edgeRecords);
// Asks the neighbours that hold splits for the chunk to send them again.
void TrnChunkNotifyNeighbors(CChunk* chunk, TArray<TrnEdgeRecord>* edgeRecords);
// The chunk's pending index buffer from its selection.
void TrnChunkBuildIndices(CChunk* chunk);
// Bigger answers allow bigger boxes.
float TrnLodMetric(const float eye[3], const float point[3]);
// Fills the chunk's newest selection; the sides whose neighbours must be
// triangulated again as direction bits.
void TrnChunkSelectBoxes(CChunk* chunk, const float eye[3], uint32_t* neighborBits, bool* changed);
// Creates or closes the chunk's border overlay.
void TrnChunkDebugModel(CChunk* chunk, CTerrain* terrain);

// ---------------------------------------------------------------------------
// Texturing steps of a texture task after the shadow phase. Each charges its
// own cost against budget, answers false with nothing done when it does not
// fit, and moves the task on itself.

bool TrnTexLightStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget);
// One 4 x 4 block of light values (stride bytes a row) as a DXT5 block: the
// alpha is 255 minus the value, the colour the shadow colour word.
void TrnLightEncodeBlock(const uint8_t* values, uint32_t stride, uint32_t shadowColor, uint8_t out[16]);
bool TrnTexBlendLoStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget);
bool TrnTexBlendLoMips(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget);
// Gives the chunk its new material and light map; detailed for a detailed
// chunk.
bool TrnTexMaterialStep(CTerrain* terrain, ITerrain::TextureTask* task, int32_t* budget, bool detailed);
// Frees what a texture task left half built when its chunk goes.
void TrnTexAbandon(CTerrain* terrain);
// Recomputes the vertex intensities of the rect {x0, y0, x1, y1}.
void TrnRelightRect(CTerrain* terrain, const uint32_t rect[4]);
