// Conversions between world points and the terrain's vertex grid, and the
// light-map sample under a point.
//
// World rects come from clouds, ground cover and the facade, and may lie
// anywhere: every rounding below sees a value the float-to-integer helpers
// take, so that no rect can end the program.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grtexture.h"

#include <cmath>

namespace {

constexpr float CHUNK_WORLD_SIZE = TRN_CELL_SIZE * (float)CHUNK_SIZE;
// Beyond this many cells from the terrain's corner a rect is not one the
// rounding helpers can express; no terrain comes near it.
constexpr float FAR_CELLS = 1048576.0f;

bool IExpressible(float value, float origin) {
    const float cells = (value - origin) / TRN_CELL_SIZE;
    return std::isfinite(value) && cells > -FAR_CELLS && cells < FAR_CELLS;
}

uint32_t IAlignDown(uint32_t value, uint32_t alignment) {
    return value & ~(alignment - 1);
}

uint32_t IAlignUp(uint32_t value, uint32_t alignment) {
    return (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

void TrnGetElementSize(Coord2f* size, uint32_t element) {
    ASSERT(size);
    switch (element) {
    case 0:
        *size = {CHUNK_WORLD_SIZE, CHUNK_WORLD_SIZE};
        return;
    case 1:
        *size = {TRN_CELL_SIZE, TRN_CELL_SIZE};
        return;
    default:
        FATAL("No valid case for switch variable 'element'");
    }
}

void TrnGetVertexRect(TrnVertexRect* rect, const CTerrain* terrain) {
    ASSERT(rect && terrain);
    *rect = {0, 0, terrain->dims.x + 1, terrain->dims.y + 1};
}

bool TrnWorldRectToVertexRect(const CTerrain* terrain, const TrnRect& worldRect, uint32_t alignment,
                              TrnVertexRect* vertexRect, int32_t centre[2], int32_t size[2]) {
    ASSERTMSG(terrain, "terrain");
    ASSERTMSG(vertexRect, "vertexRect");
    *vertexRect = {0, 0, 0, 0};
    const TrnRect& rect = terrain->rect;
    if (!IExpressible(worldRect.x0, rect.x0) || !IExpressible(worldRect.x1, rect.x0) ||
        !IExpressible(worldRect.y0, rect.y1) || !IExpressible(worldRect.y1, rect.y1))
        return false;
    ASSERTMSG(worldRect.x1 >= worldRect.x0, "worldRect.x1 >= worldRect.x0");
    ASSERTMSG(worldRect.y1 >= worldRect.y0, "worldRect.y1 >= worldRect.y0");
    ASSERTMSG(MathBitCount(alignment) == 1, "MathBitCount(alignment) == 1");

    // The centre snaps to the lattice and the size is kept, so that a rect
    // moved by less than half a cell covers the same vertices.
    const float hx = (worldRect.x1 - worldRect.x0) / 2.0f;
    const float hy = (worldRect.y1 - worldRect.y0) / 2.0f;
    const float cx = TRN_CELL_SIZE * MathRound((worldRect.x0 + hx) / TRN_CELL_SIZE);
    const float cy = TRN_CELL_SIZE * MathRound((worldRect.y0 + hy) / TRN_CELL_SIZE);
    if (size) {
        size[0] = MathRoundInt((cx + hx) / TRN_CELL_SIZE) - MathRoundInt((cx - hx) / TRN_CELL_SIZE) + 1;
        size[1] = MathRoundInt((cy + hy) / TRN_CELL_SIZE) - MathRoundInt((cy - hy) / TRN_CELL_SIZE) + 1;
    }
    if (centre) {
        centre[0] = MathRoundInt((cx - rect.x0) / TRN_CELL_SIZE);
        centre[1] = MathRoundInt((rect.y1 - cy) / TRN_CELL_SIZE);
    }

    const float left = Max(cx - hx, rect.x0);
    const float right = Min(cx + hx, rect.x1);
    const float bottom = Max(cy - hy, rect.y0);
    const float top = Min(cy + hy, rect.y1);
    // A rect wholly off the terrain has no vertex; its far edges would round
    // to negative columns.
    if (left > right || bottom > top)
        return false;
    TrnVertexRect out;
    out.x0 = MathRoundUnsigned((left - rect.x0) / TRN_CELL_SIZE);
    out.x1 = MathRoundUnsigned((right - rect.x0) / TRN_CELL_SIZE) + 1;
    out.y0 = MathRoundUnsigned((rect.y1 - top) / TRN_CELL_SIZE);
    out.y1 = MathRoundUnsigned((rect.y1 - bottom) / TRN_CELL_SIZE) + 1;
    if (alignment > 1) {
        out.x0 = IAlignDown(out.x0, alignment);
        out.y0 = IAlignDown(out.y0, alignment);
        out.x1 = Min(IAlignUp(out.x1, alignment), terrain->dims.x);
        out.y1 = Min(IAlignUp(out.y1, alignment), terrain->dims.y);
    }
    *vertexRect = out;
    return out.x0 < out.x1 && out.y0 < out.y1;
}

HGrTexture TrnGetLightMap(const CTerrain* terrainPtr, const TrnDims& coord, int32_t* level) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y,
              "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    const CChunk* const chunk =
        ChunkMgrGet(&terrainPtr->chunkMgr, {coord.x >> CHUNK_SIZE_LOG2, coord.y >> CHUNK_SIZE_LOG2});
    if (level)
        *level = chunk ? chunk->m_texLevel : 0;
    if (!chunk || !chunk->m_lightMap)
        return nullptr;
    return (HGrTexture)HandleDuplicate(chunk->m_lightMap);
}

bool TrnSampleLightMap(const CTerrain* terrain, const Coord2f& point) {
    ASSERT(terrain);
    const TrnRect& rect = terrain->rect;
    if (!(rect.x0 <= point.x && point.x < rect.x1 && rect.y0 <= point.y && point.y < rect.y1))
        return false;
    const float u = (point.x - rect.x0) / CHUNK_WORLD_SIZE;
    const float v = (rect.y1 - point.y) / CHUNK_WORLD_SIZE;
    const uint32_t chunkX = Min(MathFloorUnsigned(u), terrain->gridDims.x - 1);
    const uint32_t chunkY = Min(MathFloorUnsigned(v), terrain->gridDims.y - 1);
    int32_t level = 0;
    const HGrTexture lightMap = TrnGetLightMap(terrain, {CHUNK_SIZE * chunkX, CHUNK_SIZE * chunkY}, &level);
    if (!lightMap)
        return false;
    // The coarse texture levels keep their light maps' detail in the finer
    // mips: level 0 reads mip 2, level 1 mip 1.
    const uint32_t mip = level == 0 ? 2 : level == 1 ? 1 : 0;
    const uint32_t alpha = GrTextureSampleAlpha(lightMap, {u - (float)chunkX, v - (float)chunkY}, mip);
    HandleClose((HHandle)lightMap);
    return alpha == 255;
}

void TrnQueryHeightRect(const CTerrain* terrain, const TrnVertexRect& rect, float out[]) {
    ASSERT(terrain && out);
    ASSERT(rect.x0 <= rect.x1 && rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y0 <= rect.y1 && rect.y1 <= terrain->dims.y + 1);
    if (rect.x0 == rect.x1)
        return;
    const uint32_t bounds[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
    CTileDwordCursor cursor;
    TrnHeightCursorInit(&cursor, terrain, bounds);
    MapTileCursorSeekDword(&cursor, rect.x0, rect.y0);
    const uint32_t count = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = *cursor.cell;
        MapTileCursorNextDword(&cursor);
    }
}

void TrnQueryTileRect(const CTerrain* terrain, const TrnVertexRect& rect, uint8_t out[]) {
    ASSERT(terrain && out);
    ASSERT(rect.x0 <= rect.x1 && rect.x1 <= terrain->dims.x + 1);
    ASSERT(rect.y0 <= rect.y1 && rect.y1 <= terrain->dims.y + 1);
    for (uint32_t y = rect.y0; y < rect.y1; ++y)
        for (uint32_t x = rect.x0; x < rect.x1; ++x)
            *out++ = *TrnTileMapCell(terrain->mapMgr.tileIds, x, y);
}
