// The grid walk: entering the grid and stepping across cell edges.
//
// Each step finds the border line of the current cell that the path reaches
// first, per axis, rather than intersecting the path with each edge segment
// and asking whether the crossing lies within it: at a corner, rounding can
// put the point a hair outside its cell so that neither edge's test holds,
// and the walk would end in the middle of its path. The answers are the same
// wherever the arithmetic is exact; up or down still wins at a corner.

#include "engine/services/gridwalk.h"

#include "base/os/core/err.h"
#include "base/rtl/core/math.h"

#include <cmath>
#include <limits>

namespace {

// Cells a float-to-unsigned conversion can index.
constexpr uint32_t MAX_DIM = 0x3FFFFF;

// The edges of a rectangle, each drawn so that the inside lies on its right.
void RectEdges(const GridWalkRect& r, GridWalkEdge edges[GRID_WALK_EDGES]) {
    const float width = r.x1 - r.x0;
    const float height = r.y1 - r.y0;
    edges[GRID_WALK_EDGE_TOP] = {r.x0, r.y1, width, 0};
    edges[GRID_WALK_EDGE_BOTTOM] = {r.x1, r.y0, -width, 0};
    edges[GRID_WALK_EDGE_LEFT] = {r.x0, r.y0, 0, height};
    edges[GRID_WALK_EDGE_RIGHT] = {r.x1, r.y1, 0, -height};
}

// Path distance from point to the line x = edge (or y = edge) along d:
// +infinity when the path runs parallel to it, never below 0 (a point that
// rounding left a hair beyond the line crosses it at once).
float DistanceToLine(float point, float d, float inverse, float edge) {
    if (d == 0)
        return std::numeric_limits<float>::infinity();
    return Max((edge - point) * inverse, 0.0f);
}

void SetDirection(GridWalk* walk, const Coord2f& direction) {
    walk->m_direction = direction;
    walk->m_inverse = {direction.x != 0 ? 1 / direction.x : 0, direction.y != 0 ? 1 / direction.y : 0};
}

bool CellIsValid(const GridWalk& walk) {
    const Coord2u& cell = walk.m_cell;
    if (!walk.m_bounded)
        return cell.x < walk.m_dims.x && cell.y < walk.m_dims.y;
    const GridWalkCells& b = walk.m_cellBounds;
    return cell.x >= b.x0 && cell.x < b.x1 && cell.y >= b.y0 && cell.y < b.y1;
}

// Where the path first meets the rectangle, its edges included, within
// limit: the later of the two axes' entries, before either axis' exit. Taken
// per axis rather than edge by edge, a path through a corner cannot slip
// between two edges that rounding both missed.
bool EnterRect(const GridWalkRect& r, const Coord2f& p, const Coord2f& d, float limit, float* entry) {
    if (d.x == 0 && d.y == 0)
        return false;
    float first = 0;
    float last = limit;
    const float starts[2] = {p.x, p.y};
    const float deltas[2] = {d.x, d.y};
    const float lows[2] = {r.x0, r.y0};
    const float highs[2] = {r.x1, r.y1};
    for (uint32_t axis = 0; axis < 2; ++axis) {
        if (deltas[axis] == 0) {
            if (starts[axis] < lows[axis] || starts[axis] > highs[axis])
                return false;
            continue;
        }
        float near = (lows[axis] - starts[axis]) / deltas[axis];
        float far = (highs[axis] - starts[axis]) / deltas[axis];
        if (near > far) {
            const float swap = near;
            near = far;
            far = swap;
        }
        first = Max(first, near);
        last = Min(last, far);
    }
    // The negated test also refuses a NaN.
    if (!(first <= last))
        return false;
    *entry = first;
    return true;
}

// A cell index of one axis from a distance in cells, held to the grid.
uint32_t CellIndex(float cells, uint32_t dim) {
    return Min(MathFloorUnsigned(Clamp(cells, 0.0f, (float)dim)), dim - 1);
}

// A bound of one axis in cells, held to [0, dim] so that a bounds rectangle
// off the grid gives an empty range rather than a bad conversion.
uint32_t BoundIndex(float cells, uint32_t dim, bool up) {
    const float held = Clamp(cells, 0.0f, (float)dim);
    return up ? MathCeilUnsigned(held) : MathFloorUnsigned(held);
}

void MoveAlong(GridWalk* walk, float t) {
    walk->m_point.x += walk->m_direction.x * t;
    walk->m_point.y += walk->m_direction.y * t;
    walk->m_remaining -= t;
}

void ShiftEdges(GridWalk* walk, float dx, float dy) {
    for (GridWalkEdge& edge : walk->m_edges) {
        edge.x += dx;
        edge.y += dy;
    }
}

// Enters the grid and finds the first cell.
bool Start(GridWalk* walk) {
    const GridWalkRect& r = walk->m_rect;
    const Coord2f& p = walk->m_point;
    if (!(p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1)) {
        float entry;
        if (!EnterRect(r, p, walk->m_direction, walk->m_remaining, &entry))
            return false;
        MoveAlong(walk, entry);
    }
    walk->m_point.x = Clamp(walk->m_point.x, r.x0, r.x1);
    walk->m_point.y = Clamp(walk->m_point.y, r.y0, r.y1);
    const Coord2u& dims = walk->m_dims;
    const Coord2f& size = walk->m_cellSize;
    walk->m_cell = {CellIndex((walk->m_point.x - r.x0) / size.x, dims.x),
                    CellIndex((r.y1 - walk->m_point.y) / size.y, dims.y)};
    if (walk->m_bounded && !CellIsValid(*walk))
        return false;
    const float col = (float)walk->m_cell.x;
    const float row = (float)walk->m_cell.y;
    const GridWalkRect cell{r.x0 + col * size.x, r.y1 - (row + 1) * size.y, r.x0 + (col + 1) * size.x,
                            r.y1 - row * size.y};
    RectEdges(cell, walk->m_edges);
    return true;
}

} // namespace

void GridWalkInit(GridWalk* walk, const GridWalkRect& rect, const Coord2u& dims) {
    ASSERT(dims.x > 0 && dims.x <= MAX_DIM);
    ASSERT(dims.y > 0 && dims.y <= MAX_DIM);
    ASSERT(rect.x1 > rect.x0 && rect.y1 > rect.y0);
    *walk = GridWalk{};
    walk->m_bounded = 0;
    walk->m_rect = rect;
    walk->m_dims = dims;
    walk->m_cellSize = {(rect.x1 - rect.x0) / (float)dims.x, (rect.y1 - rect.y0) / (float)dims.y};
}

bool GridWalkBeginSegment(GridWalk* walk, const Coord2f& from, const Coord2f& to) {
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    SetDirection(walk, length > 0 ? Coord2f{dx / length, dy / length} : Coord2f{0, 0});
    walk->m_remaining = length;
    walk->m_point = from;
    return Start(walk);
}

bool GridWalkBeginRay(GridWalk* walk, const Coord2f& origin, const Coord2f& direction,
                      const GridWalkRect& bounds) {
    const GridWalkRect& r = walk->m_rect;
    const Coord2f& size = walk->m_cellSize;
    walk->m_bounded = 1;
    walk->m_point = origin;
    SetDirection(walk, direction);
    walk->m_remaining = std::numeric_limits<float>::infinity();
    walk->m_cellBounds = {BoundIndex((Max(bounds.x0, r.x0) - r.x0) / size.x, walk->m_dims.x, false),
                          BoundIndex((r.y1 - Min(bounds.y1, r.y1)) / size.y, walk->m_dims.y, false),
                          BoundIndex((Min(bounds.x1, r.x1) - r.x0) / size.x, walk->m_dims.x, true),
                          BoundIndex((r.y1 - Max(bounds.y0, r.y0)) / size.y, walk->m_dims.y, true)};
    return Start(walk);
}

bool GridWalkStep(GridWalk* walk) {
    const Coord2f& d = walk->m_direction;
    const Coord2f& size = walk->m_cellSize;
    const GridWalkEdge* const edges = walk->m_edges;
    // The path leaves the cell across the border line it reaches first; up
    // or down wins a tie, so a path through a corner turns there.
    const float toRow =
        d.y > 0 ? DistanceToLine(walk->m_point.y, d.y, walk->m_inverse.y, edges[GRID_WALK_EDGE_TOP].y)
                : DistanceToLine(walk->m_point.y, d.y, walk->m_inverse.y, edges[GRID_WALK_EDGE_BOTTOM].y);
    const float toColumn =
        d.x > 0 ? DistanceToLine(walk->m_point.x, d.x, walk->m_inverse.x, edges[GRID_WALK_EDGE_RIGHT].x)
                : DistanceToLine(walk->m_point.x, d.x, walk->m_inverse.x, edges[GRID_WALK_EDGE_LEFT].x);
    const float t = Min(toRow, toColumn);
    // The negated test also ends a still path (both distances infinite).
    if (!(t <= walk->m_remaining) || t == std::numeric_limits<float>::infinity())
        return false;
    MoveAlong(walk, t);
    // Rows count downwards; an index stepped past 0 wraps and is invalid.
    if (toRow <= toColumn && d.y > 0) {
        --walk->m_cell.y;
        ShiftEdges(walk, 0, size.y);
    } else if (toRow <= toColumn) {
        ++walk->m_cell.y;
        ShiftEdges(walk, 0, -size.y);
    } else if (d.x > 0) {
        ++walk->m_cell.x;
        ShiftEdges(walk, size.x, 0);
    } else {
        --walk->m_cell.x;
        ShiftEdges(walk, -size.x, 0);
    }
    return CellIsValid(*walk);
}

void GridWalkGetCellRect(const GridWalk* walk, GridWalkRect* rect) {
    const GridWalkEdge* const e = walk->m_edges;
    *rect = {e[GRID_WALK_EDGE_LEFT].x, e[GRID_WALK_EDGE_BOTTOM].y, e[GRID_WALK_EDGE_RIGHT].x,
             e[GRID_WALK_EDGE_TOP].y};
}
