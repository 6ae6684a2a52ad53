// Chunk geometry: the low-detail and detailed vertices of a chunk, the
// vertex normal, the fixed index list of detailed chunks, and the peak and
// error fields from which the level of detail chooses a chunk's boxes.
//
// The error bytes decide the mesh: they are computed with the same fast
// roots and the same order of operations on every build, so the same
// heights give the same mesh everywhere.

#include "engine/map/terrain/trnobj.h"

#include "base/os/core/mem.h"
#include "base/rtl/core/math.h"
#include "base/services/space.h"
#include "engine/gr/grfrustum.h"

#include <cfloat>
#include <cstring>

namespace {

// u and v of the vertex columns and rows, filled before the program starts.
float s_texRamp[33];

struct ITexRampBuilder {
    ITexRampBuilder() {
        for (uint32_t i = 0; i <= 32; ++i)
            s_texRamp[i] = 1.0f / 2048.0f + 2046.0f / 2048.0f * (float)i / 32.0f;
    }
};

const ITexRampBuilder s_texRampBuilder;

float IHeight(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return *TrnTileMapCell(terrain->mapMgr.heights, x, y);
}

// World position of the chunk's vertex (0, 0), as the chunk record has it.
void IChunkOrigin(const CTerrain* terrain, const TrnDims& coord, float* x0, float* y0) {
    *x0 = terrain->rect.x0 + (float)(32 * coord.x) * TRN_CELL_SIZE;
    *y0 = terrain->rect.y1 - (float)(32 * coord.y) * TRN_CELL_SIZE;
}

void ICheckChunk(const CTerrain* terrain, const TrnDims& coord) {
    ASSERT(terrain);
    ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    ASSERT(coord.x < terrain->gridDims.x && coord.y < terrain->gridDims.y);
}

// The signed distance of a point to a plane {normal, distance}.
float IPlaneDistance(const float plane[4], float x, float y, float z) {
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

} // namespace

const float* TrnGeoGetTexRamp() {
    return s_texRamp;
}

void TrnGeoNormal(const CTerrain* terrain, uint32_t x, uint32_t y, float normal[3]) {
    const TrnDims dims = terrain->dims;
    ASSERT(x <= dims.x && y <= dims.y);
    const uint32_t west = x ? x - 1 : x;
    const uint32_t east = x < dims.x ? x + 1 : x;
    const uint32_t north = y ? y - 1 : y;
    const uint32_t south = y < dims.y ? y + 1 : y;
    normal[0] = (IHeight(terrain, east, y) - IHeight(terrain, west, y)) / TRN_CELL_SIZE;
    normal[1] = (IHeight(terrain, x, north) - IHeight(terrain, x, south)) / TRN_CELL_SIZE;
    normal[2] = -2.0f;
}

void TrnGeoBuildVertices(CUpdateState* update, const CTerrain* terrain, const TrnDims& coord) {
    ICheckChunk(terrain, coord);
    if (update->m_scratchChunk[0] == (int32_t)coord.x && update->m_scratchChunk[1] == (int32_t)coord.y)
        return;
    const uint32_t* const vertexId = TrnGetTables().vertexId;
    float x0;
    float y0;
    IChunkOrigin(terrain, coord, &x0, &y0);
    const uint32_t rect[4] = {32 * coord.x, 32 * coord.y, 32 * coord.x + 33, 32 * coord.y + 33};
    CTileDwordCursor cursor;
    TrnHeightCursorInit(&cursor, terrain, rect);
    for (uint32_t j = 0; j <= 32; ++j) {
        const float y = y0 - TRN_CELL_SIZE * (float)j;
        for (uint32_t i = 0; i <= 32; ++i, cursor.Next()) {
            TrnVertex* const vertex = &update->m_scratchVertices[vertexId[j * 33 + i]];
            vertex->pos[0] = x0 + TRN_CELL_SIZE * (float)i;
            vertex->pos[1] = y;
            vertex->pos[2] = *cursor.cell;
            TrnGeoNormal(terrain, rect[0] + i, rect[1] + j, vertex->normal);
            vertex->uv[0] = s_texRamp[i];
            vertex->uv[1] = s_texRamp[j];
        }
    }
    update->m_scratchChunk[0] = (int32_t)coord.x;
    update->m_scratchChunk[1] = (int32_t)coord.y;
}

void TrnGeoBuildDetailed(CUpdateState* update, CTerrain* terrain, const TrnDims& coord) {
    ICheckChunk(terrain, coord);
    // A buffer the geoset did not take is dropped; the work lists stay.
    if (update->m_detailVertices)
        MemFree(update->m_detailVertices);
    update->m_detailVertices = (TrnDetailVertex*)MEM_ALLOC(sizeof(TrnDetailVertex) * TRN_DETAIL_VERTICES);
    TrnTexCornerCodes(terrain, coord);
    terrain->texState.random.Seed((coord.x << 16) ^ coord.y);

    // The normals of the chunk's vertices, once each, for the four cells
    // that share a vertex.
    float(*const normals)[3] = (float(*)[3])SpaceAlloc(sizeof(float[3]) * TRN_CHUNK_VERTICES, false);
    const uint32_t cx = 32 * coord.x;
    const uint32_t cy = 32 * coord.y;
    for (uint32_t j = 0; j <= 32; ++j)
        for (uint32_t i = 0; i <= 32; ++i)
            TrnGeoNormal(terrain, cx + i, cy + j, normals[j * 33 + i]);

    float x0;
    float y0;
    IChunkOrigin(terrain, coord, &x0, &y0);
    const TrnMapMgr& maps = terrain->mapMgr;
    // Corners top-left, top-right, bottom-left, bottom-right as offsets.
    static const uint32_t s_corner[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (uint32_t j = 0; j < 32; ++j) {
        for (uint32_t i = 0; i < 32; ++i) {
            TrnDetailVertex* const cell = update->m_detailVertices + 4 * (32 * j + i);
            TrnDetailVertex* corners[4];
            uint8_t tileIds[4];
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t ci = i + s_corner[k][0];
                const uint32_t cj = j + s_corner[k][1];
                TrnDetailVertex* const vertex = cell + k;
                memset(vertex, 0, sizeof(*vertex));
                vertex->pos[0] = x0 + TRN_CELL_SIZE * (float)ci;
                vertex->pos[1] = y0 - TRN_CELL_SIZE * (float)cj;
                vertex->pos[2] = IHeight(terrain, cx + ci, cy + cj);
                memcpy(vertex->normal, normals[cj * 33 + ci], sizeof(vertex->normal));
                vertex->uv[3][0] = (float)i / 32.0f + (s_corner[k][0] ? 0.03125f : 0.0f);
                vertex->uv[3][1] = (float)j / 32.0f + (s_corner[k][1] ? 0.03125f : 0.0f);
                corners[k] = vertex;
                tileIds[k] = *TrnTileMapCell(maps.tileIds, cx + ci, cy + cj);
            }
            // The cell's corner code and its 2-bit variant from its row of
            // the variant map.
            const uint32_t column = cx + i;
            const uint8_t variantByte = maps.variants.bytes[(cy + j) * maps.variants.width + column / 4];
            const uint32_t variant = (variantByte >> (2 * (column % 4))) & 3;
            TrnTexBlendHiCell(terrain, tileIds, terrain->texState.cornerCodes[32 * j + i], variant, corners);
        }
    }
    SpaceFree(normals);
}

void TrnGeoBuildPeaks(const CTerrain* terrain, CChunk* chunk) {
    ICheckChunk(terrain, chunk->m_coord);
    ASSERT(chunk->m_peakField);
    const TrnTables& tables = TrnGetTables();
    uint16_t* const peaks = (uint16_t*)chunk->m_peakField;
    float peakHeight[TRN_SPLIT_BOXES];
    float highest = -FLT_MAX;
    float lowest = FLT_MAX;
    const uint32_t cx = 32 * chunk->m_coord.x;
    const uint32_t cy = 32 * chunk->m_coord.y;
    // Boxes of side 2: the vertex with the smallest z, the first met on
    // equal heights, rows then columns.
    for (uint32_t box = 85; box < TRN_SPLIT_BOXES; ++box) {
        const TrnCell origin = tables.boxOrigin[box];
        uint32_t peak = 0;
        float peakZ = FLT_MAX;
        for (uint32_t r = 0; r <= 2; ++r) {
            for (uint32_t c = 0; c <= 2; ++c) {
                const float z = IHeight(terrain, cx + origin.x + c, cy + origin.y + r);
                if (z < peakZ) {
                    peakZ = z;
                    peak = tables.vertexId[(origin.y + r) * 33 + origin.x + c];
                }
                highest = z > highest ? z : highest;
                lowest = z < lowest ? z : lowest;
            }
        }
        peaks[box] = (uint16_t)peak;
        peakHeight[box] = peakZ;
    }
    // Larger boxes, level by level: the child with the highest peak, the
    // first child on equal heights.
    for (uint32_t box = 85; box-- > 0;) {
        uint32_t best = 4 * box + 1;
        for (uint32_t child = 4 * box + 2; child <= 4 * box + 4; ++child)
            if (peakHeight[child] < peakHeight[best])
                best = child;
        peaks[box] = peaks[best];
        peakHeight[box] = peakHeight[best];
    }
    chunk->m_heightMax = highest;
    chunk->m_heightMin = lowest;
}

void TrnGeoBuildErrors(const CTerrain* terrain, CChunk* chunk) {
    ICheckChunk(terrain, chunk->m_coord);
    ASSERT(chunk->m_errorField);
    const TrnTables& tables = TrnGetTables();
    const uint32_t cx = 32 * chunk->m_coord.x;
    const uint32_t cy = 32 * chunk->m_coord.y;
    for (uint32_t box = 0; box < TRN_SPLIT_BOXES; ++box) {
        const uint32_t side = tables.boxSize[box];
        chunk->m_errorField[box] =
            TrnGeoBoxError(terrain, cx + tables.boxOrigin[box].x, cy + tables.boxOrigin[box].y, side,
                           TRN_CELL_SIZE * (float)side);
    }
}

uint8_t TrnGeoBoxError(const CTerrain* terrain, uint32_t originX, uint32_t originY, uint32_t side,
                       float worldSide) {
    ASSERT(side && originX + side <= terrain->dims.x && originY + side <= terrain->dims.y);
    // The corners relative to the top-left one; y runs north, so rows go
    // to negative y.
    const float a[3] = {0.0f, 0.0f, IHeight(terrain, originX, originY)};
    const float b[3] = {worldSide, 0.0f, IHeight(terrain, originX + side, originY)};
    const float c[3] = {0.0f, -worldSide, IHeight(terrain, originX, originY + side)};
    const float d[3] = {worldSide, -worldSide, IHeight(terrain, originX + side, originY + side)};
    float upper[4];
    float lower[4];
    GrPlaneFromPoints(upper, a, b, c);
    GrPlaneFromPoints(lower, c, b, d);
    const uint32_t rect[4] = {originX, originY, originX + side + 1, originY + side + 1};
    CTileDwordCursor cursor;
    TrnHeightCursorInit(&cursor, terrain, rect);
    float sum = 0.0f;
    for (uint32_t j = 0; j <= side; ++j) {
        for (uint32_t i = 0; i <= side; ++i, cursor.Next()) {
            const float distance = IPlaneDistance(i + j <= side ? upper : lower, TRN_CELL_SIZE * (float)i,
                                                  -TRN_CELL_SIZE * (float)j, *cursor.cell);
            sum += distance * distance;
        }
    }
    // The fast roots take positive normal numbers; a sum below the smallest
    // one is error 0 all the same.
    if (!(sum >= FLT_MIN))
        return 0;
    float root = sum;
    MathSqrt(&root);
    float scale = (float)((side + 1) * (side + 1));
    MathReciprocal(&scale);
    const float error = 4.0f * root * scale;
    if (!(error < 255.0f))
        return 255;
    return (uint8_t)MathRoundUnsigned(error);
}

void TrnDetailIndicesFill(uint16_t indices[TRN_DETAIL_INDICES]) {
    for (uint32_t cell = 0; cell < 32 * 32; ++cell) {
        uint16_t* const out = indices + 6 * cell;
        const uint16_t first = (uint16_t)(4 * cell);
        out[0] = first;
        out[1] = (uint16_t)(first + 1);
        out[2] = (uint16_t)(first + 2);
        out[3] = (uint16_t)(first + 2);
        out[4] = (uint16_t)(first + 1);
        out[5] = (uint16_t)(first + 3);
    }
}
