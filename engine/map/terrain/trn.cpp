// The terrain object: its size over the map rect, its creation empty and its
// destruction, and the preferences that every terrain shares.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/math.h"

#include <new>

namespace {

// TrnSetPref checks the ranges: reflections 0 to 3, texQuality 0 to 4.
struct TrnPrefs {
    int32_t reflections;
    int32_t texQuality;
};

// Shared by every terrain and set only on the interactive thread.
TrnPrefs s_prefs = {1, 2};

// Rounds a cell count up to a multiple of 32, the cells on a chunk's side: 1 and 32 give 32, 33
// gives 64. Zero is caught first because the formula would leave it at 0, a terrain with no
// chunks.
uint32_t IWholeChunks(uint32_t cells) {
    if (cells == 0)
        return 64;
    return (cells + 31) / 32 * 32;
}

void ICheckTerrain(const CTerrain* terrainPtr) {
    ASSERT(terrainPtr);
    ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
}

// The texture quality of -1 lies outside the valid range, so the first TrnApplyPrefs on a new
// terrain can't take its early return.
void ITexStateInit(TrnTexState* state, uint32_t flags) {
    // Nothing built yet: the first preferences applied always take.
    state->texQuality = -1;
    state->displayMode = 0;
    state->alternateMaterial = (flags & TERRAIN_FLAG_ALTERNATE_MATERIAL) ? 1 : 0;
    state->ambient = 0.55f;
    state->diffuse = 0.7f;
    // Radians, 40 degrees. The direction below is its cosine and sine in the xz plane, so the two
    // must change together.
    state->elevation = 0.6981317f;
    state->lightDir[0] = 0.7660444f;
    state->lightDir[1] = 0.0f;
    state->lightDir[2] = 0.6427876f;
    state->shadowColor = 0;
    state->normalScale = 1.0f;
    state->shinyHeight = 0.0f;
    state->shinyScale = 0.0f;
    state->shinyStrength = 0.0f;
    state->tileTextureCount = 0;
    state->shadowBuffer.SetCount(TRN_SHADOW_BYTES);
    state->shadowBuffer.Zero(0, TRN_SHADOW_BYTES);
    state->cornerChunk[0] = state->cornerChunk[1] = -1;
    state->overlayTexture = nullptr;
    state->blankTexture = nullptr;
    state->shinyTextureHandle = nullptr;
    for (uint8_t& program : state->programState)
        program = 1;
    state->multiPassState = 1;
}

// Fills the vertices of whole blocks: the last column and row keep the zero
// the map was made with.
template <typename T>
void IFillInner(TTileMap<T>* map, T value) {
    const uint32_t rect[4] = {0, 0, map->dims.x, map->dims.y};
    TTileCursor<T> cursor;
    cursor.map = map;
    for (uint32_t i = 0; i < 4; ++i)
        cursor.rect[i] = rect[i];
    // The cursor is confined to the dims.x by dims.y rect set above, and the loop takes exactly
    // that many steps.
    cursor.Seek(0, 0);
    const size_t cells = (size_t)map->dims.x * map->dims.y;
    for (size_t i = 0; i < cells; ++i, cursor.Next())
        *cursor.cell = value;
}

} // namespace

// Each side is rounded to the nearest cell, then up to whole chunks. A width of 5000 units is
// 52.08 cells, so 52, then 64, and the terrain is 6144 units wide. Rows run down from y1, so the
// height is taken off at y0 while x0 and y1 stay fixed.
void TrnComputeDims(const TrnRect& mapRect, TrnDims* dims, TrnRect* terrainRect) {
    ASSERT(mapRect.x1 - mapRect.x0 >= 0);
    ASSERT(mapRect.y1 - mapRect.y0 >= 0);
    dims->x = IWholeChunks(MathRoundUnsigned((mapRect.x1 - mapRect.x0) / TRN_CELL_SIZE));
    dims->y = IWholeChunks(MathRoundUnsigned((mapRect.y1 - mapRect.y0) / TRN_CELL_SIZE));
    ASSERT(dims->x <= TRN_MAX_DIMS);
    ASSERT(dims->y <= TRN_MAX_DIMS);
    terrainRect->x0 = mapRect.x0;
    terrainRect->y0 = mapRect.y1 - TRN_CELL_SIZE * (float)dims->y;
    terrainRect->x1 = mapRect.x0 + TRN_CELL_SIZE * (float)dims->x;
    terrainRect->y1 = mapRect.y1;
}

CTerrain* TrnConstruct(const TrnDims& dims, const TrnRect& rect, uint32_t flags) {
    CTerrain* const terrain = new (MEM_ALLOC(sizeof(CTerrain))) CTerrain();
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    // Exact for dims from TrnComputeDims, which are multiples of 32: 64 cells make 2 chunks.
    terrain->gridDims = {dims.x / 32, dims.y / 32};
    terrain->flags = flags;
    terrain->rect = rect;
    TrnMapMgrInit(&terrain->mapMgr, dims);
    terrain->mapMgr.debug = 0;
    ChunkMgrInit(&terrain->chunkMgr, dims);
    TrnTaskInit(&terrain->tasks);
    ITexStateInit(&terrain->texState, flags);
    TrnUpdateInit(&terrain->update);
    // Must follow the texture and update setup, since it compares the texture state's quality and
    // reads the update's active rect.
    TrnApplyPrefs(terrain);
    return terrain;
}

CTerrain* TrnCreate(const TrnRect& mapRect, uint32_t flags) {
    TrnDims dims;
    TrnRect rect;
    TrnComputeDims(mapRect, &dims, &rect);
    CTerrain* const terrain = TrnConstruct(dims, rect, flags);

    // Up is -z, so this ground lies 100 units above the zero level.
    IFillInner(&terrain->mapMgr.heights, -100.0f);
    IFillInner(&terrain->mapMgr.tileIds, (uint8_t)0);
    const uint8_t type = 0;
    const uint32_t tileFlags = 0;
    // One table entry is enough, as every vertex has tile id 0.
    TrnMapSetTileTypes(&terrain->mapMgr, 1, &type);
    TrnMapSetTileFlags(&terrain->mapMgr, 1, &tileFlags);
    TrnSetTileTextures(terrain, 0, nullptr);

    const TrnTexState& light = terrain->texState;
    // The light on level ground, where only the direction's z part counts: 0.55 + 0.7 * 0.6427876
    // is about 0.99995, stored below as 255. The cap at 1 keeps the value within a byte.
    float value = light.ambient + light.diffuse * light.lightDir[2];
    value = value < 1.0f ? value : 1.0f;
    TrnShadowInitEmpty(&terrain->mapMgr.shadows);
    IFillInner(&terrain->mapMgr.intensity, (uint8_t)MathRoundUnsigned(value * 255.0f));
    return terrain;
}

void TrnDestroy(CTerrain* terrain) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    TrnUpdateFree(&terrain->update);
    TrnTaskDestroy(&terrain->tasks);
    ChunkMgrDestroy(&terrain->chunkMgr);
    TrnTexStateFree(&terrain->texState);
    TrnMapMgrFree(&terrain->mapMgr);
    // The object was built by placement new in MEM_ALLOC memory, so the destructor is called by
    // hand and the block then goes back through MemFree. The parts above are freed first, while
    // their fields still exist.
    terrain->~CTerrain();
    MemFree(terrain);
    // The queries' shared arrays outlive no terrain.
    TrnQueryGeometryFree();
    TrnQueryLineFree();
}

int32_t TrnGetPref(int32_t kind) {
    switch (kind) {
    case TRN_PREF_REFLECTIONS:
        return s_prefs.reflections;
    case TRN_PREF_TEX_QUALITY:
        return s_prefs.texQuality;
    default:
        ErrAssertFailed("No valid case for switch variable '\"Invalid pref\"'", __FILE__, __LINE__);
    }
}

int32_t TrnSetPref(int32_t kind, int32_t value) {
    switch (kind) {
    case TRN_PREF_REFLECTIONS:
        s_prefs.reflections = value;
        ASSERT(s_prefs.reflections < MAP_PREF_REFLECTIONS_TERM);
        ASSERT(s_prefs.reflections >= 0);
        break;
    case TRN_PREF_TEX_QUALITY:
        s_prefs.texQuality = value;
        ASSERT(s_prefs.texQuality < MAP_PREF_TEX_QUALITY_TERM);
        ASSERT(s_prefs.texQuality >= 0);
        break;
    // An unknown kind changes nothing here and its value is still returned, whereas TrnGetPref
    // asserts on one.
    default:
        break;
    }
    return value;
}

// Only the texture quality is carried over to the terrain; an unchanged one costs just the
// comparison.
void TrnApplyPrefs(CTerrain* terrainPtr) {
    ICheckTerrain(terrainPtr);
    if (s_prefs.texQuality == terrainPtr->texState.texQuality)
        return;
    // The tile layers' flags follow the quality: the chunks are textured
    // again.
    terrainPtr->texState.texQuality = s_prefs.texQuality;
    const uint32_t* const rect = terrainPtr->update.m_activeRect;
    // The rect is half-open, in chunks: {4, 4, 21, 21} covers 17 x 17. An empty one has no chunks
    // to refresh.
    if (rect[0] < rect[2] && rect[1] < rect[3])
        TrnUpdateRefreshRect(&terrainPtr->update, terrainPtr, rect, 0);
}

TrnDims TrnGetDims(const CTerrain* terrain) {
    ICheckTerrain(terrain);
    return terrain->dims;
}

TrnRect TrnGetRect(const CTerrain* terrain) {
    ICheckTerrain(terrain);
    return terrain->rect;
}

bool TrnWorldToVertex(const CTerrain* terrain, const Coord2f& point, TrnDims* coord) {
    ICheckTerrain(terrain);
    ASSERTMSG(coord, "coord");
    // Half a cell of margin on every side still rounds onto an edge vertex.
    constexpr float MARGIN = TRN_CELL_SIZE / 2.0f;
    const float dx = point.x - terrain->rect.x0;
    // Rows count downward from the top edge, against world y.
    const float dy = terrain->rect.y1 - point.y;
    // The limit lies half a cell past the last vertex. With 64 cells it is 6192, so dx = 6191
    // gives 64.49 and rounds to column 64, the last one.
    const float limitX = TRN_CELL_SIZE * 32.0f * (float)terrain->gridDims.x + MARGIN;
    const float limitY = TRN_CELL_SIZE * 32.0f * (float)terrain->gridDims.y + MARGIN;
    // Written as a negated test so that a NaN coordinate, which fails every comparison, is refused
    // before the conversion to an integer. On false, coord is left untouched.
    if (!(dx >= -MARGIN && dx < limitX && dy >= -MARGIN && dy < limitY))
        return false;
    coord->x = (uint32_t)MathRoundInt(dx / TRN_CELL_SIZE);
    coord->y = (uint32_t)MathRoundInt(dy / TRN_CELL_SIZE);
    return true;
}

uint32_t TrnGetFlags(const CTerrain* terrain) {
    ICheckTerrain(terrain);
    return terrain->flags;
}
