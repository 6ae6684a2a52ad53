// The obstacle grid: ground-cover circles in 1024-unit cells beside the
// trapezoid map, its chunk and its two queries.
//
// A circle is stored in every cell its box, grown by a margin, touches, so a
// query only looks at the cells it passes. The block keeps a cell's count in
// a byte and circle indices in 16 bits: a build that would pass either
// fails rather than write a grid that reads back as another.

#include "engine/map/path/pathint.h"

#include "base/os/core/err.h"
#include "base/rtl/core/log.h"
#include "engine/services/gridwalk.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns placement records into a grid of cells, stores and loads that grid, and answers from it
// whether a point lies in a circle and where a moving disc first meets one. Each cell names a run
// of the shared circles array by first and count, so a circle that touches four cells is held four
// times. Columns count rightwards from the map's x0 and rows downwards from its y1; the build and
// both queries must agree on this and on the index row * columns + column. ClearGrid leaves an
// empty grid after a failure, in which the queries find nothing.
constexpr float INF = std::numeric_limits<float>::infinity();
// A stored cell is a one-byte count and a two-byte first index, a stored circle three 4-byte
// floats.
constexpr uint32_t CELL_BYTES = 3;
constexpr uint32_t CIRCLE_BYTES = 12;
// Where a placement record holds its position and its obstacle radius.
constexpr uint32_t PLACEMENT_POSITION = 4;
// Must match PlacementRecord in pathstrip.cpp, which writes its floats from byte 4 on: the radius
// is the tenth, at 4 + 4 * 9 = 40.
constexpr uint32_t PLACEMENT_RADIUS = 40;

// A partial cell counts as a whole one: with cells of 1024, an extent of 2500 gives 3. An empty or
// inverted extent gives 0.
uint32_t CellsAcross(float extent) {
    return extent > 0.0f ? (uint32_t)std::ceil(extent / PATH_OBSTACLE_CELL) : 0;
}

// Copied bytewise, since a record in a byte array need not be aligned for floats.
PathObstacleCircle PlacementCircle(const uint8_t placement[]) {
    PathObstacleCircle circle;
    memcpy(&circle.x, placement + PLACEMENT_POSITION, 4);
    memcpy(&circle.y, placement + PLACEMENT_POSITION + 4, 4);
    memcpy(&circle.radius, placement + PLACEMENT_RADIUS, 4);
    return circle;
}

// The cells a circle may touch: columns [c0, c1), rows [r0, r1). False when
// its box misses the map or has no area.
bool CoveredCells(const PathRect& map, const PathObstacleGrid& grid, const PathObstacleCircle& circle,
                  uint32_t* c0, uint32_t* c1, uint32_t* r0, uint32_t* r1) {
    const float reach = circle.radius + PATH_OBSTACLE_MARGIN;
    // Clipping to the map keeps the differences below from going negative before they are cast to
    // unsigned. With x0 at 0, a box from 1000 to 1100 then gives c0 = 0 and c1 = 2, thus columns 0
    // and 1.
    const float left = std::fmax(circle.x - reach, map.x0);
    const float right = std::fmin(circle.x + reach, map.x1);
    const float bottom = std::fmax(circle.y - reach, map.y0);
    const float top = std::fmin(circle.y + reach, map.y1);
    // A placement off the map clips to an inverted box: it adds nothing, as
    // an empty one does.
    if (!(left < right) || !(bottom < top))
        return false;
    *c0 = (uint32_t)std::floor((left - map.x0) / PATH_OBSTACLE_CELL);
    *c1 = (uint32_t)std::ceil((right - map.x0) / PATH_OBSTACLE_CELL);
    *r0 = (uint32_t)std::floor((map.y1 - top) / PATH_OBSTACLE_CELL);
    *r1 = (uint32_t)std::ceil((map.y1 - bottom) / PATH_OBSTACLE_CELL);
    *c1 = *c1 < grid.columns ? *c1 : grid.columns;
    *r1 = *r1 < grid.rows ? *r1 : grid.rows;
    return *c0 < *c1 && *r0 < *r1;
}

// Calls add(cell index, circle) for every cell of every placed circle.
template <class Add>
void ForEachCover(const PathRect& map, const PathObstacleGrid& grid, uint32_t count,
                  const uint8_t placements[], Add&& add) {
    for (uint32_t i = 0; i < count; ++i) {
        const PathObstacleCircle circle = PlacementCircle(placements + (size_t)i * PATH_PLACEMENT_BYTES);
        // Placements of radius 0 are no obstacles; the margin alone would otherwise put them into
        // cells.
        if (circle.radius == 0.0f)
            continue;
        ASSERTMSG(circle.radius >= 0.0f, "radius >= 0");
        uint32_t c0, c1, r0, r1;
        if (!CoveredCells(map, grid, circle, &c0, &c1, &r0, &r1))
            continue;
        for (uint32_t row = r0; row < r1; ++row) {
            for (uint32_t column = c0; column < c1; ++column)
                add(row * grid.columns + column, circle);
        }
    }
}

// Drops the dimensions together with the arrays, since the queries compute cell indices from the
// dimensions.
void ClearGrid(PathObstacleGrid* grid) {
    grid->columns = 0;
    grid->rows = 0;
    grid->cells.SetCountExact(0);
    grid->circles.SetCountExact(0);
}

// One cell is enough for a point query, as a circle is listed in each cell its box touches. A
// point on the rim is outside: at offset (6, 8) from a circle of radius 10, 100 > 100 fails.
bool CellHasCircleAt(const PathObstacleGrid& grid, uint32_t cell, const Coord2f& point) {
    const PathObstacleCell& c = grid.cells[cell];
    for (uint32_t i = 0; i < c.count; ++i) {
        const PathObstacleCircle& circle = grid.circles[c.first + i];
        const float dx = point.x - circle.x;
        const float dy = point.y - circle.y;
        if (circle.radius * circle.radius > dx * dx + dy * dy)
            return true;
    }
    return false;
}

// The fraction of move at which the disc touches one circle; 0 when it
// already overlaps it, +infinity when it moves away or passes by.
float TimeToCircle(const Coord2f& start, const Coord2f& move, float moverRadius,
                   const PathObstacleCircle& circle) {
    const float relX = start.x - circle.x;
    const float relY = start.y - circle.y;
    const float m = relX * move.x + relY * move.y;
    // Tested before the overlap, so a mover that already stands in a circle may still walk out of
    // it. It also ensures that moveSq is not 0 in the division below.
    if (m >= 0.0f)
        return INF;
    const float reach = moverRadius + circle.radius;
    const float distSq = relX * relX + relY * relY;
    if (reach * reach > distSq)
        return 0.0f;
    const float k = distSq - reach * reach;
    const float moveSq = move.x * move.x + move.y * move.y;
    const float d = m * m - moveSq * k;
    // A path that just grazes the circle counts as passing by.
    if (d <= 0.0f)
        return INF;
    // The smaller root of the quadratic for the distance to the centre. A disc of radius 10 moving
    // (100, 0) from the origin towards a circle of radius 10 at (50, 0) has m = -5000, k = 2100
    // and d = 4000000, so s = (5000 - 2000) / 10000 = 0.3: it touches at x 30. The result is not
    // capped at 1 and may lie past the end of the move.
    const float s = (-m - std::sqrt(d)) / moveSq;
    return s < 0.0f ? INF : s;
}

} // namespace

// Fills the grid in two passes over the same placements. On false the grid is empty.
bool IPathObstacleBuild(const PathRect& mapRect, uint32_t placementCount, const uint8_t placements[],
                        PathObstacleGrid* grid) {
    ClearGrid(grid);
    const uint32_t columns = CellsAcross(mapRect.x1 - mapRect.x0);
    const uint32_t rows = CellsAcross(mapRect.y1 - mapRect.y0);
    // The block stores both dimensions in 16 bits. The limit also keeps columns * rows within 32
    // bits.
    if (columns > 0xFFFF || rows > 0xFFFF) {
        LogPrint(2, u"PathObstacleBuild: a grid of %u x %u cells is too large", columns, rows);
        return false;
    }
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.SetCount(columns * rows);
    for (PathObstacleCell& cell : grid->cells)
        cell = {0, 0};
    // Counted first, then laid out cell after cell in placement order.
    uint64_t total = 0;
    // total counts entries, not placements: a circle over four cells adds 4.
    ForEachCover(mapRect, *grid, placementCount, placements, [&](uint32_t cell, const PathObstacleCircle&) {
        ++grid->cells[cell].count;
        ++total;
    });
    // The limits are checked here because IPathObstacleWrite narrows the counts without a test of
    // its own.
    for (uint32_t i = 0; i < grid->cells.Count(); ++i) {
        if (grid->cells[i].count > PATH_OBSTACLE_CELL_LIMIT) {
            LogPrint(2, u"PathObstacleBuild: cell %u holds %u circles, more than %u", i, grid->cells[i].count,
                     PATH_OBSTACLE_CELL_LIMIT);
            ClearGrid(grid);
            return false;
        }
    }
    if (total > PATH_OBSTACLE_LIMIT) {
        LogPrint(2, u"PathObstacleBuild: %u circles, more than %u", (uint32_t)total, PATH_OBSTACLE_LIMIT);
        ClearGrid(grid);
        return false;
    }
    uint32_t next = 0;
    // Running sums give each cell its start: counts 2, 0, 3 become firsts 0, 2, 2. The count goes
    // back to 0 because the second pass uses it as the cell's write position and brings it up to
    // the same value again.
    for (PathObstacleCell& cell : grid->cells) {
        cell.first = next;
        next += cell.count;
        cell.count = 0;
    }
    grid->circles.SetCount((uint32_t)total);
    ForEachCover(mapRect, *grid, placementCount, placements,
                 [&](uint32_t cell, const PathObstacleCircle& circle) {
                     PathObstacleCell& c = grid->cells[cell];
                     grid->circles[c.first + c.count++] = circle;
                 });
    return true;
}

// Appends to out. A grid of 2 cells and 3 circles takes 6 + 2 * 3 + 3 * 12 = 48 bytes.
void IPathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out) {
    const uint32_t start = out->Count();
    out->SetCount(start + 6 + grid.cells.Count() * CELL_BYTES + grid.circles.Count() * CIRCLE_BYTES);
    CByteWriter writer(out->Data() + start, out->Count() - start);
    writer.WriteLe16((uint16_t)grid.columns);
    writer.WriteLe16((uint16_t)grid.rows);
    writer.WriteLe16((uint16_t)grid.circles.Count());
    for (const PathObstacleCell& cell : grid.cells) {
        writer.WriteU8((uint8_t)cell.count);
        writer.WriteLe16((uint16_t)cell.first);
    }
    for (const PathObstacleCircle& circle : grid.circles) {
        writer.WriteLeF32(circle.x);
        writer.WriteLeF32(circle.y);
        writer.WriteLeF32(circle.radius);
    }
}

// Reads what IPathObstacleWrite wrote. On false the grid is empty.
bool IPathObstacleRead(CByteReader* reader, PathObstacleGrid* grid) {
    ClearGrid(grid);
    const uint32_t columns = reader->ReadLe16();
    const uint32_t rows = reader->ReadLe16();
    const uint32_t circleCount = reader->ReadLe16();
    // Computed in 64 bits and compared with the data left before the arrays are sized, so a
    // damaged header cannot ask for a huge grid. The reads below then stay within the data.
    const uint64_t bytes = (uint64_t)columns * rows * CELL_BYTES + (uint64_t)circleCount * CIRCLE_BYTES;
    if (reader->Failed() || bytes > reader->Remaining()) {
        LogPrint(2, u"PathObstacleRead: data end inside the obstacle grid");
        return false;
    }
    grid->columns = columns;
    grid->rows = rows;
    grid->cells.SetCount(columns * rows);
    for (PathObstacleCell& cell : grid->cells) {
        cell.count = reader->ReadU8();
        cell.first = reader->ReadLe16();
        // The queries index circles without a check of their own and rely on this one.
        if (cell.first + cell.count > circleCount) {
            LogPrint(2, u"PathObstacleRead: a cell names circles past the %u there are", circleCount);
            ClearGrid(grid);
            return false;
        }
    }
    grid->circles.SetCount(circleCount);
    for (PathObstacleCircle& circle : grid->circles) {
        circle.x = reader->ReadLeF32();
        circle.y = reader->ReadLeF32();
        circle.radius = reader->ReadLeF32();
    }
    return true;
}

// Points on the map's border or outside it are never in an obstacle. mapRect has to be the
// rectangle the grid was built from, or the point falls into the wrong cell.
bool PathIsPointInObstacle(const PathState* path, const PathRect& mapRect, const Coord2f& point) {
    ASSERTMSG(path, "path");
    if (!(point.x > mapRect.x0 && point.x < mapRect.x1 && point.y > mapRect.y0 && point.y < mapRect.y1))
        return false;
    const PathObstacleGrid& grid = path->staticData->obstacles;
    const uint32_t column = (uint32_t)std::floor((point.x - mapRect.x0) / PATH_OBSTACLE_CELL);
    // Rows run from the top: with y1 at 4096, a point at y 3000 is 1096 below it and lies in row
    // 1.
    const uint32_t row = (uint32_t)std::floor((mapRect.y1 - point.y) / PATH_OBSTACLE_CELL);
    if (column >= grid.columns || row >= grid.rows)
        return false;
    return CellHasCircleAt(grid, row * grid.columns + column, point);
}

// Returns the fraction of move at which the disc meets a circle, with that circle in the outputs,
// or infinity with an infinite centre and radius 0. moverRadius enters just the circle test; which
// cells are visited depends on the centre's ray, so the margin used in the build has to cover the
// disc's width.
float PathFindObstacle(const PathState* path, const PathRect& mapRect, const Coord2f& start,
                       const Coord2f& move, float moverRadius, const PathRect& bounds,
                       Coord2f* obstacleCenter, float* obstacleRadius) {
    ASSERTMSG(path, "path");
    ASSERTMSG(obstacleCenter, "obstacleCenter");
    ASSERTMSG(obstacleRadius, "obstacleRadius");
    *obstacleCenter = {INF, INF};
    *obstacleRadius = 0.0f;
    if (move.x == 0.0f && move.y == 0.0f)
        return INF;
    const PathObstacleGrid& grid = path->staticData->obstacles;
    if (!grid.columns || !grid.rows)
        return INF;
    // The grid's cells are whole: its rectangle may reach past the map's
    // right and bottom edges.
    const GridWalkRect gridRect = {mapRect.x0, mapRect.y1 - grid.rows * PATH_OBSTACLE_CELL,
                                   mapRect.x0 + grid.columns * PATH_OBSTACLE_CELL, mapRect.y1};
    GridWalk walk;
    GridWalkInit(&walk, gridRect, {grid.columns, grid.rows});
    if (!GridWalkBeginRay(&walk, start, move, {bounds.x0, bounds.y0, bounds.x1, bounds.y1}))
        return INF;
    float best = INF;
    do {
        const PathObstacleCell& cell = grid.cells[walk.m_cell.y * grid.columns + walk.m_cell.x];
        for (uint32_t i = 0; i < cell.count; ++i) {
            const PathObstacleCircle& circle = grid.circles[cell.first + i];
            const float s = TimeToCircle(start, move, moverRadius, circle);
            // Strict, so of circles met at the same moment the first in the cell stays.
            if (s < best) {
                best = s;
                *obstacleCenter = {circle.x, circle.y};
                *obstacleRadius = circle.radius;
                // Nothing can come earlier than 0, so the search ends here.
                if (s == 0.0f)
                    return 0.0f;
            }
        }
        // The first cell with a hit ends the walk; its nearest circle is the answer, and later
        // cells are not compared.
        if (best != INF)
            return best;
    } while (GridWalkStep(&walk));
    return INF;
}
