// The obstacle grid: its build from placements, its chunk, and the point
// and moving-disc tests.
#include "engine/map/path/pathint.h"

#include "tests/support/testlog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const uint32_t kMapId[4] = {};
const PathRect kMap = {0.0f, 0.0f, 4096.0f, 2048.0f}; // 4 x 2 cells
const PathRect kEverywhere = {-1e9f, -1e9f, 1e9f, 1e9f};
constexpr float INF = std::numeric_limits<float>::infinity();

struct Circle {
    float x, y, r;
};

std::vector<uint8_t> Placements(const std::vector<Circle>& circles) {
    std::vector<uint8_t> bytes(circles.size() * PATH_PLACEMENT_BYTES, 0xCD);
    for (size_t i = 0; i < circles.size(); ++i) {
        uint8_t* const record = bytes.data() + i * PATH_PLACEMENT_BYTES;
        memcpy(record + 4, &circles[i].x, 4);
        memcpy(record + 8, &circles[i].y, 4);
        memcpy(record + 40, &circles[i].r, 4);
    }
    return bytes;
}

// A path state whose grid is built from the circles, written and read back.
PathState* WithObstacles(const PathRect& map, const std::vector<Circle>& circles) {
    const std::vector<uint8_t> placements = Placements(circles);
    PathObstacleGrid built;
    EXPECT_TRUE(IPathObstacleBuild(map, (uint32_t)circles.size(), placements.data(), &built));
    TArray<uint8_t> chunk;
    IPathObstacleWrite(built, &chunk);
    PathState* const path = PathMapCreate(kMapId, 0, nullptr);
    CByteReader reader(chunk.Data(), chunk.Count());
    EXPECT_TRUE(IPathObstacleRead(&reader, &path->staticData->obstacles));
    EXPECT_TRUE(reader.AtEnd());
    return path;
}

uint32_t CellCount(const PathState* path, uint32_t column, uint32_t row) {
    const PathObstacleGrid& grid = path->staticData->obstacles;
    return grid.cells[row * grid.columns + column].count;
}

TEST(PathObstacle, BuildPlacesCirclesInTheCellsTheyMayTouch) {
    // Radius 0 adds nothing; a circle 50 from the border between columns 0
    // and 1 is stored in both; one off the map adds nothing.
    PathState* const path =
        WithObstacles(kMap, {{500, 1500, 0}, {974, 1500, 10}, {2800, 500, 20}, {9000, 500, 20}});
    const PathObstacleGrid& grid = path->staticData->obstacles;
    EXPECT_EQ(4u, grid.columns);
    EXPECT_EQ(2u, grid.rows);
    EXPECT_EQ(3u, grid.circles.Count());
    EXPECT_EQ(1u, CellCount(path, 0, 0));
    EXPECT_EQ(1u, CellCount(path, 1, 0));
    EXPECT_EQ(1u, CellCount(path, 2, 1));
    EXPECT_EQ(0u, CellCount(path, 3, 1));
    // A map whose size is not a whole number of cells takes one more.
    PathObstacleGrid partial;
    EXPECT_TRUE(IPathObstacleBuild({0, 0, 1025, 10}, 0, nullptr, &partial));
    EXPECT_EQ(2u, partial.columns);
    EXPECT_EQ(1u, partial.rows);
    PathMapDestroy(path);
}

TEST(PathObstacle, BuildStopsAtTheBlocksLimits) {
    CTestLogCapture log;
    PathObstacleGrid grid;
    const std::vector<uint8_t> full = Placements(std::vector<Circle>(255, {500, 500, 10}));
    EXPECT_TRUE(IPathObstacleBuild(kMap, 255, full.data(), &grid));
    EXPECT_EQ(255u, grid.circles.Count());
    const std::vector<uint8_t> over = Placements(std::vector<Circle>(256, {500, 500, 10}));
    EXPECT_FALSE(IPathObstacleBuild(kMap, 256, over.data(), &grid));
    EXPECT_EQ(0u, grid.circles.Count());
    EXPECT_EQ(1u, log.CountLines("holds 256 circles"));

    // 65,535 in all fits; one more does not. 256 x 256 cells, one circle in
    // each, then one more.
    const PathRect wide = {0, 0, 256 * 1024.0f, 256 * 1024.0f};
    std::vector<Circle> spread;
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t column = 0; column < 256; ++column)
            spread.push_back({column * 1024.0f + 512.0f, row * 1024.0f + 512.0f, 1.0f});
    }
    spread.pop_back();
    const std::vector<uint8_t> atLimit = Placements(spread);
    EXPECT_TRUE(IPathObstacleBuild(wide, (uint32_t)spread.size(), atLimit.data(), &grid));
    EXPECT_EQ(65535u, grid.circles.Count());
    spread.push_back({512.0f, 512.0f, 1.0f});
    const std::vector<uint8_t> pastLimit = Placements(spread);
    EXPECT_FALSE(IPathObstacleBuild(wide, (uint32_t)spread.size(), pastLimit.data(), &grid));
    EXPECT_EQ(1u, log.CountLines("65536 circles"));
}

TEST(PathObstacle, PointTests) {
    PathState* const path = WithObstacles(kMap, {{1000, 1000, 100}, {50, 50, 200}});
    const struct {
        Coord2f point;
        bool inside;
    } cases[] = {
        {{1000, 1000}, true},  {{1099, 1000}, true}, {{1100, 1000}, false}, // the rim is outside
        {{1000, 1200}, false}, {{0, 50}, false},     {{50, 0}, false},      // the map's border
        {{1, 50}, true},       {{-5, 50}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, PathIsPointInObstacle(path, kMap, c.point)) << c.point.x << ", " << c.point.y;
    PathMapDestroy(path);
}

TEST(PathObstacle, FirstObstacleOnAMove) {
    PathState* const path = WithObstacles(kMap, {{1000, 1500, 100}, {3000, 1500, 100}, {1500, 1500, 50}});
    Coord2f centre;
    float radius;
    // Towards the first circle: touches when the gap of 800 - 10 - 100 is
    // covered along a move of 1000.
    EXPECT_FLOAT_EQ(0.69f,
                    PathFindObstacle(path, kMap, {200, 1500}, {1000, 0}, 10, kEverywhere, &centre, &radius));
    EXPECT_FLOAT_EQ(1000.0f, centre.x);
    EXPECT_FLOAT_EQ(100.0f, radius);
    // Moving away never reports, even overlapping.
    EXPECT_EQ(INF, PathFindObstacle(path, kMap, {950, 1500}, {-100, 0}, 10, kEverywhere, &centre, &radius));
    EXPECT_EQ(INF, centre.x);
    EXPECT_EQ(0.0f, radius);
    // Overlapping and approaching: 0 and that circle.
    EXPECT_EQ(0.0f, PathFindObstacle(path, kMap, {950, 1500}, {100, 0}, 10, kEverywhere, &centre, &radius));
    EXPECT_FLOAT_EQ(1000.0f, centre.x);
    // Passing by and a zero move.
    EXPECT_EQ(INF, PathFindObstacle(path, kMap, {200, 1800}, {1000, 0}, 10, kEverywhere, &centre, &radius));
    EXPECT_EQ(INF, PathFindObstacle(path, kMap, {200, 1500}, {0, 0}, 10, kEverywhere, &centre, &radius));
    // The first cell the walk reaches wins: from the right, the circle at
    // 3000 (cell 2) comes before those of cells 1 and 0.
    EXPECT_FLOAT_EQ(0.05f,
                    PathFindObstacle(path, kMap, {3500, 1500}, {-8000, 0}, 0, kEverywhere, &centre, &radius));
    EXPECT_FLOAT_EQ(3000.0f, centre.x);
    // From the left, cell 1 holds the circle at 1500 and the one at 1000
    // (stored there through the margin): the nearer one wins within a cell.
    EXPECT_FLOAT_EQ(0.2f,
                    PathFindObstacle(path, kMap, {1200, 1500}, {-500, 0}, 0, kEverywhere, &centre, &radius));
    EXPECT_FLOAT_EQ(1000.0f, centre.x);
    // Bounds that leave out the circles' cells find nothing.
    EXPECT_EQ(INF,
              PathFindObstacle(path, kMap, {200, 1500}, {1000, 0}, 10, {0, 0, 4096, 1000}, &centre, &radius));
    PathMapDestroy(path);
}

// A wide circle reaching into the first cell is met later along the move
// than a small one wholly in the next cell: the walk stops at the first cell
// that gives a result.
TEST(PathObstacle, TheFirstCellWithAResultWins) {
    PathState* const path = WithObstacles(kMap, {{1500, 2090, 600}, {1200, 1500, 50}});
    EXPECT_EQ(1u, CellCount(path, 0, 0));
    EXPECT_EQ(2u, CellCount(path, 1, 0));
    Coord2f centre;
    float radius;
    const float s = PathFindObstacle(path, kMap, {100, 1500}, {4000, 0}, 0, kEverywhere, &centre, &radius);
    EXPECT_NEAR((1500.0f - std::sqrt(600.0f * 600.0f - 590.0f * 590.0f) - 100.0f) / 4000.0f, s, 1e-5f);
    EXPECT_FLOAT_EQ(600.0f, radius);
    PathMapDestroy(path);
}

TEST(PathObstacle, ReadRefusesGridsItCannotHold) {
    CTestLogCapture log;
    const struct {
        const char* name;
        std::vector<uint8_t> chunk;
    } cases[] = {
        {"short header", {1, 0, 1}},
        {"cells past the data", {2, 0, 1, 0, 0, 0, 0, 0, 0}},
        {"a cell's circles past the circles",
         {1, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        PathObstacleGrid grid;
        CByteReader reader(c.chunk.data(), c.chunk.size());
        EXPECT_FALSE(IPathObstacleRead(&reader, &grid)) << c.name;
        EXPECT_EQ(0u, grid.cells.Count()) << c.name;
    }
    EXPECT_EQ(3u, log.CountLines("PathObstacleRead"));
}

} // namespace
