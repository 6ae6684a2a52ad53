// The grid walk: steps a segment or a ray from cell to cell across a regular
// grid laid over a world rectangle (terrain line queries, the path map).
//
// Rows count from the top of the rectangle (largest y) down, columns from its
// left. A walk begins in the first cell the path reaches inside the
// rectangle; each step then moves to the next cell the path enters, across
// one edge at a time (up or down before left or right when the path passes
// a corner). The current cell is the walk's m_cell.
#pragma once

#include "base/rtl/core/coord.h"

#include <cstdint>

// A world rectangle: x0 <= x < x1, y0 <= y < y1.
struct GridWalkRect {
    float x0, y0, x1, y1;
};

// A rectangle of cells, exclusive upper ends; rows count from the top.
struct GridWalkCells {
    uint32_t x0, y0, x1, y1;
};

// One edge of the current cell: from (x, y) along (dx, dy).
struct GridWalkEdge {
    float x, y, dx, dy;
};

enum : uint32_t {
    GRID_WALK_EDGE_TOP = 0,
    GRID_WALK_EDGE_BOTTOM = 1,
    GRID_WALK_EDGE_LEFT = 2,
    GRID_WALK_EDGE_RIGHT = 3,
    GRID_WALK_EDGES = 4,
};

struct GridWalk {
    // 0: any cell of the grid is valid; 1: only those in m_cellBounds.
    uint32_t m_bounded;
    GridWalkCells m_cellBounds;
    // Path length left: world units for a segment, multiples of the
    // direction for a ray (+infinity).
    float m_remaining;
    Coord2u m_dims;
    GridWalkRect m_rect;
    Coord2f m_point;
    // Unit length for a segment; the caller's vector for a ray.
    Coord2f m_direction;
    // Column, row from the top.
    Coord2u m_cell;
    GridWalkEdge m_edges[GRID_WALK_EDGES];
    Coord2f m_cellSize;
    // 1 / direction per axis (0 where the direction is 0): a step
    // multiplies instead of dividing.
    Coord2f m_inverse;
};

// A grid of dims cells over rect; unbounded until a ray begins.
void GridWalkInit(GridWalk* walk, const GridWalkRect& rect, const Coord2u& dims);
// From from to to; false when the segment misses the grid.
bool GridWalkBeginSegment(GridWalk* walk, const Coord2f& from, const Coord2f& to);
// From origin along direction without end, through the cells of the grid
// that bounds covers; false when the ray misses them at its start.
bool GridWalkBeginRay(GridWalk* walk, const Coord2f& origin, const Coord2f& direction,
                      const GridWalkRect& bounds);
// Moves to the next cell; false when the path ends or leaves the valid cells.
bool GridWalkStep(GridWalk* walk);
// The current cell's rectangle.
void GridWalkGetCellRect(const GridWalk* walk, GridWalkRect* rect);
