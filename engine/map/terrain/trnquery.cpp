// The terrain's altitude queries: the highest ground under a circle, on the
// full-resolution heights (two triangles per cell, split from the top-right
// to the bottom-left corner) or on the mesh the player sees (the triangles
// of every chunk's current level of detail).
//
// Altitudes are z values with up being -z: the highest point is the one
// with the smallest z.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/math.h"

#include <cmath>
#include <limits>

namespace {

constexpr float INFINITE_ALTITUDE = std::numeric_limits<float>::infinity();

// The cells and chunks under a circle's bounding square, clipped to the
// terrain; upper bounds exclusive.
struct IQueryRects {
    uint32_t cells[4];
    uint32_t chunks[4];
};

bool IQueryRectsFor(const CTerrain* terrain, const MathCircle& circle, float radius, IQueryRects* rects) {
    const TrnRect& rect = terrain->rect;
    const float left = circle.x - radius > rect.x0 ? circle.x - radius : rect.x0;
    const float right = circle.x + radius < rect.x1 ? circle.x + radius : rect.x1;
    const float bottom = circle.y - radius > rect.y0 ? circle.y - radius : rect.y0;
    const float top = circle.y + radius < rect.y1 ? circle.y + radius : rect.y1;
    if (!(left < right) || !(bottom < top))
        return false;
    uint32_t* const cells = rects->cells;
    cells[0] = MathFloorUnsigned((left - rect.x0) / TRN_CELL_SIZE);
    cells[1] = MathFloorUnsigned((rect.y1 - top) / TRN_CELL_SIZE);
    cells[2] = MathCeilUnsigned((right - rect.x0) / TRN_CELL_SIZE);
    cells[3] = MathCeilUnsigned((rect.y1 - bottom) / TRN_CELL_SIZE);
    // The rect's far edges computed in floats may land a hair beyond the
    // last cell: no cell past the map is read.
    cells[2] = cells[2] < terrain->dims.x ? cells[2] : terrain->dims.x;
    cells[3] = cells[3] < terrain->dims.y ? cells[3] : terrain->dims.y;
    cells[0] = cells[0] < cells[2] ? cells[0] : cells[2];
    cells[1] = cells[1] < cells[3] ? cells[1] : cells[3];
    rects->chunks[0] = cells[0] >> 5;
    rects->chunks[1] = cells[1] >> 5;
    rects->chunks[2] = (cells[2] + 31) >> 5;
    rects->chunks[3] = (cells[3] + 31) >> 5;
    return true;
}

float ICrossZ(const float u[3], const float v[3]) {
    return u[0] * v[1] - u[1] * v[0];
}

void ISub(float out[3], const float a[3], const float b[3]) {
    out[0] = a[0] - b[0];
    out[1] = a[1] - b[1];
    out[2] = a[2] - b[2];
}

bool IInsideCircle(const float p[3], float radius) {
    return p[0] * p[0] + p[1] * p[1] < radius * radius;
}

// Whether point x lies inside the triangle (P, Q, R), whose corners run
// clockwise seen from above.
bool IInsideTriangle(const float* const corners[3], const float x[3]) {
    for (uint32_t i = 0; i < 3; ++i) {
        const float* const p = corners[i];
        const float* const q = corners[(i + 1) % 3];
        float edge[3];
        float toX[3];
        ISub(edge, q, p);
        ISub(toX, x, p);
        if (ICrossZ(edge, toX) > 0.0f)
            return false;
    }
    return true;
}

// The triangle test: corners relative to the circle's centre (z the
// height), clockwise seen from above. Whether the triangle touches the
// circle; with altitude, the highest point of the triangle under the circle
// is folded into it; with normalSum, the triangle's unit face normal is
// added to it.
bool ITriangleTest(const float p[3], const float q[3], const float r[3], float radius, float* altitude,
                   float normalSum[3]) {
    const float* const corners[3] = {p, q, r};
    bool edgeTouched = false;
    float edgeMin = INFINITE_ALTITUDE;
    for (uint32_t i = 0; i < 3; ++i) {
        const float* const start = corners[i];
        const float* const end = corners[(i + 1) % 3];
        float delta[3];
        ISub(delta, end, start);
        const bool startInside = IInsideCircle(start, radius);
        if (startInside && IInsideCircle(end, radius)) {
            edgeTouched = true;
            edgeMin = start[2] < edgeMin ? start[2] : edgeMin;
            edgeMin = end[2] < edgeMin ? end[2] : edgeMin;
            continue;
        }
        // A corner inside the circle is ground under it, even when both its
        // edges leave the circle and the plane's highest rim point lies
        // outside the triangle: it may be the triangle's highest point there.
        if (startInside)
            edgeMin = start[2] < edgeMin ? start[2] : edgeMin;
        // Where the edge's line meets the rim: |start + t delta| = radius.
        const float a = delta[0] * delta[0] + delta[1] * delta[1];
        const float b = 2.0f * (start[0] * delta[0] + start[1] * delta[1]);
        const float c = start[0] * start[0] + start[1] * start[1] - radius * radius;
        const float discriminant = b * b - 4.0f * a * c;
        if (discriminant < 0.0f)
            continue;
        const float s = std::sqrt(discriminant);
        float t[2];
        if (a == 0.0f) {
            t[0] = -1.0f;
            t[1] = 2.0f * c / ((b > 0.0f ? -s : s) - b);
        } else {
            t[0] = (-b - s) / (2.0f * a);
            t[1] = (s - b) / (2.0f * a);
        }
        for (float along : t) {
            if (!(along >= 0.0f && along <= 1.0f))
                continue;
            edgeTouched = true;
            const float z = start[2] + along * delta[2];
            edgeMin = z < edgeMin ? z : edgeMin;
        }
    }

    bool cornerInside = false;
    if (!edgeTouched) {
        cornerInside = IInsideCircle(p, radius) || IInsideCircle(q, radius) || IInsideCircle(r, radius);
        if (!cornerInside) {
            // The circle lies wholly inside the triangle or misses it.
            const float centre[3] = {0.0f, 0.0f, 0.0f};
            if (!IInsideTriangle(corners, centre))
                return false;
        }
    }

    if (altitude && cornerInside) {
        float lowest = p[2] < q[2] ? p[2] : q[2];
        lowest = r[2] < lowest ? r[2] : lowest;
        *altitude = lowest < *altitude ? lowest : *altitude;
    } else if (altitude) {
        *altitude = edgeMin < *altitude ? edgeMin : *altitude;
        float u[3];
        float v[3];
        ISub(u, r, q);
        ISub(v, p, q);
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
        const float d = -(n[0] * p[0] + n[1] * p[1] + n[2] * p[2]);
        float candidate;
        bool counts = true;
        if (n[0] == 0.0f && n[1] == 0.0f) {
            candidate = p[2];
        } else {
            // The plane rises fastest along -(n.x, n.y) (n.z < 0): its
            // highest rim point lies on that side or the other.
            const float slope = std::sqrt(n[0] * n[0] + n[1] * n[1]);
            const float onCentre = -d / n[2];
            const float rise = radius * slope / n[2];
            const float sign = onCentre + rise < onCentre - rise ? -1.0f : 1.0f;
            candidate = onCentre + rise < onCentre - rise ? onCentre + rise : onCentre - rise;
            const float x[3] = {sign * radius * n[0] / slope, sign * radius * n[1] / slope, candidate};
            if (edgeTouched)
                counts = IInsideTriangle(corners, x);
        }
        if (counts)
            *altitude = candidate < *altitude ? candidate : *altitude;
    }

    if (normalSum) {
        float u[3];
        float v[3];
        ISub(u, r, q);
        ISub(v, p, q);
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        float scale = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        MathReciprocalSqrt(&scale);
        for (uint32_t i = 0; i < 3; ++i)
            normalSum[i] += n[i] * scale;
    }
    return true;
}

float IHeight(const CTerrain* terrain, uint32_t x, uint32_t y) {
    return *TrnTileMapCell(terrain->mapMgr.heights, x, y);
}

// Vertex (column, row) of the terrain relative to the circle's centre.
void IVertex(const CTerrain* terrain, const MathCircle& circle, uint32_t column, uint32_t row, float out[3]) {
    out[0] = terrain->rect.x0 + TRN_CELL_SIZE * (float)column - circle.x;
    out[1] = terrain->rect.y1 - TRN_CELL_SIZE * (float)row - circle.y;
    out[2] = IHeight(terrain, column, row);
}

// The full-resolution cells of one chunk that lie in the query's cell rect.
bool IChunkCells(const CTerrain* terrain, const MathCircle& circle, float radius, const IQueryRects& rects,
                 uint32_t chunkX, uint32_t chunkY, float* altitude, float normalSum[3]) {
    const uint32_t x0 = rects.cells[0] > 32 * chunkX ? rects.cells[0] : 32 * chunkX;
    const uint32_t y0 = rects.cells[1] > 32 * chunkY ? rects.cells[1] : 32 * chunkY;
    const uint32_t x1 = rects.cells[2] < 32 * chunkX + 32 ? rects.cells[2] : 32 * chunkX + 32;
    const uint32_t y1 = rects.cells[3] < 32 * chunkY + 32 ? rects.cells[3] : 32 * chunkY + 32;
    bool found = false;
    for (uint32_t row = y0; row < y1; ++row) {
        for (uint32_t column = x0; column < x1; ++column) {
            float a[3];
            float b[3];
            float c[3];
            float d[3];
            IVertex(terrain, circle, column, row, a);
            IVertex(terrain, circle, column + 1, row, b);
            IVertex(terrain, circle, column, row + 1, c);
            IVertex(terrain, circle, column + 1, row + 1, d);
            found |= ITriangleTest(a, b, c, radius, altitude, normalSum);
            found |= ITriangleTest(b, d, c, radius, altitude, normalSum);
        }
    }
    return found;
}

// What both queries do with the altitude at their end: ground below the
// zero level of a terrain with a zero floor is the floor, found or not;
// else nothing found is altitude 0.
bool IFinishAltitude(const CTerrain* terrain, bool found, float* altitude, float normal[3]) {
    if (*altitude > 0.0f && (terrain->flags & TERRAIN_FLAG_ZERO_FLOOR)) {
        *altitude = 0.0f;
        if (normal) {
            normal[0] = 0.0f;
            normal[1] = 0.0f;
            normal[2] = -1.0f;
        }
        return true;
    }
    if (!found)
        *altitude = 0.0f;
    return found;
}

// The box test of the displayed mesh: box of side `side` cells at (left,
// top), relative to the circle's centre. 0 misses, 1 touches, 2 lies wholly
// inside the circle and has folded its highest vertex into the altitude.
uint32_t IBoxTest(const CTerrain* terrain, const CChunk* chunk, uint32_t box, const MathCircle& circle,
                  float radius, float* altitude) {
    const TrnTables& tables = TrnGetTables();
    const TrnCell origin = tables.boxOrigin[box];
    const uint32_t side = tables.boxSize[box];
    const float left = TRN_CELL_SIZE * (float)origin.x + chunk->m_origin[0] - circle.x;
    const float top = chunk->m_origin[1] - TRN_CELL_SIZE * (float)origin.y - circle.y;
    const float width = TRN_CELL_SIZE * (float)side;
    const float corners[4][3] = {{left, top, 0.0f},
                                 {left + width, top, 0.0f},
                                 {left, top - width, 0.0f},
                                 {left + width, top - width, 0.0f}};
    uint32_t inside = 0;
    for (const float* corner : corners)
        inside += IInsideCircle(corner, radius);
    if (inside == 4) {
        const uint32_t column = 32 * chunk->m_coord.x + origin.x;
        const uint32_t row = 32 * chunk->m_coord.y + origin.y;
        float highest;
        if (side > 1) {
            const TrnCell peak = tables.vertexCoord[((const uint16_t*)chunk->m_peakField)[box]];
            highest = IHeight(terrain, 32 * chunk->m_coord.x + peak.x, 32 * chunk->m_coord.y + peak.y);
        } else {
            highest = IHeight(terrain, column, row);
            for (uint32_t k = 1; k < 4; ++k) {
                const float z = IHeight(terrain, column + (k & 1), row + (k >> 1));
                highest = z < highest ? z : highest;
            }
        }
        *altitude = highest < *altitude ? highest : *altitude;
        return 2;
    }
    if (inside)
        return 1;
    const float boxLeft = -radius > left ? -radius : left;
    const float boxRight = radius < left + width ? radius : left + width;
    const float boxBottom = -radius > top - width ? -radius : top - width;
    const float boxTop = radius < top ? radius : top;
    return boxLeft < boxRight && boxBottom < boxTop ? 1 : 0;
}

// The displayed mesh of a chunk that has level-of-detail data: its box tree
// down to the leaves that touch the circle, then each leaf's triangle tree.
bool IChunkMesh(CTerrain* terrain, CChunk* chunk, const MathCircle& circle, float radius, float* altitude) {
    const TrnTables& tables = TrnGetTables();
    const CChunkBoxes& boxes = *chunk->m_curBoxes;
    uint16_t* const stack = (uint16_t*)TrnScratchGet(0);
    uint16_t* const leaves = (uint16_t*)TrnScratchGet(1);
    const uint32_t capacity = TRN_SCRATCH_BYTES / sizeof(uint16_t);
    bool found = false;
    uint32_t leafCount = 0;
    if (!ChunkBoxesIsSplit(boxes, 0)) {
        leaves[leafCount++] = 0;
    } else {
        uint32_t depth = 0;
        for (uint16_t child = 4; child >= 1; --child)
            stack[depth++] = child;
        while (depth) {
            const uint16_t box = stack[--depth];
            const uint32_t touch = IBoxTest(terrain, chunk, box, circle, radius, altitude);
            if (touch == 2) {
                // Ground wholly under the circle is ground found.
                found = true;
                continue;
            }
            if (touch == 0)
                continue;
            if (ChunkBoxesIsSplit(boxes, box)) {
                ASSERT(depth + 4 <= capacity);
                for (uint32_t k = 4; k >= 1; --k)
                    stack[depth++] = (uint16_t)(4 * box + k);
            } else {
                ASSERT(leafCount < capacity);
                leaves[leafCount++] = box;
            }
        }
    }
    const uint32_t chunkColumn = 32 * chunk->m_coord.x;
    const uint32_t chunkRow = 32 * chunk->m_coord.y;
    for (uint32_t i = 0; i < leafCount; ++i) {
        const uint32_t box = leaves[i];
        const uint32_t side = tables.boxSize[box];
        const TrnCell origin = tables.boxOrigin[box];
        uint32_t shift = 5;
        for (uint32_t s = side; s > 1; s >>= 1)
            --shift;
        TrnTriMapView view = {boxes.m_triMap, tables.boxBitOffset[box], 4 * side * side - 2};
        const uint32_t splittable = 2 * side * side - 2;
        uint32_t depth = 0;
        stack[depth++] = 1;
        stack[depth++] = 0;
        while (depth) {
            const uint16_t triangle = stack[--depth];
            float corners[3][3];
            for (uint32_t k = 0; k < 3; ++k) {
                const TrnCell cell = tables.vertexCoord[tables.triVerts[triangle][k]];
                IVertex(terrain, circle, chunkColumn + origin.x + (cell.x >> shift),
                        chunkRow + origin.y + (cell.y >> shift), corners[k]);
            }
            const bool split = triangle < splittable && view.IsTriSplit(triangle);
            if (!split) {
                found |= ITriangleTest(corners[0], corners[1], corners[2], radius, altitude, nullptr);
            } else if (ITriangleTest(corners[0], corners[1], corners[2], radius, nullptr, nullptr)) {
                ASSERT(depth + 2 <= capacity);
                stack[depth++] = (uint16_t)(2 * triangle + 3);
                stack[depth++] = (uint16_t)(2 * triangle + 2);
            }
        }
    }
    return found;
}

void ICheckCircle(const MathCircle& circle) {
    ASSERT(circle.radius >= 0);
}

} // namespace

bool TrnTriangleTouchesCircle(const float p[3], const float q[3], const float r[3], float radius) {
    return ITriangleTest(p, q, r, radius, nullptr, nullptr);
}

bool TrnQueryAltitude(const CTerrain* terrain, const MathCircle& circle, float* altitude, float normal[3]) {
    ASSERT(terrain);
    ICheckCircle(circle);
    const float radius = circle.radius > 1.0f ? circle.radius : 1.0f;
    if (normal)
        normal[0] = normal[1] = normal[2] = 0.0f;
    IQueryRects rects;
    if (!IQueryRectsFor(terrain, circle, radius, &rects)) {
        if (altitude)
            *altitude = 0.0f;
        return false;
    }
    if (altitude)
        *altitude = INFINITE_ALTITUDE;
    float sum[3] = {0.0f, 0.0f, 0.0f};
    bool found = false;
    for (uint32_t y = rects.chunks[1]; y < rects.chunks[3]; ++y)
        for (uint32_t x = rects.chunks[0]; x < rects.chunks[2]; ++x)
            found |= IChunkCells(terrain, circle, radius, rects, x, y, altitude, normal ? sum : nullptr);
    if (normal && found) {
        float scale = sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2];
        MathReciprocalSqrt(&scale);
        for (uint32_t i = 0; i < 3; ++i)
            normal[i] = sum[i] * scale;
    }
    if (!altitude)
        return found;
    return IFinishAltitude(terrain, found, altitude, normal);
}

bool TrnQueryDisplayedAltitude(CTerrain* terrainPtr, const MathCircle& circle, float* altitude) {
    ASSERT(terrainPtr);
    ASSERT(terrainPtr->type == TERRAIN_TYPE_CLIENT);
    ICheckCircle(circle);
    ASSERT(altitude);
    const float radius = circle.radius > 1.0f ? circle.radius : 1.0f;
    IQueryRects rects;
    if (!IQueryRectsFor(terrainPtr, circle, radius, &rects)) {
        *altitude = 0.0f;
        return false;
    }
    TrnScratchAlloc(0);
    TrnScratchAlloc(1);
    *altitude = INFINITE_ALTITUDE;
    bool found = false;
    for (uint32_t y = rects.chunks[1]; y < rects.chunks[3]; ++y) {
        for (uint32_t x = rects.chunks[0]; x < rects.chunks[2]; ++x) {
            CChunk* const chunk = ChunkMgrGet(&terrainPtr->chunkMgr, {x, y});
            if (!chunk) {
                found |= IChunkCells(terrainPtr, circle, radius, rects, x, y, altitude, nullptr);
                continue;
            }
            TrnUpdateFinishChunk(&terrainPtr->update, terrainPtr, chunk, 3);
            found |= IChunkMesh(terrainPtr, chunk, circle, radius, altitude);
        }
    }
    TrnScratchFree(1);
    TrnScratchFree(0);
    return IFinishAltitude(terrainPtr, found, altitude, nullptr);
}
