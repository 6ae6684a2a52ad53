// The terrain flood: which ground an agent can walk on, worked out from the
// terrain's heights, and the boundary of that ground as walls of plane 0.
//
// The terrain is cut into right triangles on the 96-unit vertex grid, two
// per cell, with a ring of blocked cells around it. Triangles are classed
// by slope, flooded from the start points, and the boundary of what was
// reached is traced into loops that run clockwise around walkable ground.
// Each loop is simplified (greedy chords, then sharp corners eased onto
// whole units) before it becomes segments.
//
// The segments feed the path map build, whose checksum the server compares
// with its own: every step here is computed in the same precision and the
// same order on every build, and the list is shuffled with a fixed seed.

#include "engine/map/path/pathbuild.h"
#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/os/core/mem.h"
#include "base/rtl/core/hash.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/math.h"
#include "base/rtl/core/pool.h"
#include "base/rtl/fifo.h"
#include "base/rtl/random.h"
#include "engine/gr/grfrustum.h"
#include "engine/services/gridwalk.h"

#include <cmath>

namespace {

constexpr float CELL = 96.0f;

enum : uint32_t {
    FLOOD_BLOCKED = PATH_FLOOD_BLOCKED,
    FLOOD_STEEP = PATH_FLOOD_STEEP,
    FLOOD_CLASS = FLOOD_BLOCKED | FLOOD_STEEP,
    FLOOD_REACHED = 0x4,
    FLOOD_ON_SEGMENT = 0x10,
    FLOOD_NEAR_SEGMENT = 0x20,
};

// Heights above this (below the ground's zero, up being -z) on all three
// corners leave a triangle under the ground everyone walks on.
constexpr float FLOOD_DEEP = 40.0f;
// The marks around a portal cell or a start point reach this many cells.
constexpr int32_t FLOOD_MARK_REACH = 2;

// The simplification's bounds: how far a dropped vertex may lie from its
// chord, and how far all of one chord's dropped vertices together.
constexpr float FLOOD_CHORD_DISTANCE_SQ = 18496.0f;
constexpr float FLOOD_CHORD_DISTANCE_SUM = 300.0f;
constexpr uint32_t FLOOD_CHORD_FAILS = 7;
// cos^2 of the corners that are eased: below 30 degrees always, below 45
// degrees next to a short side. The second is the single-precision value
// just below 0.5.
constexpr float FLOOD_EASE_SHARP = 0.75f;
constexpr float FLOOD_EASE_SHORT = 0.49999997f;

struct SlopeLimits {
    float steep;
    float blocked;
    float step;
};

// Maps of format version 2 and later allow steeper ground.
constexpr SlopeLimits SLOPE_LIMITS_OLD = {0.5235988f, 0.6108653f, 0.2617994f};
constexpr SlopeLimits SLOPE_LIMITS_NEW = {0.69813174f, 0.7853982f, 0.17453294f};
constexpr uint8_t SLOPE_LIMITS_NEW_VERSION = 2;

struct FloodTriangle {
    float slope;
    uint32_t flags;
};

} // namespace

namespace IPath {
// One boundary edge between a reached triangle (on its right) and one that
// is not, between two grid vertices.
struct TraceEdge {
    uint32_t x0, y0;
    uint32_t x1, y1;
    uint32_t direction;
    const FloodTriangle* triangle;
    THashLink link;
};
} // namespace IPath

namespace {

using IPath::TraceEdge;

struct FloodVertex {
    float x, y;
    uint32_t flags;
};

// Edge directions as steps in grid vertices (j grows downward): 0 (1, 0),
// 1 (-1, 0), 2 (0, -1), 3 (0, 1), 4 (1, -1), 5 (-1, 1). The sweep around an
// edge's end: per direction, five candidate steps {di, dj, next direction}
// tried in turn.
constexpr int32_t SWEEP_STEP[6][5][3] = {
    {{-1, 1, 5}, {0, 1, 3}, {1, 0, 0}, {1, -1, 4}, {0, -1, 2}},
    {{1, -1, 4}, {0, -1, 2}, {-1, 0, 1}, {-1, 1, 5}, {0, 1, 3}},
    {{1, 0, 0}, {1, -1, 4}, {0, -1, 2}, {-1, 0, 1}, {-1, 1, 5}},
    {{-1, 0, 1}, {-1, 1, 5}, {0, 1, 3}, {1, 0, 0}, {1, -1, 4}},
    {{0, 1, 3}, {1, 0, 0}, {1, -1, 4}, {0, -1, 2}, {-1, 0, 1}},
    {{0, -1, 2}, {-1, 0, 1}, {-1, 1, 5}, {0, 1, 3}, {1, 0, 0}},
};

struct Flood {
    uint32_t columns; // cells, the terrain's vertices and a ring
    uint32_t rows;
    uint32_t rowTriangles; // R: two per cell
    float left;            // the grid's top-left corner
    float top;
    SlopeLimits limits;
    TArray<FloodTriangle> triangles;
    CPool edgePool;
    HASH_DECLARE(TraceEdge, link) edges;
    TArray<PathBuildSegment>* segments;
    PathFloodTrace* trace;
};

uint32_t EdgeKey(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return ((y0 + y1) << 8) ^ (x0 + x1);
}

FloodTriangle* CellTriangles(Flood* flood, uint32_t column, uint32_t row) {
    return &flood->triangles[row * flood->rowTriangles + 2 * column];
}

// The slope of the triangle through P, Q and R, heights as stored (up is
// -z): 0 for level ground. The table root can make a level normal a hair
// longer than 1, which is level all the same.
float TriangleSlope(const float p[3], const float q[3], const float r[3]) {
    float plane[4];
    GrPlaneFromPoints(plane, p, q, r);
    float upness = -plane[2];
    if (upness > 1.0f)
        upness = 1.0f;
    return std::acos(upness);
}

const SlopeLimits& LimitsOf(uint8_t version) {
    return version < SLOPE_LIMITS_NEW_VERSION ? SLOPE_LIMITS_OLD : SLOPE_LIMITS_NEW;
}

// The tests are strict: a slope at a limit keeps the lower class.
uint32_t Classify(const SlopeLimits& limits, float slope, bool water, const float z[3]) {
    if (water && z[0] >= 0.0f)
        return 0;
    if ((z[0] > FLOOD_DEEP && z[1] > FLOOD_DEEP && z[2] > FLOOD_DEEP) || slope > limits.blocked)
        return FLOOD_BLOCKED;
    if (slope > limits.steep)
        return FLOOD_STEEP;
    return 0;
}

// Step 2 and 3: the cells between terrain vertices, then the last column
// and row repeat the ones before them.
void ClassifyTerrain(Flood* flood, const PathFloodTerrain& terrain, bool water) {
    const uint32_t w = terrain.width;
    const uint32_t h = terrain.height;
    if (w < 2 || h < 2)
        return;
    for (uint32_t r = 1; r < h; ++r) {
        for (uint32_t c = 1; c < w; ++c) {
            const float z00 = terrain.heights[(r - 1) * w + (c - 1)];
            const float z10 = terrain.heights[(r - 1) * w + c];
            const float z01 = terrain.heights[r * w + (c - 1)];
            const float z11 = terrain.heights[r * w + c];
            const float a[3] = {0.0f, 0.0f, z00};
            const float b[3] = {CELL, 0.0f, z10};
            const float cc[3] = {0.0f, -CELL, z01};
            const float d[3] = {CELL, -CELL, z11};
            FloodTriangle* const cell = CellTriangles(flood, c, r);
            const float upperZ[3] = {z00, z10, z01};
            cell[0].slope = TriangleSlope(a, b, cc);
            cell[0].flags = Classify(flood->limits, cell[0].slope, water, upperZ);
            const float lowerZ[3] = {z10, z11, z01};
            cell[1].slope = TriangleSlope(b, d, cc);
            cell[1].flags = Classify(flood->limits, cell[1].slope, water, lowerZ);
        }
        FloodTriangle* const last = CellTriangles(flood, w, r);
        last[0] = last[-2];
        last[1] = last[-1];
    }
    for (uint32_t c = 0; c < flood->columns; ++c) {
        FloodTriangle* const cell = CellTriangles(flood, c, h);
        cell[0] = cell[-(int32_t)flood->rowTriangles];
        cell[1] = cell[1 - (int32_t)flood->rowTriangles];
    }
}

// A cell under a portal or a start: walkable, and marked with the cells
// around it, so that the simplification keeps its boundary near it.
void MarkCell(Flood* flood, uint32_t column, uint32_t row) {
    const uint32_t c0 = column > (uint32_t)FLOOD_MARK_REACH ? column - FLOOD_MARK_REACH : 0;
    const uint32_t r0 = row > (uint32_t)FLOOD_MARK_REACH ? row - FLOOD_MARK_REACH : 0;
    const uint32_t c1 = Min(column + FLOOD_MARK_REACH, flood->columns - 1);
    const uint32_t r1 = Min(row + FLOOD_MARK_REACH, flood->rows - 1);
    for (uint32_t r = r0; r <= r1; ++r) {
        for (uint32_t c = c0; c <= c1; ++c) {
            FloodTriangle* const cell = CellTriangles(flood, c, r);
            cell[0].flags |= FLOOD_NEAR_SEGMENT;
            cell[1].flags |= FLOOD_NEAR_SEGMENT;
        }
    }
    FloodTriangle* const cell = CellTriangles(flood, column, row);
    cell[0].flags = FLOOD_ON_SEGMENT | FLOOD_NEAR_SEGMENT;
    cell[1].flags = FLOOD_ON_SEGMENT | FLOOD_NEAR_SEGMENT;
}

void InitWalk(const Flood& flood, GridWalk* walk) {
    const GridWalkRect rect = {flood.left, flood.top - CELL * (float)flood.rows,
                               flood.left + CELL * (float)flood.columns, flood.top};
    GridWalkInit(walk, rect, {flood.columns, flood.rows});
}

void MarkPortals(Flood* flood, const Coord2f points[], uint32_t pointCount) {
    GridWalk walk;
    InitWalk(*flood, &walk);
    for (uint32_t i = 0; i + 1 < pointCount; i += 2) {
        if (!GridWalkBeginSegment(&walk, points[i], points[i + 1]))
            continue;
        do {
            MarkCell(flood, walk.m_cell.x, walk.m_cell.y);
        } while (GridWalkStep(&walk));
    }
}

// Into [0, limit]; a start comes from the map file, and a NaN lands at 0.
float HoldWithin(float value, float limit) {
    if (!(value >= 0.0f))
        return 0.0f;
    return value <= limit ? value : limit;
}

// The start's position inside the grid, in cells from its top-left corner.
Coord2f StartPosition(const Flood& flood, const Coord2f& start) {
    const float width = CELL * (float)flood.columns;
    const float height = CELL * (float)flood.rows;
    return {HoldWithin(start.x - flood.left, width) / CELL, HoldWithin(flood.top - start.y, height) / CELL};
}

void StartCell(const Flood& flood, const Coord2f& position, uint32_t* column, uint32_t* row) {
    // A start on the grid's right or bottom edge lies in the last cell.
    *column = Min((uint32_t)position.x, flood.columns - 1);
    *row = Min((uint32_t)position.y, flood.rows - 1);
}

void BlockRing(Flood* flood) {
    const float wall = (float)(M_PI / 2);
    for (uint32_t r = 0; r < flood->rows; ++r) {
        for (uint32_t c = 0; c < flood->columns; ++c) {
            if (r && c && r + 1 < flood->rows && c + 1 < flood->columns)
                continue;
            FloodTriangle* const cell = CellTriangles(flood, c, r);
            for (uint32_t k = 0; k < 2; ++k) {
                cell[k].slope = wall;
                cell[k].flags = (cell[k].flags & ~FLOOD_CLASS) | FLOOD_BLOCKED;
            }
        }
    }
}

bool MayEnter(const Flood& flood, const FloodTriangle& from, const FloodTriangle& to) {
    if (to.flags & (FLOOD_BLOCKED | FLOOD_REACHED))
        return false;
    return !(to.flags & FLOOD_STEEP) || std::fabs(from.slope - to.slope) < flood.limits.step;
}

void FloodFrom(Flood* flood, uint32_t first) {
    if (flood->triangles[first].flags & FLOOD_BLOCKED)
        return;
    const int32_t across = (int32_t)flood->rowTriangles - 1;
    TFifo<uint32_t> queue;
    queue.Push(first);
    while (queue.Count()) {
        const uint32_t index = queue.Pop();
        FloodTriangle& triangle = flood->triangles[index];
        if (triangle.flags & FLOOD_REACHED)
            continue;
        triangle.flags |= FLOOD_REACHED;
        // The blocked ring keeps every neighbour inside the grid.
        const uint32_t neighbours[3] = {index - 1, index + 1, (index & 1) ? index + across : index - across};
        for (const uint32_t next : neighbours) {
            if (MayEnter(*flood, triangle, flood->triangles[next]))
                queue.Push(next);
        }
    }
}

bool IsReached(const Flood& flood, uint32_t index) {
    return (flood.triangles[index].flags & FLOOD_REACHED) != 0;
}

void AddEdge(Flood* flood, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t direction,
             const FloodTriangle* triangle) {
    TraceEdge* const edge = new (POOL_ALLOC(flood->edgePool, sizeof(TraceEdge))) TraceEdge();
    *edge = {x0, y0, x1, y1, direction, triangle, {}};
    flood->edges.Insert(edge, EdgeKey(x0, y0, x1, y1));
}

// Every side of a reached triangle whose neighbour was not reached.
void CreateEdges(Flood* flood) {
    const uint32_t across = flood->rowTriangles - 1;
    for (uint32_t r = 1; r + 1 < flood->rows; ++r) {
        for (uint32_t c = 1; c + 1 < flood->columns; ++c) {
            const uint32_t upper = r * flood->rowTriangles + 2 * c;
            const uint32_t lower = upper + 1;
            const FloodTriangle* const cell = &flood->triangles[upper];
            if (IsReached(*flood, upper)) {
                if (!IsReached(*flood, upper + 1))
                    AddEdge(flood, c + 1, r, c, r + 1, 5, &cell[0]);
                if (!IsReached(*flood, upper - 1))
                    AddEdge(flood, c, r + 1, c, r, 2, &cell[0]);
                if (!IsReached(*flood, upper - across))
                    AddEdge(flood, c, r, c + 1, r, 0, &cell[0]);
            }
            if (IsReached(*flood, lower)) {
                if (!IsReached(*flood, lower + 1))
                    AddEdge(flood, c + 1, r, c + 1, r + 1, 3, &cell[1]);
                if (!IsReached(*flood, lower - 1))
                    AddEdge(flood, c, r + 1, c + 1, r, 4, &cell[1]);
                if (!IsReached(*flood, lower + across))
                    AddEdge(flood, c + 1, r + 1, c, r + 1, 1, &cell[1]);
            }
        }
    }
}

void RemoveEdge(Flood* flood, TraceEdge* edge) {
    flood->edges.Remove(edge);
    edge->~TraceEdge();
    flood->edgePool.Free(edge);
}

FloodVertex GridVertex(const Flood& flood, uint32_t i, uint32_t j, const FloodTriangle* triangle) {
    return {flood.left + CELL * (float)i, flood.top - CELL * (float)j, triangle->flags};
}

// Follows the boundary from the table's first edge until it comes back to
// it, turning right first at every vertex.
void TraceLoop(Flood* flood, TArray<FloodVertex>* loop) {
    const int32_t r = (int32_t)flood->rowTriangles;
    const int32_t offsets[6][6] = {
        {0, 1, 2, 3 - r, 2 - r, 1 - r}, {0, -1, -2, r - 3, r - 2, r - 1}, {0, 1 - r, -r, -r - 1, -2, -1},
        {0, r - 1, r, r + 1, 2, 1},     {0, 1, 2 - r, 1 - r, -r, -1},     {0, -1, r - 2, r - 1, r, 1},
    };
    TraceEdge* const head = flood->edges.Head();
    const TraceEdge first = *head;
    RemoveEdge(flood, head);
    loop->Add(GridVertex(*flood, first.x0, first.y0, first.triangle));
    loop->Add(GridVertex(*flood, first.x1, first.y1, first.triangle));

    uint32_t x = first.x1;
    uint32_t y = first.y1;
    uint32_t direction = first.direction;
    uint32_t current = (uint32_t)(first.triangle - flood->triangles.Data());
    for (;;) {
        const int32_t* const offset = offsets[direction];
        uint32_t k = 1;
        while (k <= 5 && IsReached(*flood, current + offset[k]))
            ++k;
        ASSERTMSG(k <= 5, "No adjacent edge");
        if (k > 5)
            return;
        const int32_t* const step = SWEEP_STEP[direction][k - 1];
        current += offset[k - 1];
        const uint32_t x1 = x + step[0];
        const uint32_t y1 = y + step[1];
        direction = (uint32_t)step[2];
        if (x == first.x0 && y == first.y0 && x1 == first.x1 && y1 == first.y1)
            return;
        TraceEdge* const next = flood->edges.Find(EdgeKey(x, y, x1, y1), [&](const TraceEdge& e) {
            return e.x0 == x && e.y0 == y && e.x1 == x1 && e.y1 == y1;
        });
        ASSERTMSG(next, "edge");
        if (!next)
            return;
        loop->Add(GridVertex(*flood, x1, y1, next->triangle));
        RemoveEdge(flood, next);
        x = x1;
        y = y1;
    }
}

bool SameVertex(const FloodVertex& a, const FloodVertex& b) {
    return a.x == b.x && a.y == b.y;
}

// Whether the cells a chord crosses hold a portal's or a start's cell.
bool ChordCrossesSegmentCell(const Flood& flood, const FloodVertex& a, const FloodVertex& c) {
    GridWalk walk;
    InitWalk(flood, &walk);
    if (!GridWalkBeginSegment(&walk, {a.x, a.y}, {c.x, c.y}))
        return false;
    do {
        const FloodTriangle* const cell =
            &flood.triangles[walk.m_cell.y * flood.rowTriangles + 2 * walk.m_cell.x];
        if ((cell[0].flags | cell[1].flags) & FLOOD_ON_SEGMENT)
            return true;
    } while (GridWalkStep(&walk));
    return false;
}

bool ChordPasses(const Flood& flood, const TArray<FloodVertex>& loop, uint32_t a, uint32_t c) {
    const FloodVertex& from = loop[a];
    const float cx = loop[c].x - from.x;
    const float cy = loop[c].y - from.y;
    const float length2 = cx * cx + cy * cy;
    float sum = 0.0f;
    int crossesSegmentCell = -1; // walked once, when a vertex asks
    for (uint32_t i = a + 1; i < c; ++i) {
        const float vx = loop[i].x - from.x;
        const float vy = loop[i].y - from.y;
        if (vy * cx - vx * cy < 0.0f)
            return false;
        float t = length2 > 0.0f ? (vx * cx + vy * cy) / length2 : 0.0f;
        t = Clamp(t, 0.0f, 1.0f);
        const float dx = vx - t * cx;
        const float dy = vy - t * cy;
        const float distance2 = dx * dx + dy * dy;
        if (distance2 > FLOOD_CHORD_DISTANCE_SQ)
            return false;
        sum += std::sqrt(distance2);
        if (sum > FLOOD_CHORD_DISTANCE_SUM)
            return false;
        if (loop[i].flags & FLOOD_NEAR_SEGMENT) {
            if (crossesSegmentCell < 0)
                crossesSegmentCell = ChordCrossesSegmentCell(flood, from, loop[c]) ? 1 : 0;
            if (crossesSegmentCell)
                return false;
        }
    }
    return true;
}

void EmitVertex(TArray<FloodVertex>* out, const FloodVertex& vertex) {
    const uint32_t count = out->Count();
    if (count && SameVertex((*out)[count - 1], vertex))
        return;
    if (count >= 2) {
        const FloodVertex& p = (*out)[count - 2];
        const FloodVertex& q = (*out)[count - 1];
        const float cross = (q.x - p.x) * (vertex.y - q.y) - (q.y - p.y) * (vertex.x - q.x);
        if (cross == 0.0f) {
            // Turning straight back ends a spike: the loop folds onto the
            // vertex before it, and a loop folded to nothing is dropped.
            if (SameVertex(p, vertex))
                out->SetCount(count - 1);
            else
                (*out)[count - 1] = vertex;
            return;
        }
    }
    out->Add(vertex);
}

void GreedyChords(const Flood& flood, const TArray<FloodVertex>& loop, TArray<FloodVertex>* out) {
    const uint32_t last = loop.Count() - 1;
    out->Add(loop[0]);
    uint32_t anchor = 0;
    while (anchor < last) {
        uint32_t chosen = anchor + 1;
        uint32_t fails = 0;
        for (uint32_t c = anchor + 1; c <= last; ++c) {
            if (ChordPasses(flood, loop, anchor, c)) {
                chosen = c;
                fails = 0;
            } else if (++fails == FLOOD_CHORD_FAILS) {
                break;
            }
        }
        EmitVertex(out, loop[chosen]);
        anchor = chosen;
    }
}

// Sharp corners move onto the longer side, so that the decomposition does
// not grow slivers there, and every inner vertex lands on whole units.
void EaseCorners(TArray<FloodVertex>* loop) {
    const uint32_t count = loop->Count();
    for (uint32_t i = 1; i + 1 < count; ++i) {
        FloodVertex& v = (*loop)[i];
        const FloodVertex& p = (*loop)[i - 1];
        const FloodVertex& q = (*loop)[i + 1];
        const float ax = p.x - v.x;
        const float ay = p.y - v.y;
        const float bx = q.x - v.x;
        const float by = q.y - v.y;
        const float dot = ax * bx + ay * by;
        if (dot > 0.0f) {
            const float a2 = ax * ax + ay * ay;
            const float b2 = bx * bx + by * by;
            const float cos2 = dot * dot / (a2 * b2);
            if (cos2 > FLOOD_EASE_SHARP || (cos2 > FLOOD_EASE_SHORT && (a2 <= FLOOD_CHORD_DISTANCE_SQ ||
                                                                        b2 <= FLOOD_CHORD_DISTANCE_SQ))) {
                if (a2 <= b2) {
                    const float s = dot / b2;
                    v.x += s * bx;
                    v.y += s * by;
                } else {
                    const float s = dot / a2;
                    v.x += s * ax;
                    v.y += s * ay;
                }
            }
        }
        v.x = (float)MathRoundInt(v.x);
        v.y = (float)MathRoundInt(v.y);
    }
}

void RemoveDuplicates(TArray<FloodVertex>* loop) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < loop->Count(); ++i) {
        if (kept && SameVertex((*loop)[kept - 1], (*loop)[i]))
            continue;
        (*loop)[kept++] = (*loop)[i];
    }
    loop->SetCount(kept);
}

void AddLoopSegments(Flood* flood, const TArray<FloodVertex>& loop) {
    for (uint32_t i = 0; i + 1 < loop.Count(); ++i) {
        const PathBuildSegment segment =
            PathBuildSegmentMake(loop[i].x, loop[i].y, loop[i + 1].x, loop[i + 1].y, 0, PATH_NO_PORTAL);
        ASSERTMSG(segment.vector.x || segment.vector.y, "segment->vector.x || segment->vector.y");
        flood->segments->Add(segment);
    }
}

void SimplifyLoop(Flood* flood, const TArray<FloodVertex>& loop) {
    if (loop.Count() < 3)
        return;
    TArray<FloodVertex> simple;
    GreedyChords(*flood, loop, &simple);
    if (simple.Count() <= 3)
        return;
    EaseCorners(&simple);
    RemoveDuplicates(&simple);
    if (simple.Count() <= 3)
        return;
    AddLoopSegments(flood, simple);
    if (PathFloodTrace* const trace = flood->trace) {
        for (const FloodVertex& vertex : simple)
            trace->points.Add({vertex.x, vertex.y});
        trace->loopEnds.Add(trace->points.Count());
    }
}

void TraceAll(Flood* flood) {
    CreateEdges(flood);
    TArray<FloodVertex> loop(256);
    while (flood->edges.Head()) {
        loop.Clear();
        TraceLoop(flood, &loop);
        SimplifyLoop(flood, loop);
    }
    flood->edgePool.FreeAll();
}

// The segments in an order the decomposition builds well from, the same on
// every machine.
void Shuffle(TArray<PathBuildSegment>* segments) {
    const uint32_t count = segments->Count();
    CLcgRandom random;
    random.Seed(0);
    for (uint32_t i = count; i-- > 0;) {
        const uint32_t j = random.Next() % count;
        const PathBuildSegment swap = (*segments)[i];
        (*segments)[i] = (*segments)[j];
        (*segments)[j] = swap;
    }
}

} // namespace

void IPathFloodEaseCorners(uint32_t count, Coord2f points[]) {
    TArray<FloodVertex> loop;
    for (uint32_t i = 0; i < count; ++i)
        loop.Add({points[i].x, points[i].y, 0});
    EaseCorners(&loop);
    for (uint32_t i = 0; i < count; ++i)
        points[i] = {loop[i].x, loop[i].y};
}

uint32_t IPathFloodClass(uint8_t version, float slope, bool water, const float z[3]) {
    return Classify(LimitsOf(version), slope, water, z);
}

void PathFloodTerrainWalls(uint8_t version, const PathFloodTerrain& terrain, bool water, uint32_t startCount,
                           const Coord2f starts[], uint32_t portalPointCount, const Coord2f portalPoints[],
                           TArray<PathBuildSegment>* segments) {
    IPathFloodTerrainWalls(version, terrain, water, startCount, starts, portalPointCount, portalPoints,
                           segments, nullptr);
}

void IPathFloodTerrainWalls(uint8_t version, const PathFloodTerrain& terrain, bool water, uint32_t startCount,
                            const Coord2f starts[], uint32_t portalPointCount, const Coord2f portalPoints[],
                            TArray<PathBuildSegment>* segments, PathFloodTrace* trace) {
    ASSERT(segments);
    ASSERT(!startCount || starts);
    ASSERT(!portalPointCount || portalPoints);
    ASSERT(!terrain.width || !terrain.height || terrain.heights);
    if (portalPointCount % 2) {
        // The props' portal points can end with a point that starts a
        // portal no point ends: it marks nothing.
        LogPrint(2, u"PathFlood: dropping an unmatched portal point (%u points)", portalPointCount);
        --portalPointCount;
    }

    Flood* const flood = new (MEM_ALLOC(sizeof(Flood))) Flood();
    flood->columns = terrain.width + 2;
    flood->rows = terrain.height + 2;
    flood->rowTriangles = 2 * flood->columns;
    flood->left = terrain.minX - CELL;
    flood->top = terrain.maxY + CELL;
    flood->limits = LimitsOf(version);
    flood->segments = segments;
    flood->trace = trace;
    flood->triangles.SetCount(flood->rowTriangles * flood->rows);
    for (FloodTriangle& triangle : flood->triangles)
        triangle = {0.0f, 0};
    // The keys spread over the whole map: let the table grow with it.
    flood->edges.SetSlotLimit(1u << 20);

    ClassifyTerrain(flood, terrain, water);
    MarkPortals(flood, portalPoints, portalPointCount);
    for (uint32_t i = 0; i < startCount; ++i) {
        uint32_t column, row;
        StartCell(*flood, StartPosition(*flood, starts[i]), &column, &row);
        MarkCell(flood, column, row);
    }
    BlockRing(flood);

    for (uint32_t i = 0; i < startCount; ++i) {
        const Coord2f position = StartPosition(*flood, starts[i]);
        uint32_t column, row;
        StartCell(*flood, position, &column, &row);
        const float fraction = (position.x - (float)column) + (position.y - (float)row);
        const uint32_t first = row * flood->rowTriangles + 2 * column + (fraction > 1.0f ? 1 : 0);
        FloodFrom(flood, first);
        TraceAll(flood);
    }

    if (trace) {
        trace->columns = flood->columns;
        trace->rows = flood->rows;
        trace->reached.SetCount(flood->triangles.Count());
        for (uint32_t i = 0; i < flood->triangles.Count(); ++i)
            trace->reached[i] = (flood->triangles[i].flags & FLOOD_REACHED) ? 1 : 0;
    }
    flood->~Flood();
    MemFree(flood);
    Shuffle(segments);
}

void IPathMarkTiles(const PathState* path, const Coord2f& topLeft, const Coord2u& tileDims, uint8_t tiles[]) {
    ASSERTMSG(path->staticData->map.Count(), "path.staticData->map.Count()");
    if (!path->staticData->map.Count())
        return;
    const PathMap& plane = path->staticData->map[0];
    const float minX = topLeft.x;
    const float maxY = topLeft.y;
    for (uint32_t i = 0; i < plane.trapezoidCount; ++i) {
        const PathTrapezoid& t = plane.trapezoids[i];
        if (t.topY == t.bottomY)
            continue;
        if (!std::isfinite(t.topY) || !std::isfinite(t.bottomY) || !std::isfinite(t.topLeftX) ||
            !std::isfinite(t.topRightX) || !std::isfinite(t.bottomLeftX) || !std::isfinite(t.bottomRightX))
            continue;
        const float height = t.topY - t.bottomY;
        const float leftStep = CELL * (t.bottomLeftX - t.topLeftX) / height;
        const float rightStep = CELL * (t.bottomRightX - t.topRightX) / height;
        const float top = maxY - t.topY;
        const float bottom = maxY - t.bottomY;
        // Bands above the map are skipped, not stepped through: the block
        // comes from the archive and its trapezoids may lie anywhere.
        const double firstRow = std::floor((double)top / CELL);
        const double skip = firstRow < 0.0 ? -firstRow : 0.0;
        for (double k = skip; firstRow + k < (double)tileDims.y; k += 1.0) {
            const float y = top + CELL * (float)k;
            if (!(y < bottom))
                break;
            const double left = (double)(t.topLeftX - minX) + k * leftStep;
            const double right = (double)(t.topRightX - minX) + k * rightStep;
            // Columns off the map are left alone, so that a band never runs
            // on into the next row.
            const double first = std::floor(left / CELL);
            const double end = Min(first + std::floor((right - left) / CELL) + 1.0, (double)tileDims.x);
            uint8_t* const line = tiles + (size_t)(firstRow + k) * tileDims.x;
            for (double column = first < 0.0 ? 0.0 : first; column < end; column += 1.0)
                line[(size_t)column] = 0;
        }
    }
}
