// Straight lines across the terrain: where a 3D segment first meets the
// ground (picking, the camera, line of sight), and a 2D line draped over the
// displayed mesh so that a line drawn through its points lies on the ground
// the player sees.
//
// Both walk the chunk grid along the line and, inside a chunk, only the
// cells or triangles the line passes. Up is -z: the ground can only be hit
// from above.

#include "engine/map/terrain/trnobj.h"

#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "engine/gr/grfrustum.h"
#include "engine/services/gridwalk.h"

#include <cmath>

namespace {

constexpr float CHUNK_WORLD_SIZE = TRN_CELL_SIZE * (float)CHUNK_SIZE;
constexpr float MAX_SEGMENT_LENGTH = 40000.0f;
// The level z = 0 seen from above.
constexpr float ZERO_FLOOR_PLANE[4] = {0.0f, 0.0f, -1.0f, 0.0f};
constexpr uint32_t MAX_LINE_STEPS = 1000;
// A remaining line shorter than this (squared) has reached its end.
constexpr float LINE_DONE_SQ = 10.0f;
constexpr float PARALLEL_SLACK = 0.0001f;
constexpr float POINT_SLACK = 0.1f;

thread_local TArray<Coord3f> s_linePoints;

// The plane test: where the segment from s to e crosses the plane going
// down through it (against the normal), as a fraction of the way.
bool IPlaneTest(const float plane[4], const float s[3], const float e[3], const Coord3f& direction,
                float minimum, float* t) {
    if (plane[0] * direction.x + plane[1] * direction.y + plane[2] * direction.z > 0.0f)
        return false;
    const float a = plane[0] * s[0] + plane[1] * s[1] + plane[2] * s[2] + plane[3];
    const float b = plane[0] * e[0] + plane[1] * e[1] + plane[2] * e[2] + plane[3];
    if ((a > 0.0f && b > 0.0f) || (a < 0.0f && b < 0.0f))
        return false;
    const float along = a == b ? 0.0f : a / (a - b);
    if (along < minimum)
        return false;
    *t = along;
    return true;
}

void IPointAt(const float s[3], const float v[3], float t, float out[3]) {
    for (uint32_t k = 0; k < 3; ++k)
        out[k] = s[k] + t * v[k];
}

float IHeight(const CTerrain* terrain, uint32_t column, uint32_t row) {
    return *TrnTileMapCell(terrain->mapMgr.heights, column, row);
}

bool IOverlaps(float a0, float a1, float low, float high) {
    const float lo = Min(a0, a1);
    const float hi = Max(a0, a1);
    return lo <= high && hi >= low;
}

// The first counted hit on the cells of one chunk along the segment.
bool IChunkTest(const CTerrain* terrain, const TrnDims& coord, const float s[3], const float e[3],
                const float v[3], const Coord3f& direction, float* t) {
    float box[6];
    TrnMapGetChunkBounds(terrain->mapMgr, terrain->rect, coord, box);
    if (!IOverlaps(s[0], e[0], box[0], box[2]) || !IOverlaps(s[1], e[1], box[1], box[3]) ||
        !IOverlaps(s[2], e[2], box[4], box[5]))
        return false;
    GridWalk walk;
    GridWalkInit(&walk, {box[0], box[1], box[2], box[3]}, {CHUNK_SIZE, CHUNK_SIZE});
    if (!GridWalkBeginSegment(&walk, {s[0], s[1]}, {e[0], e[1]}))
        return false;
    do {
        GridWalkRect cell;
        GridWalkGetCellRect(&walk, &cell);
        const uint32_t column = CHUNK_SIZE * coord.x + walk.m_cell.x;
        const uint32_t row = CHUNK_SIZE * coord.y + walk.m_cell.y;
        const float a[3] = {cell.x0, cell.y1, IHeight(terrain, column, row)};
        const float b[3] = {cell.x1, cell.y1, IHeight(terrain, column + 1, row)};
        const float c[3] = {cell.x0, cell.y0, IHeight(terrain, column, row + 1)};
        const float d[3] = {cell.x1, cell.y0, IHeight(terrain, column + 1, row + 1)};
        float plane[4];
        float hit[3];
        GrPlaneFromPoints(plane, a, b, c);
        if (IPlaneTest(plane, s, e, direction, 0.0f, t)) {
            IPointAt(s, v, *t, hit);
            if (hit[0] >= cell.x0 && hit[1] <= cell.y1 && hit[0] - cell.x1 <= hit[1] - cell.y1)
                return true;
        }
        GrPlaneFromPoints(plane, b, d, c);
        if (IPlaneTest(plane, s, e, direction, 0.0f, t)) {
            IPointAt(s, v, *t, hit);
            if (hit[0] <= cell.x1 && hit[1] >= cell.y0 && hit[1] - cell.y0 <= hit[0] - cell.x0)
                return true;
        }
    } while (GridWalkStep(&walk));
    return false;
}

// Where the segment from s to e first meets the ground, as a fraction t.
bool ISegmentTest(const CTerrain* terrain, const float s[3], const float e[3], float* t) {
    *t = 0.0f;
    const TrnRect& rect = terrain->rect;
    GridWalk walk;
    GridWalkInit(&walk, {rect.x0, rect.y0, rect.x1, rect.y1}, {terrain->gridDims.x, terrain->gridDims.y});
    if (!GridWalkBeginSegment(&walk, {s[0], s[1]}, {e[0], e[1]}))
        return false;
    const float v[3] = {e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    Coord3f direction;
    MathVec3Normalize(&direction, {v[0], v[1], v[2]});

    float floorT = 0.0f;
    bool floorHit = false;
    if (terrain->flags & TERRAIN_FLAG_ZERO_FLOOR) {
        float hit[3];
        if (IPlaneTest(ZERO_FLOOR_PLANE, s, e, direction, 0.0f, &floorT)) {
            IPointAt(s, v, floorT, hit);
            floorHit = rect.x0 <= hit[0] && hit[0] < rect.x1 && rect.y0 <= hit[1] && hit[1] < rect.y1;
        }
    }
    do {
        float chunkT;
        const TrnDims coord = {walk.m_cell.x, walk.m_cell.y};
        if (IChunkTest(terrain, coord, s, e, v, direction, &chunkT)) {
            *t = floorHit ? MathMin(&chunkT, &floorT) : chunkT;
            return true;
        }
    } while (GridWalkStep(&walk));
    if (!floorHit)
        return false;
    *t = floorT;
    return true;
}

// ---------------------------------------------------------------------------
// The line draped over the displayed mesh.

struct ILine {
    CTerrain* terrain;
    CChunk* chunk;
    uint16_t* stack;
    // The current point and what is left of the line from it.
    Coord2f point;
    Coord2f rest;
    uint32_t box;
    uint32_t triangle;
};

// The point's offsets from the chunk's left and top edges, held to the
// chunk.
Coord2f ILocal(const CChunk* chunk, const Coord2f& point) {
    return {Clamp(point.x - chunk->m_origin[0], 0.0f, CHUNK_WORLD_SIZE),
            Clamp(chunk->m_origin[1] - point.y, 0.0f, CHUNK_WORLD_SIZE)};
}

bool IInBox(uint32_t box, const Coord2f& local) {
    const TrnTables& tables = TrnGetTables();
    const float side = TRN_CELL_SIZE * (float)tables.boxSize[box];
    const float u = local.x - TRN_CELL_SIZE * (float)tables.boxOrigin[box].x;
    const float v = local.y - TRN_CELL_SIZE * (float)tables.boxOrigin[box].y;
    return u >= 0.0f && v >= 0.0f && u <= side && v <= side;
}

// The leaf box of the displayed selection that holds the point; false when
// none does, which a point held to the chunk never meets.
bool ILeafBox(const ILine& line, const Coord2f& local, uint32_t* leaf) {
    const CChunkBoxes& boxes = *line.chunk->m_curBoxes;
    if (!ChunkBoxesIsSplit(boxes, 0)) {
        *leaf = 0;
        return true;
    }
    uint16_t* const stack = line.stack;
    uint32_t depth = 0;
    for (uint16_t child = 1; child <= 4; ++child)
        stack[depth++] = child;
    while (depth) {
        const uint16_t box = stack[--depth];
        if (!IInBox(box, local))
            continue;
        if (box >= TRN_SPLIT_BOXES || !ChunkBoxesIsSplit(boxes, box)) {
            *leaf = box;
            return true;
        }
        for (uint32_t k = 1; k <= 4; ++k)
            stack[depth++] = (uint16_t)(4 * box + k);
    }
    return false;
}

bool IInTriangle(uint32_t box, uint32_t triangle, const Coord2f& local) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t side = tables.boxSize[box];
    const TrnCell corner = tables.triCorner[triangle];
    const float cornerX =
        TRN_CELL_SIZE * (float)(tables.boxOrigin[box].x * CHUNK_SIZE + corner.x * side) / 32.0f;
    const float cornerY =
        TRN_CELL_SIZE * (float)(tables.boxOrigin[box].y * CHUNK_SIZE + corner.y * side) / 32.0f;
    const float leg = TRN_CELL_SIZE * (float)(tables.triSize[triangle] * side) / 32.0f;
    const float u = local.x - cornerX;
    const float v = local.y - cornerY;
    if (!(u >= 0.0f && v >= 0.0f && u <= leg && v <= leg))
        return false;
    const uint32_t triIndex = tables.triShape[triangle];
    switch (triIndex) {
    case 0:
        return u + v <= leg;
    case 1:
        return u + v >= leg;
    case 2:
        return u <= v;
    case 3:
        return u >= v;
    case 4:
        return u + v <= leg && u <= v;
    case 5:
        return u + v <= leg && u >= v;
    case 6:
        return u + v >= leg && u >= v;
    case 7:
        return u + v >= leg && u <= v;
    default:
        FATAL("No valid case for switch variable 'triIndex'");
    }
}

uint32_t ILeafTriangle(const ILine& line, uint32_t box, const Coord2f& local) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t side = tables.boxSize[box];
    const TrnTriMapView view = {line.chunk->m_curBoxes->m_triMap, tables.boxBitOffset[box],
                                4 * side * side - 2};
    const uint32_t splittable = 2 * side * side - 2;
    uint16_t* const stack = line.stack;
    uint32_t depth = 0;
    stack[depth++] = 0;
    stack[depth++] = 1;
    while (depth) {
        const uint16_t triangle = stack[--depth];
        if (!IInTriangle(box, triangle, local))
            continue;
        if (!(triangle < splittable && view.IsTriSplit(triangle)))
            return triangle;
        stack[depth++] = (uint16_t)(2 * triangle + 3);
        stack[depth++] = (uint16_t)(2 * triangle + 2);
    }
    return 0;
}

bool ILocate(ILine* line) {
    const Coord2f local = ILocal(line->chunk, line->point);
    if (!ILeafBox(*line, local, &line->box))
        return false;
    line->triangle = ILeafTriangle(*line, line->box, local);
    return true;
}

// The current triangle's corners in world coordinates with their heights.
void ICorners(const ILine& line, float corners[3][3]) {
    const TrnTables& tables = TrnGetTables();
    const uint32_t side = tables.boxSize[line.box];
    uint32_t shift = 5;
    for (uint32_t s = side; s > 1; s >>= 1)
        --shift;
    const uint32_t column0 = CHUNK_SIZE * line.chunk->m_coord.x + tables.boxOrigin[line.box].x;
    const uint32_t row0 = CHUNK_SIZE * line.chunk->m_coord.y + tables.boxOrigin[line.box].y;
    for (uint32_t k = 0; k < 3; ++k) {
        const TrnCell cell = tables.vertexCoord[tables.triVerts[line.triangle][k]];
        const uint32_t column = column0 + (cell.x >> shift);
        const uint32_t row = row0 + (cell.y >> shift);
        corners[k][0] = line.terrain->rect.x0 + TRN_CELL_SIZE * (float)column;
        corners[k][1] = line.terrain->rect.y1 - TRN_CELL_SIZE * (float)row;
        corners[k][2] = IHeight(line.terrain, column, row);
    }
}

float ICross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// Where the rest of the line crosses an edge: ranges of u along the edge
// and w along the line.
struct IEdgeHit {
    bool hit;
    float u[2];
    float w[2];
};

void IOrderAndClip(float range[2]) {
    if (range[0] > range[1]) {
        const float swap = range[0];
        range[0] = range[1];
        range[1] = swap;
    }
    range[0] = Max(range[0], 0.0f);
    range[1] = Min(range[1], 1.0f);
}

IEdgeHit IEdgeTest(const Coord2f& p, const Coord2f& r, const float q[3], const float d[3]) {
    IEdgeHit out = {};
    const float px = p.x - q[0];
    const float py = p.y - q[1];
    const float denominator = ICross(d[0], d[1], r.x, r.y);
    if (denominator != 0.0f) {
        const float u = ICross(px, py, r.x, r.y) / denominator;
        const float w = ICross(px, py, d[0], d[1]) / denominator;
        out.hit = u >= 0.0f && u <= 1.0f && w >= 0.0f && w <= 1.0f;
        out.u[0] = out.u[1] = u;
        out.w[0] = out.w[1] = w;
        return out;
    }
    // Parallel: only an edge on the line's own line counts, over the part
    // the two share.
    ASSERTMSG(r.x != 0.0f || r.y != 0.0f, "seg1Ray.y");
    const bool alongY = r.x == 0.0f;
    const float offset = alongY ? q[0] - p.x : q[1] - (p.y + (q[0] - p.x) * r.y / r.x);
    if (!(std::fabs(offset) <= PARALLEL_SLACK))
        return out;
    auto alongLine = [&](float x, float y) { return alongY ? (y - p.y) / r.y : (x - p.x) / r.x; };
    auto alongEdge = [&](float x, float y) { return d[0] != 0.0f ? (x - q[0]) / d[0] : (y - q[1]) / d[1]; };
    out.w[0] = alongLine(q[0], q[1]);
    out.w[1] = alongLine(q[0] + d[0], q[1] + d[1]);
    out.u[0] = alongEdge(p.x, p.y);
    out.u[1] = alongEdge(p.x + r.x, p.y + r.y);
    IOrderAndClip(out.w);
    IOrderAndClip(out.u);
    out.hit = out.w[0] <= out.w[1] && out.u[0] <= out.u[1];
    return out;
}

bool IOutsideChunk(const CChunk* chunk, const Coord2f& point) {
    const float left = chunk->m_origin[0];
    const float top = chunk->m_origin[1];
    return point.x < left || point.x > left + CHUNK_WORLD_SIZE || point.y > top ||
           point.y < top - CHUNK_WORLD_SIZE;
}

// One triangle of the walk: the point where the line leaves it is kept, and
// the walk moves on into the next one. True when the line ends here or
// leaves the chunk.
bool ILineStep(ILine* line) {
    float corners[3][3];
    ICorners(*line, corners);
    IEdgeHit hits[3];
    int32_t entry = -1;
    int32_t exit = -1;
    for (int32_t k = 2; k >= 0; --k) {
        const float* const q = corners[k];
        const float* const next = corners[(k + 1) % 3];
        const float d[3] = {next[0] - q[0], next[1] - q[1], next[2] - q[2]};
        hits[k] = IEdgeTest(line->point, line->rest, q, d);
        if (!hits[k].hit)
            continue;
        if (entry < 0 || hits[k].w[0] < hits[entry].w[0])
            entry = k;
        if (exit < 0 || hits[k].w[1] > hits[exit].w[1])
            exit = k;
    }
    if (entry < 0 || exit < 0) {
        // The end lies inside this triangle: its height from the plane.
        const float* const v0 = corners[0];
        const float e1[3] = {corners[1][0] - v0[0], corners[1][1] - v0[1], corners[1][2] - v0[2]};
        const float e2[3] = {corners[2][0] - corners[1][0], corners[2][1] - corners[1][1],
                             corners[2][2] - corners[1][2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                      e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& component : n)
            component /= length;
        const float x = line->point.x + line->rest.x;
        const float y = line->point.y + line->rest.y;
        const float z = v0[2] - (n[0] * (x - v0[0]) + n[1] * (y - v0[1])) / n[2];
        s_linePoints.Add({x, y, z});
        line->rest = {0.0f, 0.0f};
        return true;
    }
    auto edgePoint = [&](int32_t k, float u) {
        const float* const q = corners[k];
        const float* const next = corners[(k + 1) % 3];
        return Coord3f{q[0] + u * (next[0] - q[0]), q[1] + u * (next[1] - q[1]), q[2] + u * (next[2] - q[2])};
    };
    s_linePoints.Add(edgePoint(entry, hits[entry].u[0]));
    const Coord3f leave = edgePoint(exit, hits[exit].u[1]);
    const float w = hits[exit].w[1];
    line->point = {leave.x, leave.y};
    line->rest = {(1.0f - w) * line->rest.x, (1.0f - w) * line->rest.y};
    // One unit on, into the next triangle.
    float scale = line->rest.x * line->rest.x + line->rest.y * line->rest.y;
    if (scale > 0.0f) {
        MathReciprocalSqrt(&scale);
        const Coord2f unit = {line->rest.x * scale, line->rest.y * scale};
        line->point = {line->point.x + unit.x, line->point.y + unit.y};
        line->rest = {line->rest.x - unit.x, line->rest.y - unit.y};
    }
    if (IOutsideChunk(line->chunk, line->point))
        return true;
    const uint32_t box = line->box;
    const uint32_t triangle = line->triangle;
    if (!ILocate(line))
        return true;
    if (w >= 0.0f && (line->box != box || line->triangle != triangle))
        return false;
    line->point = {line->point.x + line->rest.x, line->point.y + line->rest.y};
    line->rest = {0.0f, 0.0f};
    return false;
}

// The points of one chunk with a record, from where the line enters it.
void ILineChunk(ILine* line, const Coord2f& end, bool* stepsLogged) {
    TrnUpdateFinishChunk(&line->terrain->update, line->terrain, line->chunk, 3);
    line->rest = {end.x - line->point.x, end.y - line->point.y};
    if (!ILocate(line))
        return;
    for (uint32_t step = 0;; ++step) {
        if (line->rest.x * line->rest.x + line->rest.y * line->rest.y < LINE_DONE_SQ)
            return;
        if (step == MAX_LINE_STEPS) {
            // Rounding can keep a point on an edge it never leaves: the
            // chunk's part of the line ends here rather than the program.
            if (!*stepsLogged) {
                LogPrint(2, u"Terrain: a line query took %u steps in chunk (%u, %u); its walk there ends.",
                         MAX_LINE_STEPS, line->chunk->m_coord.x, line->chunk->m_coord.y);
                *stepsLogged = true;
            }
            return;
        }
        if (ILineStep(line))
            return;
    }
}

// With more than two points, those that differ from the next one by no
// more than a tenth of a unit are dropped; the last always stays.
void IFilterInto(TArray<Coord3f>* points) {
    const uint32_t count = s_linePoints.Count();
    for (uint32_t i = 0; i < count; ++i) {
        const Coord3f& p = s_linePoints[i];
        if (count > 2 && i + 1 < count) {
            const Coord3f& next = s_linePoints[i + 1];
            if (!(std::fabs(p.x - next.x) > POINT_SLACK || std::fabs(p.y - next.y) > POINT_SLACK ||
                  std::fabs(p.z - next.z) > POINT_SLACK))
                continue;
        }
        points->Add(p);
    }
}

} // namespace

bool TrnIntersectSegment(const CTerrain* terrain, const float start[3], const float direction[3],
                         float* distance) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(start && direction && distance);
    const float length = Min(*distance, MAX_SEGMENT_LENGTH);
    const float end[3] = {start[0] + direction[0] * length, start[1] + direction[1] * length,
                          start[2] + direction[2] * length};
    float t;
    if (!ISegmentTest(terrain, start, end, &t))
        return false;
    *distance = t * length;
    return true;
}

bool TrnIntersectLine(const CTerrain* terrain, const float start[3], const float end[3], float* t) {
    ASSERTMSG(terrain, "terrain");
    ASSERT(start && end && t);
    return ISegmentTest(terrain, start, end, t);
}

bool TrnQueryLine(CTerrain* terrainPtr, const Coord2f& start, const Coord2f& end,
                  TArray<Coord3f>* lineVertices) {
    ASSERTMSG(terrainPtr, "terrainPtr");
    ASSERTMSG(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERTMSG(lineVertices, "lineVertices");
    s_linePoints.Clear();
    lineVertices->Clear();
    const TrnRect& rect = terrainPtr->rect;
    GridWalk walk;
    GridWalkInit(&walk, {rect.x0, rect.y0, rect.x1, rect.y1},
                 {terrainPtr->gridDims.x, terrainPtr->gridDims.y});
    const bool met = GridWalkBeginSegment(&walk, start, end);
    if (met) {
        float altitude = 0.0f;
        TrnQueryDisplayedAltitude(terrainPtr, {walk.m_point.x, walk.m_point.y, 0.0f}, &altitude);
        s_linePoints.Add({walk.m_point.x, walk.m_point.y, altitude});
        TrnScratchAlloc(0);
        ILine line = {};
        line.terrain = terrainPtr;
        line.stack = (uint16_t*)TrnScratchGet(0);
        bool stepsLogged = false;
        do {
            CChunk* const chunk = ChunkMgrGet(&terrainPtr->chunkMgr, {walk.m_cell.x, walk.m_cell.y});
            if (!chunk)
                continue;
            line.chunk = chunk;
            line.point = walk.m_point;
            ILineChunk(&line, end, &stepsLogged);
        } while (GridWalkStep(&walk));
        TrnScratchFree(0);
        IFilterInto(lineVertices);
    }
    if (lineVertices->Count() < 2) {
        lineVertices->Clear();
        lineVertices->Add({start.x, start.y, 0.0f});
        lineVertices->Add({end.x, end.y, 0.0f});
    }
    return met;
}

void TrnQueryLineFree() {
    s_linePoints.SetCountExact(0);
}
