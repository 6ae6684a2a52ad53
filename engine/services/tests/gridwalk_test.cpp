// The grid walk: the first cell, steps across edges and corners, leaving the
// grid, bounded rays, and random segments and rays against a brute-force
// walk that clips the path against every cell.

#include <gtest/gtest.h>

#include "engine/services/gridwalk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using Cell = std::pair<uint32_t, uint32_t>;

// At most this many steps: a walk that runs on is a failure, not a hang.
constexpr uint32_t STEP_LIMIT = 100000;

std::vector<Cell> Visit(GridWalk* walk, bool begun) {
    std::vector<Cell> cells;
    if (!begun)
        return cells;
    cells.push_back({walk->m_cell.x, walk->m_cell.y});
    while (GridWalkStep(walk) && cells.size() < STEP_LIMIT)
        cells.push_back({walk->m_cell.x, walk->m_cell.y});
    return cells;
}

std::vector<Cell> WalkSegment(const GridWalkRect& rect, const Coord2u& dims, const Coord2f& from,
                              const Coord2f& to) {
    GridWalk walk;
    GridWalkInit(&walk, rect, dims);
    return Visit(&walk, GridWalkBeginSegment(&walk, from, to));
}

// 4 x 4 cells of 10 over [0, 40] x [0, 40]: row 0 is y 30 to 40.
constexpr GridWalkRect SQUARE{0, 0, 40, 40};
constexpr Coord2u FOUR{4, 4};

TEST(GridWalkTest, SegmentsStepAcrossEdges) {
    struct Case {
        const char* title;
        Coord2f from, to;
        std::vector<Cell> cells;
    };
    const Case cases[] = {
        {"from = to: its cell, then no step", {15, 15}, {15, 15}, {{1, 2}}},
        {"along a row to the right", {1, 35}, {39, 35}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"along a column downwards", {25, 39}, {25, 12}, {{2, 0}, {2, 1}, {2, 2}}},
        {"ends inside its first cell", {11, 11}, {19, 19}, {{1, 2}}},
        {"leaves through the top", {5, 5}, {5, 60}, {{0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {"through a corner: up before right", {5, 5}, {15, 15}, {{0, 3}, {0, 2}, {1, 2}}},
        {"enters from outside on the left", {-10, 25}, {15, 25}, {{0, 1}, {1, 1}}},
        {"enters from outside below", {35, -50}, {35, 5}, {{3, 3}}},
        {"misses the grid", {-10, -10}, {-10, 50}, {}},
        {"stops short of the grid", {-30, 5}, {-5, 5}, {}},
        {"from = to outside", {50, 50}, {50, 50}, {}},
        {"ends on a cell edge", {5, 5}, {10, 5}, {{0, 3}, {1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.cells, WalkSegment(SQUARE, FOUR, c.from, c.to));
    }
}

TEST(GridWalkTest, LeavingThroughTheTopEndsAtRowMinusOne) {
    GridWalk walk;
    GridWalkInit(&walk, SQUARE, FOUR);
    ASSERT_TRUE(GridWalkBeginSegment(&walk, Coord2f{25, 35}, Coord2f{25, 80}));
    EXPECT_EQ(0u, walk.m_cell.y);
    EXPECT_FALSE(GridWalkStep(&walk));
    EXPECT_EQ(0xFFFFFFFFu, walk.m_cell.y);
}

TEST(GridWalkTest, RoundingAtACornerDoesNotEndTheWalk) {
    // From a grid corner up and to the left: after the first step up the
    // point lies a hair below its new cell, where edge-by-edge crossing
    // tests both fail and the walk used to end after two cells.
    const GridWalkRect rect{3794.95605f, 4744.38184f, 4700.40674f, 11513.8584f};
    const std::vector<Cell> cells = WalkSegment(rect, Coord2u{12, 25}, Coord2f{4624.95264f, 5556.71924f},
                                                Coord2f{3953.21558f, 12752.4316f});
    ASSERT_GT(cells.size(), 20u);
    EXPECT_EQ((Cell{11, 22}), cells[0]);
    EXPECT_EQ((Cell{11, 21}), cells[1]);
    EXPECT_EQ(0u, cells.back().second); // leaves through the top
}

TEST(GridWalkTest, CellRectFollowsTheWalk) {
    GridWalk walk;
    GridWalkInit(&walk, GridWalkRect{-100, 50, 100, 150}, Coord2u{4, 2}); // cells 50 x 50
    ASSERT_TRUE(GridWalkBeginSegment(&walk, Coord2f{-90, 60}, Coord2f{90, 140}));
    GridWalkRect rect;
    GridWalkGetCellRect(&walk, &rect);
    EXPECT_EQ(0u, walk.m_cell.x);
    EXPECT_EQ(1u, walk.m_cell.y);
    EXPECT_EQ(-100, rect.x0);
    EXPECT_EQ(50, rect.y0);
    EXPECT_EQ(-50, rect.x1);
    EXPECT_EQ(100, rect.y1);
    ASSERT_TRUE(GridWalkStep(&walk));
    GridWalkGetCellRect(&walk, &rect);
    EXPECT_EQ(1u, walk.m_cell.x);
    EXPECT_EQ(-50, rect.x0);
    EXPECT_EQ(0, rect.x1);
    EXPECT_EQ(50, rect.y0);
}

TEST(GridWalkTest, RaysStayInTheirBounds) {
    GridWalk walk;
    GridWalkInit(&walk, SQUARE, FOUR);
    // Bounds of cells 1 .. 2 across and rows 1 .. 2.
    const GridWalkRect bounds{12, 12, 28, 28};
    EXPECT_EQ((std::vector<Cell>{{1, 2}, {2, 2}}),
              Visit(&walk, GridWalkBeginRay(&walk, Coord2f{15, 15}, Coord2f{3, 0}, bounds)));
    EXPECT_EQ(1u, walk.m_bounded);
    EXPECT_EQ(1u, walk.m_cellBounds.x0);
    EXPECT_EQ(1u, walk.m_cellBounds.y0);
    EXPECT_EQ(3u, walk.m_cellBounds.x1);
    EXPECT_EQ(3u, walk.m_cellBounds.y1);
    // The direction is used as given.
    EXPECT_EQ(3.0f, walk.m_direction.x);
    // A ray starting outside its bounds gives nothing.
    EXPECT_FALSE(GridWalkBeginRay(&walk, Coord2f{5, 15}, Coord2f{1, 0}, bounds));
    // A ray from outside the grid enters at its edge.
    EXPECT_EQ((std::vector<Cell>{{0, 1}, {1, 1}, {2, 1}, {3, 1}}),
              Visit(&walk, GridWalkBeginRay(&walk, Coord2f{-100, 25}, Coord2f{1, 0}, SQUARE)));
    // Bounds wholly off the grid: no cells, and no bad conversion.
    EXPECT_FALSE(GridWalkBeginRay(&walk, Coord2f{15, 15}, Coord2f{1, 0}, GridWalkRect{-90, -90, -50, -50}));
    EXPECT_FALSE(
        GridWalkBeginRay(&walk, Coord2f{15, 15}, Coord2f{1, 0}, GridWalkRect{1e9f, 1e9f, 2e9f, 2e9f}));
    // A still ray stays in its cell.
    EXPECT_EQ((std::vector<Cell>{{1, 2}}),
              Visit(&walk, GridWalkBeginRay(&walk, Coord2f{15, 15}, Coord2f{0, 0}, SQUARE)));
}

// ---------------------------------------------------------------------------
// Against the brute force

struct Path {
    double ax, ay; // start
    double dx, dy; // direction: the whole segment, or the ray's vector
    double tMax;   // 1 for a segment, infinity for a ray
};

// The parameter interval of the path inside the box, grown by margin on
// every side; empty when first > last.
std::pair<double, double> Clip(const Path& path, double x0, double y0, double x1, double y1, double margin) {
    double first = 0, last = path.tMax;
    const double starts[2] = {path.ax, path.ay};
    const double deltas[2] = {path.dx, path.dy};
    const double lows[2] = {x0 - margin, y0 - margin};
    const double highs[2] = {x1 + margin, y1 + margin};
    for (int axis = 0; axis < 2; ++axis) {
        if (deltas[axis] == 0) {
            if (starts[axis] < lows[axis] || starts[axis] > highs[axis])
                return {1, 0};
            continue;
        }
        double t0 = (lows[axis] - starts[axis]) / deltas[axis];
        double t1 = (highs[axis] - starts[axis]) / deltas[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        first = std::max(first, t0);
        last = std::min(last, t1);
    }
    return {first, last};
}

struct Grid {
    GridWalkRect rect;
    Coord2u dims;
    double w, h;
    void CellBox(const Cell& c, double box[4]) const {
        box[0] = rect.x0 + c.first * w;
        box[1] = rect.y1 - (c.second + 1.0) * h;
        box[2] = rect.x0 + (c.first + 1.0) * w;
        box[3] = rect.y1 - c.second * h;
    }
};

// Every cell of the region that the path crosses for more than a small
// length must be walked, every walked cell must lie on the path (within
// that length), each cell once, in the order the path meets them.
void ExpectWalkMatches(const Grid& grid, const Path& path, const GridWalkCells& region,
                       const std::vector<Cell>& walked) {
    const double margin = 1e-3 * std::min(grid.w, grid.h);
    const double speed = std::hypot(path.dx, path.dy);
    std::vector<Cell> needed;
    for (uint32_t row = region.y0; row < region.y1; ++row) {
        for (uint32_t col = region.x0; col < region.x1; ++col) {
            double box[4];
            grid.CellBox({col, row}, box);
            // Inside the cell shrunk by the margin: a path along a border
            // may walk either of the cells beside it.
            const std::pair<double, double> in = Clip(path, box[0], box[1], box[2], box[3], -margin);
            if ((in.second - in.first) * speed > margin)
                needed.push_back({col, row});
        }
    }
    for (const Cell& cell : needed)
        EXPECT_TRUE(std::find(walked.begin(), walked.end(), cell) != walked.end())
            << "cell " << cell.first << ", " << cell.second << " missed";
    double lastEntry = -1;
    for (size_t i = 0; i < walked.size(); ++i) {
        const Cell& cell = walked[i];
        EXPECT_TRUE(std::find(walked.begin() + i + 1, walked.end(), cell) == walked.end())
            << "cell " << cell.first << ", " << cell.second << " walked twice";
        EXPECT_TRUE(cell.first >= region.x0 && cell.first < region.x1 && cell.second >= region.y0 &&
                    cell.second < region.y1)
            << "cell " << cell.first << ", " << cell.second << " outside";
        double box[4];
        grid.CellBox(cell, box);
        const std::pair<double, double> in = Clip(path, box[0], box[1], box[2], box[3], margin);
        EXPECT_LE(in.first, in.second) << "cell " << cell.first << ", " << cell.second << " off the path";
        EXPECT_GE(in.first * speed, lastEntry * speed - 2 * margin) << "cell " << i << " out of order";
        lastEntry = std::max(lastEntry, in.first);
        if (i > 0) {
            const Cell& before = walked[i - 1];
            const uint32_t moved = (before.first != cell.first) + (before.second != cell.second);
            EXPECT_EQ(1u, moved) << "step " << i << " is not to a neighbour";
        }
    }
}

Grid RandomGrid(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Grid grid;
    grid.dims = {1 + (uint32_t)(random() % 40), 1 + (uint32_t)(random() % 40)};
    const float w = 10 + 400 * unit(random);
    // Square cells half of the time, as the map's are.
    const float h = random() % 2 ? w : 10 + 400 * unit(random);
    grid.rect.x0 = 20000 * unit(random) - 10000;
    grid.rect.y0 = 20000 * unit(random) - 10000;
    grid.rect.x1 = grid.rect.x0 + w * grid.dims.x;
    grid.rect.y1 = grid.rect.y0 + h * grid.dims.y;
    grid.w = ((double)grid.rect.x1 - grid.rect.x0) / grid.dims.x;
    grid.h = ((double)grid.rect.y1 - grid.rect.y0) / grid.dims.y;
    return grid;
}

// A point in the grid's rectangle grown by half on every side; one in four
// on a grid corner, so that paths run along edges and through corners.
Coord2f RandomPoint(std::mt19937& random, const Grid& grid) {
    std::uniform_real_distribution<float> unit(-0.5f, 1.5f);
    if (random() % 4 == 0) {
        const uint32_t col = (uint32_t)(random() % (grid.dims.x + 1));
        const uint32_t row = (uint32_t)(random() % (grid.dims.y + 1));
        return {grid.rect.x0 + (float)(col * grid.w), grid.rect.y1 - (float)(row * grid.h)};
    }
    const float u = unit(random), v = unit(random);
    return {grid.rect.x0 + u * (grid.rect.x1 - grid.rect.x0),
            grid.rect.y0 + v * (grid.rect.y1 - grid.rect.y0)};
}

TEST(GridWalkTest, RandomSegmentsMatchTheBruteForce) {
    std::mt19937 random(4051);
    uint32_t walkedCells = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        const Grid grid = RandomGrid(random);
        const Coord2f from = RandomPoint(random, grid);
        Coord2f to = RandomPoint(random, grid);
        // Some along a row or a column.
        if (i % 7 == 1)
            to.y = from.y;
        if (i % 7 == 2)
            to.x = from.x;
        SCOPED_TRACE(testing::Message() << "segment " << i);
        const std::vector<Cell> walked = WalkSegment(grid.rect, grid.dims, from, to);
        walkedCells += (uint32_t)walked.size();
        ExpectWalkMatches(grid, Path{from.x, from.y, (double)to.x - from.x, (double)to.y - from.y, 1},
                          GridWalkCells{0, 0, grid.dims.x, grid.dims.y}, walked);
    }
    EXPECT_GT(walkedCells, 20000u);
}

TEST(GridWalkTest, RandomRaysMatchTheBruteForce) {
    std::mt19937 random(1608);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831853f);
    uint32_t walkedCells = 0;
    for (uint32_t i = 0; i < 3000; ++i) {
        const Grid grid = RandomGrid(random);
        const Coord2f origin = RandomPoint(random, grid);
        const float a = angle(random);
        const float scale = 0.01f + 100 * angle(random);
        Coord2f direction{std::cos(a) * scale, std::sin(a) * scale};
        if (i % 7 == 1)
            direction.y = 0;
        if (i % 7 == 2)
            direction.x = 0;
        // Bounds around a part of the grid, or the whole of it.
        GridWalkRect bounds = grid.rect;
        if (i % 2) {
            const Coord2f p = RandomPoint(random, grid), q = RandomPoint(random, grid);
            bounds = {std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
        }
        SCOPED_TRACE(testing::Message() << "ray " << i);
        GridWalk walk;
        GridWalkInit(&walk, grid.rect, grid.dims);
        const bool begun = GridWalkBeginRay(&walk, origin, direction, bounds);
        const GridWalkCells region = walk.m_cellBounds;
        const std::vector<Cell> walked = Visit(&walk, begun);
        walkedCells += (uint32_t)walked.size();
        ASSERT_LT(walked.size(), STEP_LIMIT);
        // The walk covers the bound cells from where the ray first meets
        // the grid, as long as it stays in them: check the stretch from the
        // first walked cell on.
        if (walked.empty())
            continue;
        double box[4];
        grid.CellBox(walked.front(), box);
        const double margin = 1e-3 * std::min(grid.w, grid.h);
        const Path full{origin.x, origin.y, direction.x, direction.y,
                        std::numeric_limits<double>::infinity()};
        const double entry = std::max(0.0, Clip(full, box[0], box[1], box[2], box[3], margin).first);
        const Path path{origin.x + entry * direction.x, origin.y + entry * direction.y, direction.x,
                        direction.y, std::numeric_limits<double>::infinity()};
        ExpectWalkMatches(grid, path, region, walked);
    }
    EXPECT_GT(walkedCells, 10000u);
}

} // namespace
